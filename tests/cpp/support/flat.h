// Test support: token arrays in the bridge's format, and checks of what an entry function answers.
#ifndef VELTO_TESTS_SUPPORT_FLAT_H
#define VELTO_TESTS_SUPPORT_FLAT_H

#include <string>
#include <vector>

#include "abi.h"
#include "support/source.h"

namespace velto::test {

// A lexed source in the bridge's array format; tree indices are offset by `tree_base` so that
// two streams of one call stay apart.
class Flat {
 public:
  Flat(const Source& src, uint32_t tree_base);
  Flat(std::vector<velto_token> tokens, std::string text) : tokens_(std::move(tokens)), text_(std::move(text)) {}
  velto_stream view() const { return velto_stream{tokens_.data(), tokens_.size(), text_.data(), text_.size()}; }

 private:
  std::vector<velto_token> tokens_;
  std::string text_;
};

// What is wrong with an answer, empty when nothing: groups that do not pair up as a stack,
// texts outside the text array, unknown kinds, REUSE entries naming a tree that is not one of the
// item's trees (a leaf or an open entry) or a leaf of the attribute's arguments `args` (the only
// argument tokens that reach the output are those of a crate path).
std::string answer_fault(const velto_stream& out, const velto_stream& item, const velto_stream* args = nullptr);

// The answer as text, one space between entries: new tokens as written (a string as "..."),
// groups by their delimiters («» for none), a reused tree as `#N`.
std::string answer_text(const velto_stream& out);

// The internal-error rendering as answer_text shows it.
inline constexpr const char* kInternalText =
    R"(: : core : : compile_error ! { "velto: internal error while expanding this macro" })";

} // namespace velto::test

#endif
