#!/usr/bin/env bash
# The core at its nesting bound as users build it: through `cargo build`, with the build script's
# own flags (no optimisation, so the largest stack frames), inside the compiler's macro expansion.
# A field type nested below the bound expands; at and past it each derive and the cast-function
# attribute give velto's own error, never a crash. The cases past the bound also run with the
# compiler's stack cut to a quarter of its default, which the compiler itself still needs most of
# for the same crate. Run by tests/build/run.sh; builds into target/build-tests-depth.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
target=$root/target/build-tests-depth
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export CARGO_TARGET_DIR=$target CARGO_INCREMENTAL=0
unset RUST_MIN_STACK CXXFLAGS HOST_CXXFLAGS

fail() {
  echo "nesting test failed: $*" >&2
  exit 1
}

# The field type of each kind, nested N levels: types within types, tuples, arrays, an array
# length's parenthesised expression and function-pointer types.
deep_type() { # KIND N
  local open close inner
  case "$1" in
    option) open='Option<' close='>' inner=u8 ;;
    tuple) open='(' close=',)' inner=u8 ;;
    array) open='[' close='; 1]' inner=u8 ;;
    length) open='(' close=')' inner=1 ;;
    fnptr) open='fn(' close=')' inner=u8 ;;
  esac
  local text=$inner k
  for ((k = 0; k < $2; k++)); do text="$open$text$close"; done
  [ "$1" = length ] && text="[u8; $text]"
  printf '%s' "$text"
}

# A crate whose one struct has the deep field type, deriving both traits, with a cast function
# that takes the deep type; WITH=no leaves the macros out (the compiler's own need).
deep_crate() { # DIR KIND N WITH
  local ty
  ty=$(deep_type "$2" "$3")
  mkdir -p "$1/src"
  printf '[package]\nname = "deep_%s_%s_%s"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n[dependencies]\nvelto = { path = "%s/velto" }\n\n[workspace]\n' \
    "$2" "$3" "$4" "$root" >"$1/Cargo.toml"
  {
    printf '#![allow(dead_code)]\n#![recursion_limit = "8192"]\n'
    if [ "$4" = yes ]; then
      printf '#[derive(velto::Velto, velto::VeltoCustom)]\n#[repr(transparent)]\npub struct Deep(pub %s);\n' "$ty"
      printf 'impl Deep {\n    #[velto::velto_custom]\n    pub fn new(v: &%s) -> &Deep;\n}\n' "$ty"
    else
      printf '#[repr(transparent)]\npub struct Deep(pub %s);\n' "$ty"
    fi
  } >"$1/src/lib.rs"
}

build_deep() { # DIR [ENV...]
  env "${@:2}" cargo build -q --offline --manifest-path "$1/Cargo.toml" >"$1/log" 2>&1
}

# No crash of the compiler or of the macro, whatever else it says.
no_crash() { # DIR WHAT
  ! grep -q -e 'SIGSEGV' -e 'overflowed its stack' -e 'proc macro panicked' -e 'signal: ' "$1/log" ||
    fail "$2 crashed: $(grep -m3 -e SIGSEGV -e overflowed -e panicked -e 'signal: ' "$1/log")"
}

# The build script's flags are the ones under test.
deep_crate "$tmp/warm" option 2 yes
build_deep "$tmp/warm" || fail "a shallow crate does not build: $(cat "$tmp/warm/log")"
commands=$(ls -td "$target"/debug/build/velto_impl-*/out | head -1)/core-commands.txt
level=$(head -1 "$commands" | grep -o -- ' -O[0-3gsz] \| /O[d12] ' | head -1)
echo "ok  the core built at${level% } as the build script builds it"

for kind in option tuple array length fnptr; do
  # Below the bound: the macros expand and the crate compiles.
  deep_crate "$tmp/$kind-200" "$kind" 200 yes
  build_deep "$tmp/$kind-200" || fail "$kind nested 200 levels: $(grep -m5 error "$tmp/$kind-200/log")"
  # At and past the bound: velto's error at the struct (both derives give the same one, which the
  # compiler shows once) and at the cast function's parameter, and no crash.
  for n in 256 257; do
    dir=$tmp/$kind-$n
    deep_crate "$dir" "$kind" "$n" yes
    build_deep "$dir" && fail "$kind nested $n levels built"
    no_crash "$dir" "$kind nested $n levels"
    grep -A1 'error: nesting too deep: velto reads at most 256 levels' "$dir/log" | grep -- '-->' |
      sed 's/:[0-9]*$//' >"$dir/at"
    [ "$(cat "$dir/at")" = "$(printf ' --> src/lib.rs:5\n --> src/lib.rs:8')" ] ||
      fail "$kind nested $n levels: not velto's error at the struct and the cast: $(grep -m5 -A1 error "$dir/log")"
  done
  echo "ok  $kind: 200 levels expand; 256 and 257 give velto's error from the derives and the attribute"
done

# Far past the bound, where the compiler's own parser still goes (it does not for expressions and
# function-pointer types nested this deep).
for kind in option tuple array; do
  dir=$tmp/$kind-2000
  deep_crate "$dir" "$kind" 2000 yes
  build_deep "$dir" && fail "$kind nested 2000 levels built"
  no_crash "$dir" "$kind nested 2000 levels"
  grep -q 'error: nesting too deep' "$dir/log" || fail "$kind nested 2000 levels: $(grep -m5 error "$dir/log")"
done
echo "ok  option, tuple, array nested 2000 levels: velto's error, no crash"

# With a quarter of the compiler's default stack (8 MiB): where the compiler checks the crate
# without velto, the macros at the bound still end with their error.
stack=2097152
for kind in option tuple array length fnptr; do
  deep_crate "$tmp/$kind-bare" "$kind" 257 no
  if ! build_deep "$tmp/$kind-bare" RUST_MIN_STACK=$stack; then
    echo "skip $kind at 257 levels on a $stack-byte stack: the compiler alone needs more here"
    continue
  fi
  dir=$tmp/$kind-257
  touch "$dir/src/lib.rs"
  build_deep "$dir" RUST_MIN_STACK=$stack && fail "$kind nested 257 levels built"
  no_crash "$dir" "$kind nested 257 levels, $stack-byte stack"
  grep -q 'error: nesting too deep' "$dir/log" || fail "$kind, $stack-byte stack: $(grep -m5 error "$dir/log")"
done
echo "ok  257 levels with the compiler's stack at $stack bytes: velto's error, no crash"
