// The derives' own attribute, `#[velto(crate = <path>)]`: where generated code finds the runtime
// crate when it is not `::velto` (a facade that re-exports it, a renamed dependency).
#include "derive/checks.h"
#include "diag/messages.h"
#include "syntax/grammar.h"
#include "syntax/parser.h"

namespace velto {
namespace {

// The value's tokens: every tree up to the `,` that ends the item, or the end.
Range crate_attr_value(Parser& p) {
  Range value{p.cursor(), p.cursor()};
  for (Progress step(p); step.next() && !p.at_end() && !p.peek_punct(",");) {
    if (!p.parse_tree()) break;
  }
  value.end = p.cursor();
  return value;
}

// The items of one `velto(...)` list; every fault goes into `errors` and the loop goes on with
// the next item, so that each is reported.
Status crate_attr_items(Parser& p, bool& seen, TokenStream& crate_path, Error& errors) {
  const TokenView& in = p.tokens();
  for (Separated list(p); list.next() && !p.at_end();) {
    const Token* key = p.peek_token();
    bool is_crate = key && in.is_ident(*key, "crate");
    if (!is_crate) {
      collect(errors, Error::at(p.span_here(), msg::kVeltoUnknown));
      (void)crate_attr_value(p); // the rest of the item, whatever it holds
      continue;
    }
    VELTO_TRY(p.parse_ident_any());
    if (seen) {
      collect(errors, Error::at(key->span, msg::kVeltoDuplicate));
      (void)crate_attr_value(p);
      continue;
    }
    seen = true;
    VELTO_TRY(p.parse_punct("="));
    SpanId value_span = p.span_here();
    Range value = crate_attr_value(p);
    TokenStream path;
    const Token* literal = nullptr;
    CrateValue read = read_crate_path(in, value, path, &literal);
    if (path.failed()) return p.out_of_memory();
    if (read == CrateValue::BadString) {
      collect(errors, Error::at(literal->span, msg::kCratePathString));
    } else if (read == CrateValue::Other) {
      TokenStream extent;
      extent.print(in, value);
      collect(errors,
              value.empty() ? Error::at(value_span, msg::kCrateValue) : Error::spanning(extent, msg::kCrateValue));
    } else {
      crate_path = move(path);
    }
  }
  return success();
}

// Runs the item loop over the list's contents as one complete parse scoped by its delimiters.
Checked crate_attr_list(const TokenView& in, const Attribute& attr, bool& seen, TokenStream& crate_path,
                        Error& errors) {
  return parse_complete_group(in, attr.list, [&](Parser& p) { return crate_attr_items(p, seen, crate_path, errors); });
}

} // namespace

Checked check_crate_attribute(const DeriveInput& input, TokenStream& crate_path) {
  const TokenView& in = input.tokens;
  bool seen = false;
  Error errors;
  for (const Attribute& attr : input.attrs) {
    if (!attr.path.is_ident(in, "velto") && !attr.path.is_ident(in, "r#velto")) continue;
    Str form = attr.style == AttrStyle::Inner ? msg::kVeltoInnerForm : msg::kVeltoForm;
    switch (attr.args) {
      case AttrArgs::PathOnly: {
        TokenStream path;
        print(path, in, attr.path);
        collect(errors, path.failed()
                            ? Error::out_of_memory()
                            : Error::spanning(path.first_span(), path.last_span(), msg::kReprNeedsList, form));
        break;
      }
      case AttrArgs::NameValue: collect(errors, Error::at(attr.eq->span, msg::kReprNeedsParens, form)); break;
      case AttrArgs::List: {
        Checked list = crate_attr_list(in, attr, seen, crate_path, errors);
        if (!list) collect(errors, list.take_error());
        break;
      }
    }
  }
  if (!errors.empty()) return errors;
  return success();
}

} // namespace velto
