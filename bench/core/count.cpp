// Runs one benchmark input's expansion a given number of times, for an instruction count under
// `valgrind --tool=callgrind --toggle-collect=velto_bench_measured`: only the calls of the entry
// function and the freeing of their output are counted, not the lexing of the input.
//
//   velto_core_count NAME COUNT    prints the input's token count; exit status 1 if NAME is unknown
//                                  or the input does not expand to code
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inputs.h"

extern "C" __attribute__((noinline)) void velto_bench_measured(velto_bench::Entry entry, const velto_stream* args,
                                                               const velto_stream* item, long count) {
  for (long k = 0; k < count; ++k) velto_output_free(velto_bench::expand(entry, *args, *item));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s NAME COUNT\n", argv[0]);
    return 2;
  }
  for (const auto& input : velto_bench::kInputs) {
    if (std::strcmp(input.name, argv[1]) != 0) continue;
    velto_bench::Stream args, item;
    if (!item.lex(input.source)) return 1;
    velto_stream a = args.view(), i = item.view();
    if (!velto_bench::expands_to_code(input.entry, a, i)) return 1;
    velto_bench_measured(input.entry, &a, &i, std::atol(argv[2]));
    std::printf("%zu\n", item.size());
    return 0;
  }
  return 1;
}
