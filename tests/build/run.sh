#!/usr/bin/env bash
# Tests of the build script: the core built with another compiler, a compiler wrapper with
# arguments, extra flags and their precedence, the jobserver's limit, and the hint for a missing
# or too old compiler. Builds into target/build-tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
target=$root/target/build-tests
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
record=$root/tests/build/record-cxx
host=$(rustc -vV | sed -n 's/^host: //p')

fail() {
  echo "build-script test failed: $*" >&2
  exit 1
}
build() { cargo build -q -p velto_impl --target-dir "$target" -j 3 2>"$tmp/stderr"; }
out_dir() { ls -td "$target"/debug/build/velto_impl-*/out | head -1; }
commands() { cat "$(out_dir)/core-commands.txt"; }
fresh_record() {
  rm -rf "$tmp/rec"
  mkdir -p "$tmp/rec"
  export VELTO_RECORD=$tmp/rec
}

# Another compiler, by name.
# An empty CXXSTDLIB links no standard library.
if command -v clang++ >/dev/null; then
  CXX=clang++ CXXSTDLIB= build || fail "CXX=clang++: $(cat "$tmp/stderr")"
  commands | grep -q '^clang++ -std=c++20 ' || fail "CXX=clang++ not used: $(commands)"
  ! grep -q 'dylib=' "$(out_dir)/../output" || fail "CXXSTDLIB= still links a standard library"
  echo "ok  CXX=clang++, CXXSTDLIB="
else
  echo "skip CXX=clang++ (no clang++ here)"
fi

# A wrapper with arguments: the value is split into a program and its leading arguments.
fresh_record
CXX="$record c++" build || fail "wrapper: $(cat "$tmp/stderr")"
commands | grep -q "^$record c++ -std=c++20 " || fail "wrapper not used: $(commands)"
units=$(commands | wc -l)
[ "$(grep -c -- '-c .*velto_core_' "$tmp/rec/args")" -eq "$units" ] || fail "not every unit ran through the wrapper"
# A listed command re-runs on its own, as the benchmark re-runs them.
object=$(commands | head -1 | sed 's/.* -o //; s/^'"'"'//; s/'"'"'$//')
rm -f "$object"
sh -c "$(commands | head -1)" && [ -s "$object" ] || fail "the first command of core-commands.txt does not re-run"
echo "ok  CXX=\"record-cxx c++\" ($units units; a listed command re-runs alone)"

# Extra flags come after ours; the host-specific variable wins over the plain one.
fresh_record
CXX="$record c++" CXXFLAGS="-DVELTO_PLAIN_FLAG" build || fail "CXXFLAGS: $(cat "$tmp/stderr")"
grep -q -- '-w -DVELTO_PLAIN_FLAG -I ' "$tmp/rec/args" || fail "CXXFLAGS not passed: $(cat "$tmp/rec/args")"
fresh_record
CXX="$record c++" CXXFLAGS="-DVELTO_PLAIN_FLAG" HOST_CXXFLAGS="-DVELTO_HOST_FLAG -DVELTO_SECOND" build ||
  fail "HOST_CXXFLAGS: $(cat "$tmp/stderr")"
grep -q -- '-DVELTO_HOST_FLAG -DVELTO_SECOND -I ' "$tmp/rec/args" || fail "HOST_CXXFLAGS not passed"
! grep -q VELTO_PLAIN_FLAG "$tmp/rec/args" || fail "CXXFLAGS used beside HOST_CXXFLAGS"
commands | grep -q -- '-DVELTO_HOST_FLAG' || fail "core-commands.txt lacks the flags"
echo "ok  CXXFLAGS, HOST_CXXFLAGS"

# The build script on its own with a jobserver of one token besides its own: never more than
# two compilers at once, although NUM_JOBS asks for four units, and the token comes back. The
# standard library is the target's, or CXXSTDLIB's.
script=$(ls -t "$target"/debug/build/velto_impl-*/build-script-build | head -1)
mkdir -p "$tmp/out"
mkfifo "$tmp/fifo"
exec 9<>"$tmp/fifo"
for auth in "fifo:$tmp/fifo" "9,9"; do
  fresh_record
  printf + >&9
  stdlib=stdc++ extra=()
  [ "$auth" = 9,9 ] && stdlib=c++ extra=(CXXSTDLIB=c++)
  env CARGO_MANIFEST_DIR="$root" OUT_DIR="$tmp/out" TARGET="$host" HOST="$host" NUM_JOBS=4 \
    CARGO_MAKEFLAGS="-j --jobserver-auth=$auth" CXX="$record c++" "${extra[@]}" \
    "$script" >"$tmp/stdout" 2>"$tmp/stderr" ||
    fail "jobserver $auth: $(cat "$tmp/stderr")"
  [ "$(wc -l <"$tmp/out/core-commands.txt")" -eq 4 ] || fail "expected four units"
  max=$(sort -n "$tmp/rec/concurrency" | tail -1)
  [ "$max" -le 2 ] || fail "jobserver $auth: $max compilers at once with two tokens"
  IFS= read -r -t 5 -N 1 token <&9 || fail "jobserver $auth: the token was not given back"
  [ "$token" = + ] || fail "jobserver $auth: a different token came back: $token"
  ! IFS= read -r -t 0.3 -N 1 token <&9 || fail "jobserver $auth: more tokens came back than were taken"
  grep -q "^cargo:rustc-link-lib=dylib=$stdlib\$" "$tmp/stdout" || fail "$stdlib not linked"
  echo "ok  jobserver $auth: at most $max compilers at once; links $stdlib"
done
exec 9>&-
grep -q '^cargo:rerun-if-changed=.*src/syntax/parser.h$' "$tmp/stdout" || fail "headers not watched"
! grep -q '^cargo:rerun-if-changed=.*\(macros.rs\|/src\)$' "$tmp/stdout" || fail "more than the C++ is watched"
echo "ok  rerun-if-changed: $(grep -c rerun-if-changed= "$tmp/stdout") C++ files"

# No compiler, and a compiler without C++20: one paragraph naming what is needed.
CXX=velto-no-such-compiler build && fail "built without a compiler"
grep -q 'C++20 compiler: GCC (g++) 10 or newer, or Clang (clang++) 13 or newer' "$tmp/stderr" &&
  grep -q 'velto-no-such-compiler` was not found' "$tmp/stderr" && grep -q 'CXX=g++-12 cargo build' "$tmp/stderr" ||
  fail "no hint for a missing compiler: $(cat "$tmp/stderr")"
CXXFLAGS=-std=c++17 build && fail "built as C++17"
grep -q 'fails to compile a short C++20 test' "$tmp/stderr" || fail "no hint for C++17: $(cat "$tmp/stderr")"
echo "ok  missing compiler, no C++20"
