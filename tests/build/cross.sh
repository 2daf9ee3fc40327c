#!/usr/bin/env bash
# The core as other platforms build it, checked on this machine:
#
#   cross.sh targets   every unit compiled for each target below with no system include path
#                      (clang-cl for Windows, clang++ --target= for the others), archived, and the
#                      archive's undefined symbols checked: C library calls only, nothing of a C++
#                      runtime. A fixture that does use the runtime must be caught by the same check.
#   cross.sh warnings  every unit with each host compiler at hand, -Wall -Wextra -Werror, at the
#                      build script's -O0 and at -O2 with the checked invariants.
#   cross.sh symbols ARCHIVE [PREFIX]
#                      the symbol check alone, on an archive built elsewhere.
#   cross.sh missing   names the tools that are not installed (the parts that need them are skipped).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${VELTO_TEST_JOBS:-$(nproc)}

# The first of NAMES on PATH, else the newest in an LLVM tree of Debian's (/usr/lib/llvm-N/bin).
find_tool() {
  local name found
  for name in "$@"; do command -v "$name" && return; done
  for name in "$@"; do
    found=$(ls -d /usr/lib/llvm-*/bin/"$name" 2>/dev/null | sort -V | tail -n 1)
    [ -n "$found" ] && echo "$found" && return
  done
  return 1
}
clangxx=$(find_tool clang++ clang++-14 || true)
clang_cl=$(find_tool clang-cl clang-cl-14 || true)
llvm_nm=$(find_tool llvm-nm llvm-nm-14 || true)
llvm_ar=$(find_tool llvm-ar llvm-ar-14 || true)
llvm_lib=$(find_tool llvm-lib llvm-lib-14 || true)
# The host compilers of the warning check, each once.
host_compilers() {
  local cc seen=" "
  for cc in g++ g++-12 clang++ clang++-14 clang++-19; do
    command -v "$cc" >/dev/null || continue
    real=$(readlink -f "$(command -v "$cc")")
    case "$seen" in *" $real "*) continue ;; esac
    seen="$seen$real "
    echo "$cc"
  done
}

units=(src/*.cpp src/*/*.cpp)
[ -e "${units[0]}" ] || units=("${units[@]:1}")

# Runs the commands of a file, one per line, $jobs at a time; prints the output of those that fail.
run_parallel() {
  local list=$1
  xargs -d '\n' -P "$jobs" -I '{}' sh -c 'e=$(mktemp); {} >/dev/null 2>"$e" || { cat "$e"; echo "FAILED: {}"; }; rm -f "$e"' \
    <"$list" | tee "$list.out"
  ! grep -q '^FAILED: ' "$list.out"
}

# Undefined symbols of ARCHIVE that it does not define itself and that are not C library calls;
# PREFIX is the target's symbol prefix (`_` on Apple targets). Besides the functions the core
# declares, the compilers call a few of their own: `bcmp`, and `bzero` for a zeroing `memset` on
# Apple's arm64 targets without optimisation, both in those C libraries.
foreign_symbols() {
  local archive=$1 prefix=$2
  local allowed='^(malloc|calloc|realloc|free|memcpy|memmove|memset|memcmp|bcmp|bzero|strlen|__stack_chk_fail|__stack_chk_guard|__security_check_cookie|__security_cookie|__GSHandlerCheck|__chkstk|__chkstk_darwin|_fltused|__udivdi3|__divdi3|__umoddi3|__moddi3|__udivmoddi4|__divmoddi4|_aulldiv|_alldiv|_aullrem|_allrem|__aeabi_[a-z0-9_]*|_GLOBAL_OFFSET_TABLE_|__x86\.get_pc_thunk\.[a-z]*)$'
  comm -23 <("$llvm_nm" -u -j "$archive" 2>/dev/null | grep -v ':$' | sed '/^$/d' | sort -u) \
    <("$llvm_nm" --defined-only -j "$archive" 2>/dev/null | grep -v ':$' | sed '/^$/d' | sort -u) |
    while read -r sym; do
      [[ "${sym#"$prefix"}" =~ $allowed ]] || echo "$sym"
    done
}

targets_check() {
  local tmp status=0 t name flags objects
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  # No system header anywhere in the core: the compiles below would stop at one, this says where.
  if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' src; then
    echo "the core includes a system header (above): declare what it needs in src/base/"
    status=1
  fi
  [ -n "$llvm_nm" ] || { echo "llvm-nm is not installed: no target checked"; return 1; }
  local gnu_flags="-std=c++20 -O0 -fno-exceptions -fno-rtti -fvisibility=hidden -nostdinc -nostdinc++ -Wall -Wextra -Werror -I src"
  local cl_flags="/nologo /std:c++20 /Od /GR- /utf-8 -nostdinc /W4 /WX /I src"
  local checked=()
  : >"$tmp/commands"
  for t in x86_64-pc-windows-msvc:/MD aarch64-pc-windows-msvc:/MT x86_64-apple-darwin aarch64-apple-darwin \
    i686-unknown-linux-gnu aarch64-unknown-linux-gnu "riscv64-unknown-linux-gnu -march=rv64gc"; do
    name=${t%% *}
    name=${name%%:*}
    mkdir -p "$tmp/$name"
    for unit in "${units[@]}"; do
      obj=$tmp/$name/$(echo "${unit#src/}" | tr / _)
      case $name in
        *-windows-msvc)
          [ -n "$clang_cl" ] && [ -n "$llvm_lib" ] || continue
          echo "$clang_cl --target=$name $cl_flags ${t##*:} /c $unit /Fo${obj%.cpp}.obj" >>"$tmp/commands"
          ;;
        *)
          [ -n "$clangxx" ] && [ -n "$llvm_ar" ] || continue
          echo "$clangxx --target=${t} $gnu_flags -fPIC -c $unit -o ${obj%.cpp}.o" >>"$tmp/commands"
          ;;
      esac
    done
  done
  run_parallel "$tmp/commands" || status=1
  for dir in "$tmp"/*/; do
    name=$(basename "$dir")
    objects=("$dir"*.o*)
    [ -e "${objects[0]}" ] || continue
    case $name in
      *-windows-msvc) "$llvm_lib" /nologo /out:"$tmp/$name.lib" "${objects[@]}" && archive=$tmp/$name.lib ;;
      *) "$llvm_ar" crs "$tmp/$name.a" "${objects[@]}" && archive=$tmp/$name.a ;;
    esac
    prefix=
    [[ $name == *-apple-* ]] && prefix=_
    foreign=$(foreign_symbols "$archive" "$prefix")
    if [ -n "$foreign" ]; then
      echo "$name: the core references symbols outside the C library:"
      echo "$foreign" | sed 's/^/  /'
      status=1
    fi
    defined=$("$llvm_nm" --defined-only -j "$archive" | grep -c 'velto_derive_velto$' || true)
    [ "$defined" -ge 1 ] || { echo "$name: the archive does not define the entry functions"; status=1; }
    echo "ok  $name: ${#objects[@]} units, undefined: $(comm -23 <("$llvm_nm" -u -j "$archive" | grep -v ':$' | sed '/^$/d' | sort -u) <("$llvm_nm" --defined-only -j "$archive" | grep -v ':$' | sort -u) | tr '\n' ' ')"
    checked+=("$name")
  done
  [ ${#checked[@]} -gt 0 ] || { echo "no target could be built (clang++ and clang-cl missing)"; return 1; }
  # The check itself: a unit that uses operator new and a guarded static must be caught.
  if [ -n "$clangxx" ] && [ -n "$llvm_ar" ]; then
    "$clangxx" -std=c++20 -O1 -fno-exceptions -fno-rtti -c tests/build/fixtures/uses-runtime.cpp -o "$tmp/fixture.o"
    "$llvm_ar" crs "$tmp/fixture.a" "$tmp/fixture.o"
    foreign=$(foreign_symbols "$tmp/fixture.a" "")
    if ! grep -q '^_Znwm$\|^_Znwj$' <<<"$foreign" || ! grep -q '__cxa_guard_acquire' <<<"$foreign"; then
      echo "the symbol check missed the C++ runtime in the fixture; it found: $foreign"
      status=1
    else
      echo "ok  the symbol check catches the fixture's $(echo $foreign | tr '\n' ' ')"
    fi
  fi
  return $status
}

warnings_check() {
  local tmp status=0 cc compilers
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mapfile -t compilers < <(host_compilers)
  [ ${#compilers[@]} -gt 0 ] || { echo "no host C++ compiler"; return 1; }
  : >"$tmp/commands"
  for cc in "${compilers[@]}"; do
    for unit in "${units[@]}"; do
      for level in "-O0" "-Og" "-O2 -DVELTO_CHECKED"; do
        echo "$cc -std=c++20 $level -fno-exceptions -fno-rtti -nostdinc -nostdinc++ -Wall -Wextra -Werror -I src -c $unit -o /dev/null" >>"$tmp/commands"
      done
    done
  done
  run_parallel "$tmp/commands" || status=1
  for cc in "${compilers[@]}"; do echo "checked: $("$cc" --version | head -n 1)"; done
  return $status
}

missing() {
  local list=()
  [ -n "$clangxx" ] || list+=(clang++)
  [ -n "$clang_cl" ] || list+=(clang-cl)
  [ -n "$llvm_nm" ] || list+=(llvm-nm)
  [ -n "$llvm_ar" ] || list+=(llvm-ar)
  [ -n "$llvm_lib" ] || list+=(llvm-lib)
  for cc in g++ clang++-19; do command -v "$cc" >/dev/null || list+=("$cc"); done
  echo "${list[*]}"
}

case ${1:-} in
  targets) targets_check ;;
  warnings) warnings_check ;;
  missing) missing ;;
  symbols)
    foreign=$(foreign_symbols "$2" "${3:-}")
    [ -z "$foreign" ] || { echo "$2 references symbols outside the C library:" $foreign; exit 1; }
    ;;
  *) echo "usage: $0 targets|warnings|missing" >&2; exit 2 ;;
esac
