/*
 * Builds error values, merges them and writes them out as tokens. The factories funnel into the
 * spanning overload that joins the message parts and stores one entry, and combine moves entries
 * from one value to another in order. A failed allocation is recorded as a flag that travels with
 * the value until render marks the output stream failed.
 */
#include "diag/error.h"

#include "base/libc.h"

namespace velto {

struct Error::List {
  Vec<ErrorEntry> entries;
};

bool Error::add(ErrorEntry&& entry) {
  if (!list_) {
    void* mem = malloc(sizeof(List));
    if (!mem) return false;
    list_ = new (mem, Place{}) List();
  }
  return list_->entries.push(move(entry));
}

// Needs a non-null list_, which callers test first; nulling it afterwards keeps the destructor
// from freeing twice.
void Error::release() {
  list_->~List();
  free(list_);
  list_ = nullptr;
}

Slice<ErrorEntry> Error::entries() const { return list_ ? Slice<ErrorEntry>(list_->entries) : Slice<ErrorEntry>(); }

Error Error::at(SpanId span, Str message, Str more, Str last) { return spanning(span, span, message, more, last); }

Error Error::spanning(SpanId start, SpanId end, Str message, Str more, Str last) {
  Error e;
  ErrorEntry entry;
  entry.start = start;
  entry.end = end;
  bool ok = entry.message.reserve(static_cast<uint32_t>(message.size() + more.size() + last.size())) &&
            entry.message.append(message) && entry.message.append(more) && entry.message.append(last);
  // A message that could not be built whole is never added; the flag alone then keeps empty()
  // false.
  if (!ok || !e.add(move(entry))) e.out_of_memory_ = true;
  return e;
}

Error Error::spanning(const TokenStream& tokens, Str message) {
  if (tokens.failed()) return out_of_memory(); // the printed node lost tokens: its spans are wrong
  return spanning(tokens.first_span(), tokens.last_span(), message);
}

Error Error::out_of_memory() {
  Error e;
  e.out_of_memory_ = true;
  return e;
}

void Error::combine(Error&& other) {
  out_of_memory_ = out_of_memory_ || other.out_of_memory_;
  // Taking over the pointer allocates nothing, so the first error collected cannot be lost here.
  if (!list_) {
    list_ = other.list_;
    other.list_ = nullptr;
  } else if (other.list_) {
    Vec<ErrorEntry>& mine = list_->entries;
    // Reserving the total first, say 2 + 3 = 5, means entries move all together or not at all.
    if (mine.reserve(mine.size() + other.list_->entries.size())) {
      for (ErrorEntry& e : other.list_->entries) (void)mine.push(move(e));
    } else {
      out_of_memory_ = true;
    }
    other.release();
  }
  other.out_of_memory_ = false;
}

void render_compile_error(TokenStream& out, Str message, SpanId start, SpanId end) {
  out.op("::", start);
  out.ident("core", start);
  out.op("::", start);
  out.ident("compile_error", start);
  out.punct('!', false, start);
  out.open(Delim::Brace, end);
  out.string(message, end);
  out.close();
}

void Error::render(TokenStream& out) const {
  // Entries lost to a failed allocation: the whole answer becomes the reserved internal error.
  if (out_of_memory_) out.mark_failed();
  for (const ErrorEntry& e : entries()) render_compile_error(out, e.message, e.start, e.end);
}

} // namespace velto
