// Throughput of the core's entry functions on token streams made in C++ (no compiler involved),
// in input tokens per second. A token is one entry of the flat stream the bridge hands over: an
// identifier, a punctuation character, a literal, or one delimiter of a group.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "inputs.h"

namespace {

void run(benchmark::State& state, const velto_bench::Input& input) {
  velto_bench::Stream args, item;
  if (!item.lex(input.source)) {
    state.SkipWithError("the input does not lex");
    return;
  }
  velto_stream a = args.view(), i = item.view();
  if (!velto_bench::expands_to_code(input.entry, a, i)) {
    state.SkipWithError("the input does not expand to code");
    return;
  }
  for (auto _ : state) {
    velto_output* out = velto_bench::expand(input.entry, a, i);
    benchmark::DoNotOptimize(out);
    velto_output_free(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(item.size()));
  state.counters["tokens"] = static_cast<double>(item.size());
}

} // namespace

int main(int argc, char** argv) {
  for (const auto& input : velto_bench::kInputs)
    benchmark::RegisterBenchmark(input.name, [&input](benchmark::State& s) { run(s, input); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
