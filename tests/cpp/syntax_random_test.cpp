// Randomized round trips: structs whose field types are drawn from the type grammar, function
// pointers with `unsafe`, `extern` and `for<>` among them, must parse in both field forms and give
// back each field type as exactly the tokens it was written with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/source.h"
#include "syntax/grammar.h"

namespace velto::test {
namespace {

// A small fixed-seed generator, so that every run checks the same cases.
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed) {}
  uint32_t below(uint32_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ % n);
  }
  bool chance(uint32_t one_in) { return below(one_in) == 0; }

 private:
  uint64_t state_;
};

std::string random_type(Draw& d, int depth);

std::string random_fn_pointer(Draw& d, int depth) {
  std::string s;
  if (d.chance(3)) s += "for<'a, 'b> ";
  if (d.chance(2)) s += "unsafe ";
  switch (d.below(4)) {
    case 0: s += "extern \"C\" "; break;
    case 1: s += "extern "; break;
    default: break;
  }
  s += "fn(";
  uint32_t params = d.below(3);
  for (uint32_t i = 0; i < params; ++i) {
    if (i) s += ", ";
    if (d.chance(3)) s += "x: ";
    s += random_type(d, depth + 1);
  }
  if (params && d.chance(3)) s += ", ...";
  s += ")";
  if (d.chance(2)) s += " -> " + random_type(d, depth + 1);
  return s;
}

std::string random_type(Draw& d, int depth) {
  if (depth > 3) return d.chance(2) ? "u8" : "T";
  switch (d.below(12)) {
    case 0: return "u8";
    case 1: return "Vec<" + random_type(d, depth + 1) + ">";
    case 2: return "core::option::Option<" + random_type(d, depth + 1) + ">";
    case 3: return "&'a " + std::string(d.chance(2) ? "mut " : "") + random_type(d, depth + 1);
    case 4: return "*const " + random_type(d, depth + 1);
    case 5: return "[" + random_type(d, depth + 1) + "; 3]";
    case 6: return "(" + random_type(d, depth + 1) + ", " + random_type(d, depth + 1) + ")";
    case 7: return "Box<dyn Fn(" + random_type(d, depth + 1) + ") -> u8 + Send>";
    case 8: return "<T as Trait>::Out";
    default: return random_fn_pointer(d, depth);
  }
}

// Tokens as the test renderer shows them: the oracle for "exactly the tokens written".
std::string tokens_of(const std::string& text) {
  Source src(text);
  if (!src.ok()) return "lexer: " + src.error();
  TokenStream out;
  out.print(src.view(), src.all());
  return render(out, src);
}

TEST(RandomTypes, FieldTypesPrintAsWritten) {
  Draw d(0x5eed1234abcdULL);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> types;
    for (uint32_t n = 1 + d.below(3); n; --n) types.push_back(random_type(d, 0));
    bool named = d.chance(2);
    bool wrapped = d.chance(4); // as a macro's `$t:ty` hands it over
    std::string text = named ? "struct S<'a, 'b, T> { " : "struct S<'a, 'b, T>(";
    for (size_t i = 0; i < types.size(); ++i) {
      if (i) text += ", ";
      if (d.chance(3)) text += "pub ";
      if (named) text += "f" + std::to_string(i) + ": ";
      text += wrapped ? "«" + types[i] + "»" : types[i];
    }
    text += named ? " }" : ");";
    SCOPED_TRACE(text);

    Source src(text);
    ASSERT_TRUE(src.ok()) << src.error();
    auto in = parse_complete(src.view(), src.all(), kCallSite, parse_derive_input);
    ASSERT_TRUE(in.ok()) << in.error().entries()[0].message;
    ASSERT_EQ(in->fields.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) {
      TokenStream printed;
      print(printed, src.view(), in->fields[i].ty);
      std::string expected = tokens_of(types[i]);
      EXPECT_EQ(render(printed, src), wrapped ? "« " + expected + " »" : expected);
      EXPECT_EQ(in->fields[i].unsafe_marker, nullptr);
    }
  }
}

} // namespace
} // namespace velto::test
