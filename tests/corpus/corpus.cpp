// Corpus check: every struct, enum and union of a set of Rust sources must parse as a derive
// input, print back as its own tokens, and have field types that parse on their own; and every
// function, read as a cast-function declaration, must get as far as its shape allows: through
// its whole signature to the body, or to a refusal of its argument list that a cast function
// gives (a receiver, a pattern, no argument or several, no `->`).
//
//   velto_corpus DIR            every `.rs` file under DIR
//   velto_corpus --files LIST   the files named in LIST, one path a line (run.sh writes it from
//                               the installed files of the packages in packages.txt)
//
// Prints one `file:line:col: message` per failure, the files the test lexer refused, and the
// summary `N items, M failed`. Items inside a macro invocation's input are checked too, but
// their refusals are only listed: such input need not be Rust (`bitflags! { struct F: u32 }`).
// Exits 0 when nothing failed, 1 when something did, 2 on bad usage and 77 (a skip) when DIR
// does not exist or LIST names no file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "custom/function.h"
#include "support/source.h"
#include "syntax/grammar.h"

namespace velto::test {
namespace {

namespace fs = std::filesystem;

constexpr int kSkip = 77;

struct Failure {
  std::string where; // file:line:col
  std::string message;
};

struct Tally {
  size_t items = 0;
  size_t failed = 0;
  std::vector<Failure> failures; // an item may have several
};

struct Totals {
  size_t files = 0;
  size_t skipped_macro = 0; // items with `$` in them: templates of a macro_rules! body
  size_t types = 0;
  Tally plain;                  // items as the compiler reads them
  Tally macro_input;            // items inside a macro invocation: its input need not be Rust
  Tally functions;              // functions outside macro invocations, as cast-function declarations
  std::vector<Failure> refused; // files the test lexer refused
};

// The first token of the tree that ends just before `t`, or nullptr when `t` starts its scope.
const Token* previous_tree(const TokenView& in, const Token* t, const Token* first) {
  if (t == first) return nullptr;
  const Token* prev = t - 1;
  if (prev->kind() == Kind::Open) return nullptr;
  if (prev->kind() == Kind::Close) return in.partner(*prev);
  return prev;
}

// Walks back from the keyword over the visibility (`pub`, `pub(...)`) and the outer attributes
// (`#[...]`, doc comments included, which the lexer turns into attributes).
const Token* item_start(const TokenView& in, const Token* keyword, const Token* first) {
  const Token* start = keyword;
  const Token* prev = previous_tree(in, start, first);
  if (prev && prev->is_open(Delim::Paren)) {
    const Token* before = previous_tree(in, prev, first);
    if (before && in.is_ident(*before, "pub")) start = before;
  } else if (prev && in.is_ident(*prev, "pub")) {
    start = prev;
  }
  for (;;) {
    const Token* group = previous_tree(in, start, first);
    if (!group || !group->is_open(Delim::Bracket)) break;
    const Token* hash = previous_tree(in, group, first);
    if (!hash || !hash->is_punct('#')) break; // `#![...]` belongs to the enclosing item
    start = hash;
  }
  return start;
}

// The first tree from `t` on that `stop` accepts outside angle brackets, or the end of the scope
// (its Close entry, or the end of the input). Angle brackets are counted so that a group inside
// generics (`<F: Fn(u8)>`, `<const N: usize = { 3 }>`) is passed over; `->` and `=>` close none.
template <class Stop>
const Token* outside_angles(const TokenView& in, const Token* t, Stop stop) {
  int angles = 0;
  const Token* prev = nullptr;
  for (; t != in.end() && t->kind() != Kind::Close; t = in.tree_end(*t)) {
    if (t->is_punct('<')) {
      ++angles;
    } else if (t->is_punct('>') && !(prev && prev->joint() && (prev->is_punct('-') || prev->is_punct('=')))) {
      if (angles > 0) --angles;
    } else if (angles == 0 && stop(*t)) {
      return t;
    }
    prev = t;
  }
  return t;
}

bool at_scope_end(const TokenView& in, const Token* t) { return t == in.end() || t->kind() == Kind::Close; }

// Just past the `;` (when it may end the item) or the body group that closes the item, or the end
// of its scope when neither comes.
const Token* item_end(const TokenView& in, const Token* keyword, bool semicolon_ends) {
  const Token* t = outside_angles(in, keyword + 2 <= in.end() ? keyword + 2 : in.end(), [&](const Token& u) {
    return u.is_open(Delim::Brace) || (semicolon_ends && u.is_punct(';'));
  });
  return at_scope_end(in, t) ? t : in.tree_end(*t);
}

bool is_item_keyword(const TokenView& in, const Token* t) {
  if (in.end() - t < 2 || t->kind() != Kind::Ident || t[1].kind() != Kind::Ident) return false;
  if (in.is_ident(*t, "struct") || in.is_ident(*t, "enum")) return true;
  // `union` is an identifier unless a name and then `{` or `<` follow.
  return in.is_ident(*t, "union") && in.end() - t > 2 && (t[2].is_open(Delim::Brace) || t[2].is_punct('<'));
}

// `fn` and a name: a function item, in a trait or an extern block too (not a `fn(...)` type).
bool is_function_keyword(const TokenView& in, const Token* t) {
  return in.end() - t >= 2 && in.is_ident(*t, "fn") && t[1].kind() == Kind::Ident;
}

// Walks back from `fn` over the qualifiers a cast function may have (`const`, `async`, `unsafe`,
// `extern` and its ABI string), then as item_start does.
const Token* function_start(const TokenView& in, const Token* fn_kw, const Token* first) {
  const Token* start = fn_kw;
  for (const char* word : {"extern", "unsafe", "async", "const"}) {
    const Token* prev = previous_tree(in, start, first);
    if (prev && std::string_view(word) == "extern" && prev->kind() == Kind::Literal) {
      const Token* before = previous_tree(in, prev, first);
      if (before && in.is_ident(*before, "extern")) start = before;
      continue;
    }
    if (prev && in.is_ident(*prev, word)) start = prev;
  }
  return item_start(in, start, first);
}

bool has_dollar(Range r) {
  for (const Token* t = r.begin; t != r.end; ++t)
    if (t->is_punct('$')) return true;
  return false;
}

// Follows the printed pieces of one item through its input tokens: each piece must be the very
// run of input trees at the cursor, and only commas, `;`, `=`, `:` and the body's delimiters may
// stand between pieces.
class Reassembly {
 public:
  Reassembly(const Source& src, const Token* begin, const Token* end) : src_(src), at_(begin), end_(end) {}

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  const Token* at() const { return at_; }

  void piece(const char* what, const TokenStream& printed) {
    if (!ok()) return;
    for (const velto_token& t : printed.tokens()) {
      const Token* in = t.code == VELTO_REUSE ? src_.tree(t.tree) : nullptr;
      if (!in) return fail(what, "prints a token that is not in the input");
      if (in != at_) return fail(what, "does not print the item's next token");
      at_ = src_.view().tree_end(*in);
    }
  }
  template <class Node>
  void node(const char* what, const Node& n) {
    TokenStream out;
    print(out, src_.view(), n);
    piece(what, out);
  }
  void range(const char* what, Range r) {
    TokenStream out;
    out.print(src_.view(), r);
    piece(what, out);
  }
  void token(const char* what, const Token* t) {
    if (!ok()) return;
    if (!t || t != at_) return fail(what, "is not the item's next token");
    at_ = src_.view().tree_end(*t);
  }
  bool punct(char c) {
    if (!ok() || at_ == end_ || !at_->is_punct(static_cast<unsigned char>(c))) return false;
    ++at_;
    return true;
  }
  void enter(const char* what, Delim d) {
    if (!ok()) return;
    if (at_ == end_ || !at_->is_open(d)) return fail(what, "does not stand where the body opens");
    ++at_;
  }
  void leave(const char* what) {
    if (!ok()) return;
    if (at_ == src_.view().end() || at_->kind() != Kind::Close)
      return fail(what, "leaves input tokens unprinted before the body closes");
    ++at_;
  }
  void finish() {
    if (ok() && at_ != end_) fail("item", "leaves input tokens unprinted at its end");
  }
  void fail(const char* what, const char* why) {
    if (problem_.empty()) problem_ = std::string("printing: ") + what + " " + why;
  }

 private:
  const Source& src_;
  const Token* at_;
  const Token* end_;
  std::string problem_;
};

void reassemble_attrs(Reassembly& r, Slice<Attribute> attrs) {
  for (const Attribute& a : attrs) r.node("attribute", a);
}

void reassemble_where(Reassembly& r, const TokenView& in, const Generics& g) {
  TokenStream out;
  print_where_clause(out, in, g);
  if (out.empty() && g.where.where_kw) out.reuse(*g.where.where_kw); // `where` with no predicates
  r.piece("where clause", out);
}

void reassemble_fields(Reassembly& r, Slice<Field> fields, Delim d) {
  r.enter("field list", d);
  for (const Field& f : fields) {
    const Token* begin = r.at();
    if (begin != f.range.begin) r.fail("field", "does not start where its range does");
    reassemble_attrs(r, f.attrs);
    r.node("field visibility", f.vis);
    if (f.unsafe_marker) r.token("unsafe field marker", f.unsafe_marker);
    if (f.name) {
      r.token("field name", f.name);
      if (!r.punct(':')) r.fail("field", "has no `:` after its name");
    }
    r.node("field type", f.ty);
    if (r.ok() && r.at() != f.range.end && r.punct('=')) { // a default value, kept in the range only
      while (r.ok() && r.at() != f.range.end) r.token("field default", r.at());
    }
    if (r.ok() && r.at() != f.range.end) r.fail("field", "range does not end after its type");
    r.punct(',');
  }
  r.leave("field list");
}

void reassemble(Reassembly& r, const DeriveInput& in) {
  reassemble_attrs(r, in.attrs);
  r.node("visibility", in.vis);
  r.token("keyword", in.keyword);
  r.token("name", in.ident);
  TokenStream params;
  print_generic_params(params, in.tokens, in.generics);
  r.piece("generic parameters", params);
  switch (in.body) {
    case BodyKind::Named:
    case BodyKind::Union:
      reassemble_where(r, in.tokens, in.generics);
      reassemble_fields(r, in.fields, Delim::Brace);
      break;
    case BodyKind::Unnamed:
      reassemble_fields(r, in.fields, Delim::Paren);
      reassemble_where(r, in.tokens, in.generics);
      if (!r.punct(';')) r.fail("tuple struct", "has no `;`");
      break;
    case BodyKind::Unit:
      reassemble_where(r, in.tokens, in.generics);
      if (!r.punct(';')) r.fail("unit struct", "has no `;`");
      break;
    case BodyKind::Enum:
      reassemble_where(r, in.tokens, in.generics);
      r.enter("variant list", Delim::Brace);
      for (const Variant& v : in.variants) {
        if (r.at() != v.range.begin) r.fail("variant", "does not start where its range does");
        reassemble_attrs(r, v.attrs);
        r.token("variant name", v.name);
        if (v.fields_kind != FieldsKind::Unit) {
          reassemble_fields(r, v.fields, v.fields_kind == FieldsKind::Named ? Delim::Brace : Delim::Paren);
        }
        if (!v.discriminant.empty()) {
          if (!r.punct('=')) r.fail("variant", "has no `=` before its discriminant");
          r.range("discriminant", v.discriminant);
        }
        if (r.ok() && r.at() != v.range.end) r.fail("variant", "range does not end after its parts");
        r.punct(',');
      }
      r.leave("variant list");
      break;
  }
  r.finish();
}

class Checker {
 public:
  Checker(const Source& src, std::string file, Totals& totals) : src_(src), file_(std::move(file)), totals_(totals) {}

  void run() {
    const Token* first = src_.view().begin();
    const Token* last = src_.view().end();
    // One forward pass: the start of the scope each token stands in, and whether that scope is
    // the input of a macro invocation (`name! {...}`, `macro_rules! name {...}`) at any depth.
    std::vector<const Token*> scope_first;
    std::vector<bool> macro_input;
    std::vector<size_t> opens;
    scope_first.reserve(src_.view().size());
    macro_input.reserve(src_.view().size());
    for (const Token* t = first; t != last; ++t) {
      if (t->kind() == Kind::Close && !opens.empty()) opens.pop_back();
      size_t i = static_cast<size_t>(t - first);
      scope_first.push_back(opens.empty() ? first : first + opens.back() + 1);
      macro_input.push_back(!opens.empty() && macro_input[opens.back()]);
      if (t->kind() == Kind::Open) {
        if (!macro_input[i]) macro_input[i] = is_macro_body(t, first);
        opens.push_back(i);
      }
    }
    for (const Token* t = first; t != last; ++t) {
      if (is_function_keyword(src_.view(), t)) {
        size_t i = static_cast<size_t>(t - first);
        Range item{function_start(src_.view(), t, scope_first[i]), item_end(src_.view(), t, true)};
        // Inside a macro invocation a function need not be Rust (`quote! { fn #name() {} }`).
        if (macro_input[i] || has_dollar(item)) continue;
        sink_ = &totals_.functions.failures;
        ++totals_.functions.items;
        size_t before = sink_->size();
        check_function(t, item);
        if (sink_->size() != before) ++totals_.functions.failed;
        continue;
      }
      if (!is_item_keyword(src_.view(), t)) continue;
      size_t i = static_cast<size_t>(t - first);
      Range item{item_start(src_.view(), t, scope_first[i]),
                 item_end(src_.view(), t, src_.view().is_ident(*t, "struct"))};
      if (has_dollar(item)) {
        ++totals_.skipped_macro;
        continue;
      }
      bool in_macro = macro_input[i];
      Tally& tally = in_macro ? totals_.macro_input : totals_.plain;
      sink_ = &tally.failures;
      ++tally.items;
      size_t before = sink_->size();
      check_item(t, item);
      if (sink_->size() != before) ++tally.failed;
    }
  }

 private:
  // The group at `open` is what a macro invocation hands its macro: `path! (...)` or
  // `macro_rules! name {...}`.
  static bool is_macro_body(const Token* open, const Token* first) {
    if (open - first >= 2 && open[-1].is_punct('!') && open[-2].kind() == Kind::Ident) return true;
    return open - first >= 3 && open[-1].kind() == Kind::Ident && open[-2].is_punct('!') &&
           open[-3].kind() == Kind::Ident;
  }

  std::string where(SpanId span, const Token* fallback) const {
    if (span == kCallSite) span = fallback->span;
    const SrcSpan& s = src_.spans()[span];
    return file_ + ":" + std::to_string(s.line) + ":" + std::to_string(s.col);
  }

  void fail(SpanId span, const Token* fallback, std::string message) {
    sink_->push_back(Failure{where(span, fallback), std::move(message)});
  }

  void fail_error(const Error& e, const Token* keyword, const char* context) {
    const ErrorEntry& entry = e.entries().front();
    std::string msg = context + str(entry.message);
    if (entry.start == kCallSite) msg += " (at the end of the item)";
    fail(entry.start, keyword, std::move(msg));
  }

  void check_item(const Token* keyword, Range item) {
    auto in = parse_complete(src_.view(), item, kCallSite, parse_derive_input);
    if (!in) return fail_error(in.error(), keyword, "");
    Reassembly r(src_, item.begin, item.end);
    reassemble(r, *in);
    if (!r.ok()) return fail(r.at() == item.end ? kCallSite : r.at()->span, keyword, r.problem());
    for (const Field& f : in->fields) check_type(f, keyword);
    for (const Variant& v : in->variants)
      for (const Field& f : v.fields) check_type(f, keyword);
  }

  // The function read as the cast-function attribute reads its item. A real function has a body,
  // so it must fail at the body's `{` with "expected `;`" unless a refusal of its argument list
  // comes first: the grammar of attributes, visibility, qualifiers, generics, types and where
  // clauses then took the whole signature. A declaration without a body that has a cast
  // function's shape must be accepted, and the body generator must write it.
  void check_function(const Token* fn_kw, Range item) {
    const TokenView& in = src_.view();
    const Token* last_tree = nullptr;
    for (const Token* t = item.begin; t != item.end; t = in.tree_end(*t)) last_tree = t;
    const Token* body = last_tree && last_tree->is_open(Delim::Brace) ? last_tree : nullptr;
    // The argument list: the first parenthesised group after the name, outside its generics.
    const Token* args = outside_angles(in, fn_kw + 2, [](const Token& u) { return u.is_open(Delim::Paren); });
    if (at_scope_end(in, args) || args >= item.end) args = nullptr;
    Source no_arguments("");
    auto f = parse_complete(in, item, kCallSite, [&](Parser& p) { return parse_function(p, no_arguments.view()); });
    if (f) {
      if (body) return fail(fn_kw->span, fn_kw, "cast-function declaration: accepted with its body");
      TokenStream out;
      expand_function_body_into(f.take(), out);
      if (out.empty()) fail(fn_kw->span, fn_kw, "cast-function declaration: accepted, but nothing was written");
      return;
    }
    const ErrorEntry& e = f.error().entries().front();
    std::string_view m = sv(e.message.view());
    // The error stands at `t`: its span, or a group's opening delimiter.
    auto at = [&](const Token* t) {
      return t && t != item.end && e.start == (t->kind() == Kind::Open ? t->span_open : t->span);
    };
    auto inside_args = [&] {
      if (!args) return false;
      if (e.start == args->span_close) return true; // the end of the argument list
      for (const Token* t = args + 1; t != in.partner(*args); ++t)
        if (at(t)) return true;
      return false;
    };
    bool argument_refusal = m == "expected identifier" || m == "unexpected end of input, expected identifier" ||
                            m.starts_with("expected identifier, found keyword ") || m == "expected `:`" ||
                            m == "velto_custom function is required to have a single argument";
    if (argument_refusal && inside_args()) return;
    if (m == "expected `->`" && args && at(in.tree_end(*args))) return;
    if (m == "expected `;`" && body && at(body)) return;
    fail_error(f.error(), fn_kw, "cast-function declaration: ");
  }

  // The field's type parsed again on its own, as the derives do with the type they copy out.
  void check_type(const Field& f, const Token* keyword) {
    ++totals_.types;
    auto ty = parse_complete(src_.view(), f.ty.range, kCallSite, parse_type);
    if (!ty) return fail_error(ty.error(), keyword, "field type on its own: ");
    if (ty->range.begin != f.ty.range.begin || ty->range.end != f.ty.range.end)
      fail(f.ty.range.begin->span, keyword, "field type on its own: covers other tokens than in its field");
  }

  const Source& src_;
  std::string file_;
  Totals& totals_;
  std::vector<Failure>* sink_ = nullptr;
};

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// The files to check: the `.rs` files under `root`, sorted, or nullopt when it is no directory.
std::optional<std::vector<fs::path>> files_under(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::nullopt;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".rs" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The files named in `list`, one a line, in their order; nullopt when the list cannot be read.
std::optional<std::vector<fs::path>> files_listed(const fs::path& list) {
  std::ifstream in(list);
  if (!in) return std::nullopt;
  std::vector<fs::path> files;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) files.emplace_back(line);
  }
  return files;
}

int run(int argc, char** argv) {
  std::optional<std::vector<fs::path>> found;
  if (argc == 2 && std::string_view(argv[1]) != "--files") {
    found = files_under(argv[1]);
    if (!found) {
      std::printf("%s: no such directory, corpus check skipped\n", argv[1]);
      return kSkip;
    }
  } else if (argc == 3 && std::string_view(argv[1]) == "--files") {
    found = files_listed(argv[2]);
    if (!found) {
      std::fprintf(stderr, "velto_corpus: cannot read %s\n", argv[2]);
      return 2;
    }
    if (found->empty()) {
      std::printf("%s names no file, corpus check skipped\n", argv[2]);
      return kSkip;
    }
  } else {
    std::fprintf(stderr, "usage: velto_corpus DIR | velto_corpus --files LIST\n");
    return 2;
  }
  const std::vector<fs::path>& files = *found;

  Totals totals;
  for (const fs::path& path : files) {
    std::string text;
    if (!read_file(path, text)) {
      totals.refused.push_back(Failure{path.string(), "cannot be read"});
      continue;
    }
    ++totals.files;
    Source src(std::move(text));
    if (!src.ok()) {
      totals.refused.push_back(Failure{path.string() + ":" + src.error().substr(0, src.error().find(": ")),
                                       src.error().substr(src.error().find(": ") + 2)});
      continue;
    }
    Checker(src, path.string(), totals).run();
  }

  for (const Failure& f : totals.plain.failures) std::printf("%s: %s\n", f.where.c_str(), f.message.c_str());
  for (const Failure& f : totals.functions.failures) std::printf("%s: %s\n", f.where.c_str(), f.message.c_str());
  if (!totals.macro_input.failures.empty()) {
    // Listed for review but not counted: `bitflags! { struct F: u32 {...} }` is no Rust item.
    std::printf("refused items inside macro invocations, not counted (%zu of %zu):\n", totals.macro_input.failed,
                totals.macro_input.items);
    for (const Failure& f : totals.macro_input.failures) std::printf("  %s: %s\n", f.where.c_str(), f.message.c_str());
  }
  if (!totals.refused.empty()) {
    std::printf("files the test lexer refused (%zu):\n", totals.refused.size());
    for (const Failure& f : totals.refused) std::printf("  %s: %s\n", f.where.c_str(), f.message.c_str());
  }
  std::printf(
      "%zu files (%zu refused by the lexer), %zu field types, %zu items in macro_rules! bodies skipped, "
      "%zu items in macro invocations (%zu refused)\n",
      totals.files, totals.refused.size(), totals.types, totals.skipped_macro, totals.macro_input.items,
      totals.macro_input.failed);
  std::printf("%zu items, %zu failed\n", totals.plain.items, totals.plain.failed);
  std::printf("%zu functions as cast-function declarations, %zu failed\n", totals.functions.items,
              totals.functions.failed);
  return totals.plain.failed == 0 && totals.functions.failed == 0 ? 0 : 1;
}

} // namespace
} // namespace velto::test

int main(int argc, char** argv) {
  try {
    return velto::test::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velto_corpus: %s\n", e.what());
    return 2;
  }
}
