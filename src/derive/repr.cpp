// The representation check: a field reference may only become a struct reference when the struct
// is laid out exactly like that field.
#include "derive/checks.h"
#include "diag/messages.h"
#include "syntax/grammar.h"
#include "syntax/parser.h"

namespace velto {
namespace {

// How the attribute should have been written, after the message's own words.
Str repr_form(const Attribute& attr) { return attr.style == AttrStyle::Inner ? msg::kReprInnerForm : msg::kReprForm; }

// One refused item: its extent is the path plus an optional `(...)` or `= expr` suffix.
Status repr_refuse(Parser& p, const Path& path, Error& errors) {
  const TokenView& in = p.tokens();
  TokenStream extent;
  print(extent, in, path);
  if (p.peek_group(Delim::Paren)) {
    VELTO_TRY_LET(tree, p.parse_tree());
    extent.print(in, Range{tree, in.tree_end(*tree)});
  } else if (p.peek_punct("=")) {
    VELTO_TRY_LET(eq, p.parse_punct("="));
    VELTO_TRY_LET(value, parse_expr(p));
    extent.reuse(*eq);
    extent.print(in, value);
  }
  Str message = path.is_ident(in, "align") ? msg::kReprAligned : msg::kReprUnrecognized;
  collect(errors, Error::spanning(extent, message));
  return success();
}

// The items of one `repr(...)` list. Errors of refused items go straight into `errors`, so they
// stay ahead of a parse error that ends the loop.
Status repr_items(Parser& p, bool& accepted, Error& errors) {
  for (Progress step(p); step.next() && !p.at_end();) {
    VELTO_TRY_LET(path, parse_mod_path(p));
    const TokenView& in = p.tokens();
    if (path.is_ident(in, "transparent") || path.is_ident(in, "C")) {
      accepted = true;
    } else if (!path.is_ident(in, "packed")) {
      VELTO_TRY(repr_refuse(p, path, errors));
    }
    if (p.at_end()) break;
    VELTO_TRY(p.parse_punct(","));
  }
  return success();
}

// Runs the item loop over the list's contents as one complete parse scoped by its delimiters.
Checked repr_list(const TokenView& in, const Attribute& attr, bool& accepted, Error& errors) {
  return parse_complete_group(in, attr.list, [&](Parser& p) { return repr_items(p, accepted, errors); });
}

} // namespace

Checked check_repr(const DeriveInput& input) {
  bool accepted = false;
  Error errors;
  for (const Attribute& attr : input.attrs) {
    // The compiler reads the raw identifier `r#repr` as `repr`, so the check must too.
    if (!attr.path.is_ident(input.tokens, "repr") && !attr.path.is_ident(input.tokens, "r#repr")) continue;
    switch (attr.args) {
      case AttrArgs::PathOnly: {
        TokenStream path;
        print(path, input.tokens, attr.path);
        collect(errors, path.failed() ? Error::out_of_memory()
                                      : Error::spanning(path.first_span(), path.last_span(), msg::kReprNeedsList,
                                                        repr_form(attr)));
        break;
      }
      case AttrArgs::NameValue:
        collect(errors, Error::at(attr.eq->span, msg::kReprNeedsParens, repr_form(attr)));
        break;
      case AttrArgs::List: {
        Checked list = repr_list(input.tokens, attr, accepted, errors);
        if (!list) collect(errors, list.take_error());
        break;
      }
    }
  }
  if (!accepted) {
    Error first = Error::at(kCallSite, msg::kReprRequires);
    first.combine(move(errors));
    return first;
  }
  if (!errors.empty()) return errors;
  return success();
}

} // namespace velto
