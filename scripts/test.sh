#!/usr/bin/env bash
# Runs every test. Each stage is one line, `stage "name" command...`; its output goes to a log and
# is shown only when it fails, so a passing run prints one line per stage. Every stage runs even
# after a failure; the script then exits 1. VELTO_TEST_JOBS caps the parallelism (default: all
# cores).
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${VELTO_TEST_JOBS:-$(nproc)}
export CARGO_BUILD_JOBS=$jobs
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failed=()
started=$SECONDS

stage() {
  local name=$1
  shift
  local log="$logs/${#failed[@]}-$RANDOM.log" begin=$SECONDS
  if "$@" >"$log" 2>&1; then
    printf 'ok      %-56s %4ss\n' "$name" $((SECONDS - begin))
  else
    printf 'FAILED  %-56s %4ss  (%s)\n' "$name" $((SECONDS - begin)) "$*"
    sed 's/^/    | /' "$log"
    failed+=("$name")
  fi
}

cpp_tests() {
  cmake -S . -B build/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_WERROR=ON &&
    cmake --build build/cpp -j "$jobs" &&
    ctest --test-dir build/cpp --output-on-failure -j "$jobs"
}

stage "clang-format" bash -c "git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror"
stage "C++ unit tests" cpp_tests
stage "clippy" cargo clippy --workspace --all-targets -- -D warnings
stage "Rust tests (doctests, end-to-end, proc-macro server)" cargo test --workspace
stage "benchmark tooling tests" cargo test --manifest-path bench/gen/Cargo.toml
stage "build script" bash tests/build/run.sh
stage "packages" bash tests/package/run.sh

if [ ${#failed[@]} -gt 0 ]; then
  echo "${#failed[@]} stage(s) failed: ${failed[*]}"
  exit 1
fi
echo "all stages passed ($((SECONDS - started))s)"
