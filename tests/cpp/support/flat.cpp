/*
 * Builds token streams for calls to the entry functions and examines what comes back. A Flat
 * copies a lexed source, so it owns the arrays its view points at. `answer_fault` walks an answer
 * once, with a stack of open groups, and returns the first breach of the format; `answer_text`
 * turns an answer into readable text and tolerates broken entries.
 */
#include "support/flat.h"

namespace velto::test {

Flat::Flat(const Source& src, uint32_t tree_base) {
  velto_stream in = src.stream();
  tokens_.assign(in.tokens, in.tokens + in.len);
  text_.assign(in.text, in.text_len);
  // Entries without a tree keep their marker. With a base of 100, tree 3 becomes 103.
  for (velto_token& t : tokens_)
    if (t.tree != kNoTree) t.tree += tree_base;
}

namespace {

bool names_input_tree(uint32_t tree, const velto_stream& in) {
  for (size_t i = 0; i < in.len; ++i) {
    const velto_token& t = in.tokens[i];
    // A group is named by its open entry, so a close entry does not count.
    if (t.tree == tree && t.code != VELTO_CLOSE) return true;
  }
  return false;
}

bool names_argument_leaf(uint32_t tree, const velto_stream* args) {
  for (size_t i = 0; args && i < args->len; ++i) {
    const velto_token& t = args->tokens[i];
    // Relies on the leaf kinds having codes below VELTO_OPEN.
    if (t.tree == tree && t.code < VELTO_OPEN) return true;
  }
  return false;
}

} // namespace

std::string answer_fault(const velto_stream& out, const velto_stream& item, const velto_stream* args) {
  if (out.len != 0 && !out.tokens) return "no token array";
  if (out.text_len != 0 && !out.text) return "no text array";
  std::vector<size_t> open;
  for (size_t i = 0; i < out.len; ++i) {
    const velto_token& t = out.tokens[i];
    std::string at = " at entry " + std::to_string(i);
    switch (t.code) {
      case VELTO_IDENT:
      case VELTO_LITERAL:
      case VELTO_STRING:
        // Widened before the addition, so that two large 32-bit values cannot wrap round and pass
        // on a 64-bit build.
        if (size_t(t.text) + t.len > out.text_len) return "text out of range" + at;
        if (t.code != VELTO_STRING && t.len == 0) return "empty text" + at;
        break;
      case VELTO_PUNCT:
        if (t.ch == 0 || t.ch >= 0x80) return "odd punctuation" + at;
        break;
      case VELTO_OPEN:
        if (t.flag > VELTO_NONE) return "odd delimiter" + at;
        open.push_back(i);
        break;
      case VELTO_CLOSE: {
        if (open.empty()) return "close without open" + at;
        const velto_token& o = out.tokens[open.back()];
        // The links must agree both ways, and with the innermost group still open.
        if (t.match != open.back() || o.match != i || o.flag != t.flag) return "groups do not nest" + at;
        open.pop_back();
        break;
      }
      case VELTO_REUSE: {
        if (!names_input_tree(t.tree, item) && !names_argument_leaf(t.tree, args))
          return "reuses tree " + std::to_string(t.tree) + " not in the item" + at;
        break;
      }
      default: return "unknown kind " + std::to_string(t.code) + at;
    }
  }
  if (!open.empty()) return "unclosed group at entry " + std::to_string(open.back());
  return {};
}

std::string answer_text(const velto_stream& out) {
  static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
  static constexpr const char* kClose[] = {")", "}", "]", "»"};
  std::string r;
  for (size_t i = 0; i < out.len; ++i) {
    const velto_token& t = out.tokens[i];
    if (!r.empty()) r.push_back(' ');
    std::string_view text;
    // A text out of range stays empty, so a faulty answer can still be printed.
    if (t.len != 0 && size_t(t.text) + t.len <= out.text_len) text = std::string_view(out.text + t.text, t.len);
    switch (t.code) {
      case VELTO_IDENT:
      case VELTO_LITERAL: r += text; break;
      case VELTO_STRING: r += "\"" + std::string(text) + "\""; break;
      case VELTO_PUNCT: r.push_back(t.ch < 0x80 ? char(t.ch) : '?'); break;
      // The mask keeps the index within the four entries.
      case VELTO_OPEN: r += kOpen[t.flag & 3]; break;
      case VELTO_CLOSE: r += kClose[t.flag & 3]; break;
      case VELTO_REUSE: r += "#" + std::to_string(t.tree); break;
      default: r += "?"; break;
    }
  }
  return r;
}

} // namespace velto::test
