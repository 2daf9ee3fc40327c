// What every fuzz target shares: turning the fuzzer's bytes into token arrays, calling one entry
// function and checking its answer.
#ifndef VELTO_FUZZ_HARNESS_H
#define VELTO_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>

namespace velto::fuzz {

enum class Entry { DeriveVelto, DeriveVeltoCustom, VeltoCustom };

// Runs one input. Input forms:
// - Rust source text, lexed by the test lexer; for the attribute, a 0xFF byte separates the
//   argument tokens (before it) from the item (after it), and without one the arguments are empty;
// - a 0x00 byte, then token arrays decoded from the bytes (decode() in harness.cpp), with the
//   malformed entries, odd spans and texts and interleaved groups the array format can carry.
// Aborts when the answer is null or malformed: groups that do not nest, text offsets out of
// range, REUSE entries naming a tree that no entry of the item has (an attribute's arguments
// never reach the output).
void run(Entry entry, const uint8_t* data, size_t size);

} // namespace velto::fuzz

#endif
