#!/usr/bin/env bash
# Runs every test: formatting, the C++ core's unit tests, clippy, and the Rust tests (runtime
# doctests and the end-to-end cases compiled by the real compiler).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== C++ unit tests"
cmake -S . -B build/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_WERROR=ON >/dev/null
cmake --build build/cpp -j "$jobs"
ctest --test-dir build/cpp --output-on-failure -j "$jobs"

# clang when present: the fuzz stage below needs it, and both builds then share its runtimes.
san_cxx=$(command -v clang++ || echo "${CXX:-c++}")

echo "== C++ unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DCMAKE_CXX_COMPILER="$san_cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_SANITIZE=ON \
  -DVELTO_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzz smoke run (30 s per entry function, from the seed corpus)"
probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if command -v clang++ >/dev/null &&
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_FUZZ=ON \
    -DVELTO_TESTS=OFF -DVELTO_WERROR=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  pids=()
  for entry in derive_velto derive_velto_custom velto_custom; do
    target=build/fuzz/fuzz/fuzz_$entry
    # The seeds that must expand do (a harness that lost its way would fuzz only error paths).
    VELTO_FUZZ_EXPECT_EXPANSION=1 "$target" fuzz/seeds/$entry/expands-* >"$probe/$entry.seeds.log" 2>&1 ||
      { cat "$probe/$entry.seeds.log"; echo "fuzz: a seed of $entry no longer expands"; exit 1; }
    mkdir -p "$probe/$entry" build/fuzz/findings
    "$target" -max_total_time=30 -timeout=10 -dict=fuzz/rust.dict -print_final_stats=1 \
      -artifact_prefix=build/fuzz/findings/$entry- "$probe/$entry" fuzz/seeds/$entry >"$probe/$entry.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in 0 1 2; do
    entry=$(echo derive_velto derive_velto_custom velto_custom | cut -d' ' -f$((i + 1)))
    if wait "${pids[$i]}"; then
      echo "$entry: $(grep -o '[0-9]* inputs, [0-9]* entry calls' "$probe/$entry.log" | tail -n 1), no finding"
    else
      tail -n 40 "$probe/$entry.log"
      echo "fuzz: $entry found a problem; the input is in build/fuzz/findings/"
      failed=1
    fi
  done
  rm -rf "$probe"
  [ "$failed" = 0 ]
else
  rm -rf "$probe"
  echo "skipped: clang++ with its fuzzer runtime (libclang_rt.fuzzer) is not installed"
fi

echo "== clippy"
cargo clippy --workspace --all-targets -- -D warnings

echo "== Rust tests"
cargo test --workspace

echo "== benchmark tooling tests"
cargo test --manifest-path bench/gen/Cargo.toml
