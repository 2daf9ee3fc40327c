// The finished cast function: the declaration's signature followed by a body that has the
// compiler check the conversion and then performs it through the runtime crate.
#include "custom/function.h"
#include "runtime_paths.h"
#include "syntax/grammar.h"

namespace velto {
namespace {

// The tokens the body template writes itself, all at one span.
class FnTemplateWriter {
 public:
  FnTemplateWriter(TokenStream& out, SpanId span) : out_(out), span_(span) {}

  void ident(Str text) { out_.ident(text, span_); }
  void punct(char32_t ch) { out_.punct(ch, false, span_); }
  void path_sep() { out_.op("::", span_); }
  void open(Delim delim) { out_.open(delim, span_); }
  void close() { out_.close(); }

  // `::velto::__private::item`
  void private_path(Str item) {
    path_sep();
    ident(runtime::kCrate);
    path_sep();
    ident(runtime::kPrivate);
    path_sep();
    ident(item);
  }
  // `::<From, To>`
  void type_args(const Function& f) {
    path_sep();
    punct('<');
    print(out_, f.source_ty);
    punct(',');
    print(out_, f.target_ty);
    punct('>');
  }
  // `(argument)`
  void argument(const Function& f) {
    open(Delim::Paren);
    out_.reuse(*f.arg_name);
    close();
  }
  // `#[allow(lint)]` or `#[allow(tool::lint)]`.
  void allow(Str tool, Str lint) {
    punct('#');
    open(Delim::Bracket);
    ident("allow");
    open(Delim::Paren);
    if (!tool.empty()) {
      ident(tool);
      path_sep();
    }
    ident(lint);
    close();
    close();
  }
  // `let _ =`
  void let_discard() {
    ident("let");
    ident("_");
    punct('=');
  }

 private:
  TokenStream& out_;
  SpanId span_;
};

bool fn_has_inline(const Function& f) {
  for (const Attribute& attr : f.outer_attrs) {
    if (attr.path.is_ident("inline")) return true;
  }
  return false;
}

void fn_signature(TokenStream& out, const Function& f) {
  for (const Attribute& attr : f.outer_attrs) print(out, attr);
  if (!fn_has_inline(f)) {
    FnTemplateWriter at_call_site(out, kCallSite);
    at_call_site.punct('#');
    at_call_site.open(Delim::Bracket);
    at_call_site.ident("inline");
    at_call_site.close();
  }
  print(out, f.visibility);
  const Token* qualifiers[] = {f.const_kw, f.async_kw, f.unsafe_kw, f.extern_abi.extern_kw, f.extern_abi.name};
  for (const Token* kw : qualifiers) {
    if (kw) out.reuse(*kw);
  }
  out.reuse(*f.fn_kw);
  out.reuse(*f.fn_name);
  print_generic_params(out, f.generics);
  // The parameter list loses a trailing comma, so it is a new group over the old one's extent.
  out.open(Delim::Paren, f.arg_parens.whole);
  out.reuse(*f.arg_name);
  out.reuse(*f.arg_colon);
  print(out, f.source_ty);
  out.close();
  out.reuse(f.return_arrow[0]);
  out.reuse(f.return_arrow[1]);
  print(out, f.target_ty);
  print_where_clause(out, f.generics);
}

void fn_body(TokenStream& out, const Function& f) {
  FnTemplateWriter w(out, f.semicolon->span);
  w.open(Delim::Brace);

  // A closure that is never called: only type-checked.
  w.let_discard();
  out.op("||", f.semicolon->span);
  w.open(Delim::Brace);
  w.private_path(runtime::kCastCheck);
  w.type_args(f);
  w.argument(f);
  w.punct(';');
  w.close();
  w.punct(';');

  // Only the crate that derived VeltoCustom can build this.
  w.let_discard();
  w.private_path(runtime::kCurrentCrateType);
  w.type_args(f);
  w.open(Delim::Brace);
  w.close();
  w.punct(';');

  if (f.unsafe_kw) FnTemplateWriter(out, kCallSite).allow(Str(), "unused_unsafe");
  w.allow("clippy", "transmute_ptr_to_ptr");
  out.ident("unsafe", kCallSite);
  w.open(Delim::Brace);
  w.private_path(runtime::kTransmute);
  w.type_args(f);
  w.argument(f);
  w.close();

  w.close();
}

} // namespace

TokenStream expand_function_body(Function&& function) {
  TokenStream out;
  fn_signature(out, function);
  fn_body(out, function);
  return out;
}

} // namespace velto
