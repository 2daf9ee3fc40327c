// The C ABI between the Rust proc-macro bridge and the C++ core.
//
// Token streams cross the boundary as flat arrays of `velto_token`, in source order, with every
// delimited group written as an open entry, its contents and a close entry, each naming the other
// in `match`. The core reads an input array in place and answers one that breaks this (groups
// that do not nest or pair, output kinds, texts outside the text) with its internal error, so
// the array and text must stay valid until the entry function returns. Spans never cross:
// the bridge keeps the compiler's spans in a table and hands over their indices (0 is the call
// site). Output tokens that came unchanged from the input are written as REUSE entries naming
// the input tree, so the bridge hands back the very token (or whole group) the compiler gave.
#ifndef VELTO_ABI_H
#define VELTO_ABI_H

#include "base/types.h"

#ifdef __cplusplus
// The core's views of an entry's kind and delimiter (token/token.h), named by its accessors below.
namespace velto {
enum class Kind : uint8_t;
enum class Delim : uint8_t;
} // namespace velto

extern "C" {
#endif

enum {
  VELTO_IDENT = 0,   // text: the identifier, `r#` included for a raw one
  VELTO_PUNCT = 1,   // ch: the character; flag: 1 when joint
  VELTO_LITERAL = 2, // text: the literal as written
  VELTO_OPEN = 3,    // flag: delimiter; span: whole group, span_open / span_close
  VELTO_CLOSE = 4,   // flag: delimiter; same spans as its open entry
  VELTO_REUSE = 5,   // output only: clone input tree `tree` (a leaf or a whole group)
  VELTO_STRING = 6,  // output only: a new string literal whose value is text
};

enum { VELTO_PAREN = 0, VELTO_BRACE = 1, VELTO_BRACKET = 2, VELTO_NONE = 3 };

typedef struct velto_token {
  uint8_t code; // the kind: one of VELTO_IDENT ... VELTO_STRING
  uint8_t flag;
  uint16_t reserved;
  uint32_t ch;
  uint32_t text; // offset into the stream's text
  uint32_t len;  // byte length of the text
  uint32_t span;
  uint32_t span_open;
  uint32_t span_close;
  uint32_t tree;  // input: the host's tree index; output REUSE: the tree to clone
  uint32_t match; // input OPEN/CLOSE: index of the partner entry

#ifdef __cplusplus
  // The core reads the bridge's entries as this very type, through these accessors (defined in
  // token/token.h), rather than through a look-alike struct: no object is read as a type it does
  // not have. They add nothing to the layout.
  inline velto::Kind kind() const;
  inline bool is_leaf() const; // Ident, Punct or Literal
  inline velto::Delim delim() const;
  inline bool joint() const;
  inline bool is_punct(char32_t c) const;
  inline bool is_open(velto::Delim d) const;
#endif
} velto_token;

typedef struct velto_stream {
  const velto_token* tokens;
  size_t len;
  const char* text;
  size_t text_len;
} velto_stream;

typedef struct velto_output velto_output;

// Each entry function always returns an output, never null (when memory runs out, a constant one
// holding the internal error); the caller releases it with velto_output_free.
velto_output* velto_derive_velto(const velto_stream* item);
velto_output* velto_derive_velto_custom(const velto_stream* item);
velto_output* velto_velto_custom(const velto_stream* args, const velto_stream* item);

velto_stream velto_output_view(const velto_output* output);
void velto_output_free(velto_output* output);

#ifdef __cplusplus
}
#endif

#endif
