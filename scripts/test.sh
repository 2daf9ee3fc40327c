#!/usr/bin/env bash
# Runs every test. Each stage is one line, `stage "name" command...`; its output goes to a log
# under target/test-logs/ (kept after the run), so a passing run prints one line per stage. A
# failed stage prints the names of its failing tests, their own output and the log's path, in
# about a hundred lines (scripts/failure-summary.awk). Every stage runs even after a failure; the
# script then exits 1. VELTO_TEST_JOBS caps the parallelism (default: all cores). VELTO_BLESS=1
# reaches every stage's tests, and each layer that stores an expectation rewrites it instead of
# failing: the output runs' table under src/token/, the e2e snapshots, this script's summaries,
# the corpus checker's report on its fixture.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${VELTO_TEST_JOBS:-$(nproc)}
export CARGO_BUILD_JOBS=$jobs
logs=target/test-logs
rm -rf "$logs"
mkdir -p "$logs"
failed=()
passed=0
stages=0
started=$SECONDS

stage() {
  local name=$1
  shift
  local slug begin=$SECONDS
  stages=$((stages + 1))
  slug=$(printf '%s' "$name" | tr -cs 'A-Za-z0-9' '-' | tr 'A-Z' 'a-z')
  local log
  log="$logs/$(printf '%02d' $stages)-${slug%-}.log"
  if "$@" >"$log" 2>&1; then
    passed=$((passed + 1))
    printf 'ok      %-56s %4ss\n' "$name" $((SECONDS - begin))
  else
    printf 'FAILED  %-56s %4ss  (%s)\n' "$name" $((SECONDS - begin)) "$*"
    awk -v path="$log" -f scripts/failure-summary.awk "$log"
    failed+=("$name")
  fi
}

cpp_tests() {
  cmake -S . -B build/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_WERROR=ON &&
    cmake --build build/cpp -j "$jobs" &&
    ctest --test-dir build/cpp --output-on-failure -j "$jobs"
}

# clang when present: the fuzz stage needs it, and both sanitized builds then share its runtimes.
san_cxx=$(command -v clang++ || echo "${CXX:-c++}")

asan_tests() {
  cmake -S . -B build/asan -DCMAKE_CXX_COMPILER="$san_cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_SANITIZE=ON \
    -DVELTO_WERROR=ON &&
    cmake --build build/asan -j "$jobs" &&
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

# Whether clang++ links a fuzz target with the sanitizers (its fuzzer runtime is a separate package).
fuzz_ready() {
  local dir status
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$dir/probe.cpp"
  command -v clang++ >/dev/null && clang++ -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" \
    >/dev/null 2>&1
  status=$?
  rm -rf "$dir"
  return $status
}

# Each target 30 s from its seeds, all three at once; any finding fails the stage.
fuzz_smoke() {
  cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_FUZZ=ON \
    -DVELTO_TESTS=OFF -DVELTO_WERROR=ON && cmake --build build/fuzz -j "$jobs" || return 1
  local dir entry status=0 pids=()
  local entries=(derive_velto derive_velto_custom velto_custom)
  dir=$(mktemp -d)
  mkdir -p build/fuzz/findings
  for entry in "${entries[@]}"; do
    # The seeds that must expand still do (a harness that lost its way would fuzz only error paths).
    VELTO_FUZZ_EXPECT_EXPANSION=1 build/fuzz/fuzz/fuzz_$entry fuzz/seeds/$entry/expands-* >"$dir/$entry.seeds" 2>&1 ||
      { cat "$dir/$entry.seeds"; echo "fuzz: a seed of $entry no longer expands"; status=1; }
    mkdir -p "$dir/$entry"
    build/fuzz/fuzz/fuzz_$entry -max_total_time=30 -timeout=10 -dict=fuzz/rust.dict \
      -artifact_prefix=build/fuzz/findings/$entry- "$dir/$entry" fuzz/seeds/$entry >"$dir/$entry.log" 2>&1 &
    pids+=($!)
  done
  for i in "${!entries[@]}"; do
    entry=${entries[$i]}
    if wait "${pids[$i]}"; then
      echo "$entry: $(grep -o '[0-9]* inputs, [0-9]* entry calls' "$dir/$entry.log" | tail -n 1), no finding"
    else
      tail -n 40 "$dir/$entry.log"
      echo "fuzz: $entry found a problem; the input is in build/fuzz/findings/"
      status=1
    fi
  done
  rm -rf "$dir"
  return $status
}

stage "clang-format" bash -c "git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror"
stage "C++ unit tests" cpp_tests
stage "C++ unit tests under AddressSanitizer and UBSan" asan_tests
# Real crates' sources, those of the packages in tests/corpus/packages.txt (.ci/run installs them).
if [ -n "$(bash tests/corpus/run.sh --list)" ]; then
  stage "corpus check (crates of tests/corpus/packages.txt)" bash tests/corpus/run.sh
else
  printf 'skipped %-56s (none of the packages in tests/corpus/packages.txt is installed)\n' "corpus check"
fi
stage "failure summary of this script" bash tests/script/run.sh
if fuzz_ready; then
  stage "fuzz smoke run (30 s per entry function)" fuzz_smoke
else
  printf 'skipped %-56s (clang++ with its fuzzer runtime is not installed)\n' "fuzz smoke run"
fi
if cargo fmt --version >/dev/null 2>&1; then
  stage "rustfmt" bash -c "cargo fmt --all --check && cargo fmt --manifest-path bench/gen/Cargo.toml --check"
else
  printf 'skipped %-56s (the rustfmt component is not installed)\n' "rustfmt"
fi
stage "clippy" cargo clippy --workspace --all-targets -- -D warnings
stage "Rust tests (doctests, end-to-end, proc-macro server)" cargo test --workspace
stage "benchmark tooling tests" cargo test --manifest-path bench/gen/Cargo.toml
stage "build script" bash tests/build/run.sh
# The core for other platforms and compilers (tests/build/cross.sh); what is not installed is named.
cross_missing=$(bash tests/build/cross.sh missing)
[ -z "$cross_missing" ] ||
  printf 'skipped %-56s (not installed: %s)\n' "parts of the two stages below" "$cross_missing"
stage "core warning-free: g++, clang++, clang++-19" bash tests/build/cross.sh warnings
stage "core for 7 targets: no system header, no C++ runtime" bash tests/build/cross.sh targets
stage "packages" bash tests/package/run.sh
stage "a user's documentation names no internals" bash tests/docs/run.sh

# The closing line in the plain "N passed, N failed" form that test reports understand.
echo "took $((SECONDS - started))s"
echo "stages: $passed passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
