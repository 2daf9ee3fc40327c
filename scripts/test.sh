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

echo "== clippy"
cargo clippy --workspace --all-targets -- -D warnings

echo "== Rust tests"
cargo test --workspace

echo "== benchmark tooling tests"
cargo test --manifest-path bench/gen/Cargo.toml
