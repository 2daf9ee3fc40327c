#!/usr/bin/env bash
# Tests of the build script: the core built with another compiler, a compiler wrapper with
# arguments, extra flags and their precedence, the jobserver's limit, the compiler found on PATH
# without CXX, the MSVC path (clang-cl and llvm-lib standing in for cl.exe and lib.exe, found
# directly or through a fake Visual Studio installation), the hint for a missing or too old
# compiler, and (tests/build/depth.sh) the nesting bound at the script's own optimisation level.
# Builds into target/build-tests.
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

# The build script on its own with a jobserver of one token besides its own: two units, although
# NUM_JOBS asks for four, never more than two compilers at once, and the token comes back. No C++
# standard library is linked unless CXXSTDLIB names one.
script=$(ls -t "$target"/debug/build/velto_impl-*/build-script-build | head -1)
mkdir -p "$tmp/out"
mkfifo "$tmp/fifo"
exec 9<>"$tmp/fifo"
for auth in "fifo:$tmp/fifo" "9,9"; do
  fresh_record
  printf + >&9
  stdlib='' extra=()
  [ "$auth" = 9,9 ] && stdlib=c++ extra=(CXXSTDLIB=c++)
  env CARGO_MANIFEST_DIR="$root" OUT_DIR="$tmp/out" TARGET="$host" HOST="$host" NUM_JOBS=4 \
    CARGO_MAKEFLAGS="-j --jobserver-auth=$auth" CXX="$record c++" "${extra[@]}" \
    "$script" >"$tmp/stdout" 2>"$tmp/stderr" ||
    fail "jobserver $auth: $(cat "$tmp/stderr")"
  [ "$(wc -l <"$tmp/out/core-commands.txt")" -eq 2 ] || fail "expected two units: $(cat "$tmp/out/core-commands.txt")"
  max=$(sort -n "$tmp/rec/concurrency" | tail -1)
  [ "$max" -le 2 ] || fail "jobserver $auth: $max compilers at once with two tokens"
  IFS= read -r -t 5 -N 1 token <&9 || fail "jobserver $auth: the token was not given back"
  [ "$token" = + ] || fail "jobserver $auth: a different token came back: $token"
  ! IFS= read -r -t 0.3 -N 1 token <&9 || fail "jobserver $auth: more tokens came back than were taken"
  if [ -n "$stdlib" ]; then
    grep -q "^cargo:rustc-link-lib=dylib=$stdlib\$" "$tmp/stdout" || fail "$stdlib not linked"
  else
    ! grep -q "dylib=" "$tmp/stdout" || fail "a C++ standard library is linked by default"
  fi
  echo "ok  jobserver $auth: at most $max compilers at once; links ${stdlib:-no C++ library}"
done
# No slot free (a busy build): one unit, in the script's own slot, and the jobserver left as it
# was. Without a jobserver, NUM_JOBS units.
fresh_record
env CARGO_MANIFEST_DIR="$root" OUT_DIR="$tmp/out" TARGET="$host" HOST="$host" NUM_JOBS=4 \
  CARGO_MAKEFLAGS="-j --jobserver-auth=fifo:$tmp/fifo" CXX="$record c++" "$script" >"$tmp/stdout" 2>"$tmp/stderr" ||
  fail "jobserver with no token free: $(cat "$tmp/stderr")"
[ "$(wc -l <"$tmp/out/core-commands.txt")" -eq 1 ] || fail "no token free: not one unit: $(cat "$tmp/out/core-commands.txt")"
[ "$(grep -c -- '-c .*velto_core_' "$tmp/rec/args")" -eq 1 ] || fail "no token free: not one compile"
[ -s "$tmp/out/libvelto_core.a" ] || fail "no token free: no archive"
! IFS= read -r -t 0.3 -N 1 token <&9 || fail "no token free: a token appeared"
fresh_record
env CARGO_MANIFEST_DIR="$root" OUT_DIR="$tmp/out" TARGET="$host" HOST="$host" NUM_JOBS=3 CARGO_MAKEFLAGS= \
  CXX="$record c++" "$script" >"$tmp/stdout" 2>"$tmp/stderr" || fail "no jobserver: $(cat "$tmp/stderr")"
[ "$(wc -l <"$tmp/out/core-commands.txt")" -eq 3 ] || fail "no jobserver: not NUM_JOBS units"
[ "$(sort -n "$tmp/rec/concurrency" | tail -1)" -le 3 ] || fail "no jobserver: more than NUM_JOBS compilers"
echo "ok  no slot free: one unit; no jobserver: NUM_JOBS units"
exec 9>&-
# One line for the core's folder, so that a failed build shows its explanation within a screen.
[ "$(grep -c '^cargo:rerun-if-changed=' "$tmp/stdout")" -eq 1 ] && grep -q '^cargo:rerun-if-changed=.*/src$' "$tmp/stdout" ||
  fail "not the core's folder alone watched: $(grep rerun-if-changed= "$tmp/stdout")"
[ "$(wc -l <"$tmp/stdout")" -le 30 ] || fail "the build script says more than a screen: $(wc -l <"$tmp/stdout") lines"
echo "ok  rerun-if-changed: the core's folder; $(wc -l <"$tmp/stdout") lines of output"

# No compiler, and a compiler without C++20: one paragraph naming what is needed.
CXX=velto-no-such-compiler build && fail "built without a compiler"
grep -q 'C++20 compiler: GCC (g++) 10 or newer, or Clang (clang++) 13 or newer' "$tmp/stderr" &&
  grep -q 'velto-no-such-compiler` was not found' "$tmp/stderr" && grep -q 'CXX=g++-12 cargo build' "$tmp/stderr" ||
  fail "no hint for a missing compiler: $(cat "$tmp/stderr")"
# A compiler older than C++20 (one that, as g++ 9 does, refuses -std=c++20) fails the core, and
# then the probe, which explains it with what the compiler said, also on standard output and in
# another encoding than UTF-8 (as cl.exe writes in the console's code page).
cat >"$tmp/old-cxx" <<'EOF'
#!/bin/sh
for a in "$@"; do
  if [ "$a" = -std=c++20 ]; then
    echo "error: unrecognized command-line option -std=c++20" >&2
    printf 'Hinweis: \374ber C++20\n'
    exit 1
  fi
done
exec c++ "$@"
EOF
chmod +x "$tmp/old-cxx"
CXX="$tmp/old-cxx" build && fail "built with a compiler older than C++20"
grep -q 'old-cxx` fails to compile a short C++20 test' "$tmp/stderr" && grep -q 'unrecognized command-line option' "$tmp/stderr" &&
  grep -q "Hinweis: $(printf '\357\277\275')ber C++20\$" "$tmp/stderr" ||
  fail "no hint for a compiler older than C++20: $(cat "$tmp/stderr")"
# A compiler that passes the probe but not the core (here a macro breaks the core's namespace)
# gets the compiler's own errors, not the hint.
CXXFLAGS="-Dvelto=1" build && fail "built with a broken namespace"
grep -q 'compiling .*velto_core_0.cpp failed' "$tmp/stderr" && ! grep -q 'short C++20 test' "$tmp/stderr" ||
  fail "a core error is not shown as it is: $(head -c 2000 "$tmp/stderr")"
echo "ok  missing compiler, no C++20, an error in the core itself"

# The core's archive, as the build script made it for this host, needs nothing of a C++ runtime.
if command -v llvm-nm >/dev/null; then
  bash tests/build/cross.sh symbols "$(out_dir)/libvelto_core.a" || fail "the host's archive uses a C++ runtime"
  echo "ok  the host's archive references only C library functions"
else
  echo "skip symbol check of the host's archive (no llvm-nm here)"
fi

# Runs the built script alone for TARGET (also HOST), with the environment given after it.
run_script() { # TARGET VAR=VALUE...
  local triple=$1
  shift
  rm -rf "$tmp/out"
  mkdir -p "$tmp/out"
  env -u CXX -u AR -u CXXFLAGS -u CXXSTDLIB -u CARGO_MAKEFLAGS CARGO_MANIFEST_DIR="$root" OUT_DIR="$tmp/out" \
    TARGET="$triple" HOST="$triple" NUM_JOBS=2 "$@" "$script" >"$tmp/stdout" 2>"$tmp/stderr"
}

# Without CXX the first of c++, g++, clang++ on PATH: each case is a PATH holding only the named
# compilers (wrappers that record their name), and ar.
real_path=$PATH
for case in "c++ g++ clang++:c++" "g++ clang++:g++" "clang++:clang++"; do
  have=${case%%:*} want=${case##*:}
  bin=$tmp/bin-$want
  mkdir -p "$bin"
  for name in $have ar; do
    printf '#!/bin/sh\necho %s >>"%s/used"\nPATH="%s" exec %s "$@"\n' "$name" "$bin" "$real_path" "$name" >"$bin/$name"
    chmod +x "$bin/$name"
  done
  run_script "$host" PATH="$bin" || fail "PATH with $have: $(cat "$tmp/stderr")"
  head -1 "$tmp/out/core-commands.txt" | grep -q "^$want -std=c++20 " || fail "PATH with $have: not $want: $(head -1 "$tmp/out/core-commands.txt")"
  [ "$(grep -vc '^ar$' "$bin/used")" -eq 2 ] && ! grep -v '^ar$' "$bin/used" | grep -vqx "$want" ||
    fail "PATH with $have: compilers run: $(sort "$bin/used" | uniq -c)"
  echo "ok  PATH with only $have: $want compiles both units"
done
mkdir -p "$tmp/empty-bin"
run_script "$host" PATH="$tmp/empty-bin" && fail "built with no compiler on PATH"
grep -q 'None was found: tried `c++`, `g++`, `clang++` on PATH' "$tmp/stderr" || fail "no list of what was tried: $(cat "$tmp/stderr")"
echo "ok  no compiler on PATH: the hint lists c++, g++, clang++"

# The MSVC path with clang-cl and llvm-lib: MSVC-style flags, a .lib of the entry functions, no
# C++ library linked; /MT for a crt-static target.
clang_cl=$(command -v clang-cl || command -v clang-cl-14 || ls /usr/lib/llvm-*/bin/clang-cl 2>/dev/null | sort -V | tail -1 || true)
llvm_lib=$(command -v llvm-lib || command -v llvm-lib-14 || true)
if [ -n "$clang_cl" ] && [ -n "$llvm_lib" ] && command -v llvm-nm >/dev/null; then
  msvc=x86_64-pc-windows-msvc
  for features in "fxsr,sse,sse2:/MD" "crt-static,fxsr,sse,sse2:/MT"; do
    crt=${features##*:}
    run_script $msvc CXX="$clang_cl" AR="$llvm_lib" CARGO_CFG_TARGET_FEATURE="${features%%:*}" ||
      fail "MSVC $crt: $(cat "$tmp/stderr")"
    for unit in 0 1; do
      line=$(sed -n "$((unit + 1))p" "$tmp/out/core-commands.txt")
      expected="$clang_cl /nologo /std:c++20 /Od /GR- /utf-8 /W0 $crt --target=$msvc /I$root/src /c $tmp/out/velto_core_$unit.cpp /Fo$tmp/out/velto_core_$unit.obj"
      [ "$line" = "$expected" ] || fail "MSVC $crt: unexpected command: $line"
    done
    [ -s "$tmp/out/velto_core.lib" ] || fail "MSVC $crt: no velto_core.lib"
    # grep reads all of the listing: with -q it may stop early and fail llvm-nm on a closed pipe.
    llvm-nm --defined-only "$tmp/out/velto_core.lib" | grep ' T velto_velto_custom$' >/dev/null ||
      fail "MSVC $crt: entry functions missing"
    grep -q '^cargo:rustc-link-lib=static=velto_core$' "$tmp/stdout" && ! grep -q 'dylib=' "$tmp/stdout" ||
      fail "MSVC $crt: link lines: $(grep rustc-link "$tmp/stdout")"
  done
  bash tests/build/cross.sh symbols "$tmp/out/velto_core.lib" || fail "the MSVC archive uses a C++ runtime"
  echo "ok  MSVC with clang-cl and llvm-lib: /MD, /MT for crt-static, velto_core.lib, no C++ runtime"

  # No CXX and no cl.exe on PATH: the newest tools of a fake installation that vswhere.exe lists.
  # One installation holds 14.29 and a 14.40 without cl.exe for this host, the other 14.38.
  pf=$tmp/pf
  vs="$pf/Microsoft Visual Studio"
  mkdir -p "$vs/Installer"
  printf '#!/bin/sh\necho "$*" >"%s/vswhere-args"\nprintf "%%s\\r\\n" "%s/2019/BuildTools" "%s/2022/Community"\n' \
    "$tmp" "$vs" "$vs" >"$vs/Installer/vswhere.exe"
  chmod +x "$vs/Installer/vswhere.exe"
  for tools in 2019/BuildTools/VC/Tools/MSVC/14.29.30133/bin/Hostx64/x64 2022/Community/VC/Tools/MSVC/14.38.33130/bin/Hostx64/x64 \
    2019/BuildTools/VC/Tools/MSVC/14.40.33807/bin/Hostx86/x86; do
    mkdir -p "$vs/$tools"
    printf '#!/bin/sh\necho "$0" >>"%s/vs-used"\nexec "%s" "$@"\n' "$tmp" "$clang_cl" >"$vs/$tools/cl.exe"
    printf '#!/bin/sh\necho "$0" >>"%s/vs-used"\nexec "%s" "$@"\n' "$tmp" "$llvm_lib" >"$vs/$tools/lib.exe"
    chmod +x "$vs/$tools/cl.exe" "$vs/$tools/lib.exe"
  done
  newest="$vs/2022/Community/VC/Tools/MSVC/14.38.33130/bin/Hostx64/x64"
  # Only a Windows host has vswhere.exe, so this host's script never asks it: an MSVC target with
  # no compiler on PATH fails, and the hint names only what was tried.
  run_script $msvc PATH="$tmp/empty-bin" "ProgramFiles(x86)=$pf" && fail "MSVC built with no compiler on PATH"
  [ ! -e "$tmp/vswhere-args" ] || fail "vswhere.exe was run on a host that has none"
  grep -q 'None was found: tried `cl.exe` on PATH\. ' "$tmp/stderr" ||
    fail "MSVC on this host: hint: $(cat "$tmp/stderr")"
  echo "ok  MSVC on a host without vswhere.exe: not asked; the hint names cl.exe on PATH"
  # The lookup itself: the script as a Windows host compiles it, the lookup's module switched on.
  host_script=$script
  script=$tmp/build-vswhere
  cp -r build_script "$tmp/build_vswhere"
  sed -e '/^#\[cfg(windows)\]$/{N;s/^#\[cfg(windows)\]\npub mod vswhere/#[cfg(all())]\npub mod vswhere/;}' \
    -e '/^#\[cfg(not(windows))\]$/{N;s/^#\[cfg(not(windows))\]\npub mod vswhere/#[cfg(any())]\npub mod vswhere/;}' \
    build_script/msvc.rs >"$tmp/build_vswhere/msvc.rs"
  grep -q '^#\[cfg(all())\]$' "$tmp/build_vswhere/msvc.rs" && ! grep -q '^#\[cfg(not(windows))\]$' "$tmp/build_vswhere/msvc.rs" ||
    fail "the vswhere module was not switched on"
  rustc --edition 2021 --crate-type bin -o "$script" "$tmp/build_vswhere/build.rs" 2>"$tmp/stderr" ||
    fail "the script with the vswhere lookup does not build: $(cat "$tmp/stderr")"
  rm -f "$tmp/vs-used"
  run_script $msvc PATH="$real_path" "ProgramFiles(x86)=$pf" || fail "vswhere: $(cat "$tmp/stderr")"
  grep -q -- '-products \* -property installationPath' "$tmp/vswhere-args" || fail "vswhere asked: $(cat "$tmp/vswhere-args")"
  [ "$(sort -u "$tmp/vs-used")" = "$(printf '%s\n' "$newest/cl.exe" "$newest/lib.exe")" ] ||
    fail "vswhere: not the newest tools: $(sort "$tmp/vs-used" | uniq -c)"
  head -1 "$tmp/out/core-commands.txt" | grep -q "^'$newest/cl.exe' /nologo /std:c++20 " ||
    fail "vswhere: command: $(head -1 "$tmp/out/core-commands.txt")"
  [ -s "$tmp/out/velto_core.lib" ] || fail "vswhere: no velto_core.lib"
  echo "ok  vswhere.exe: the newest of three tool sets over two installations, with its lib.exe"
  run_script $msvc PATH="$tmp/empty-bin" "ProgramFiles(x86)=$tmp/nowhere" && fail "MSVC built with no compiler"
  grep -q 'tried `cl.exe` on PATH, then the Visual C++ tools that vswhere.exe lists' "$tmp/stderr" ||
    fail "MSVC: no list of what was tried: $(cat "$tmp/stderr")"
  echo "ok  MSVC with no compiler: the hint names cl.exe and vswhere.exe"
  script=$host_script
else
  echo "skip MSVC path and vswhere lookup (needs clang-cl, llvm-lib and llvm-nm)"
fi

# The windows-gnu target takes the GNU path: libvelto_core.a, no -fPIC.
run_script x86_64-pc-windows-gnu CXX="$record c++" VELTO_RECORD="$tmp/rec" || fail "windows-gnu: $(cat "$tmp/stderr")"
[ -s "$tmp/out/libvelto_core.a" ] && ! grep -q -- -fPIC "$tmp/out/core-commands.txt" &&
  grep -q -- '-std=c++20 -O0 -fvisibility=hidden' "$tmp/out/core-commands.txt" ||
  fail "windows-gnu: $(ls "$tmp/out"; cat "$tmp/out/core-commands.txt")"
echo "ok  windows-gnu: GNU flags without -fPIC, libvelto_core.a"

# The Windows jobserver client and the vswhere lookup type-check (on this machine they are compiled
# out): the script with the Windows modules in place of the others, checked for errors only.
mkdir -p "$tmp/build_windows"
for file in build_script/*.rs; do
  sed -e 's/^#\[cfg(unix)\]$/#[cfg(any())]/' -e 's/^#\[cfg(windows)\]$/#[cfg(all())]/' \
    -e 's/^#\[cfg(not(windows))\]$/#[cfg(any())]/' -e 's/^#\[cfg(not(any(unix, windows)))\]$/#[cfg(any())]/' \
    "$file" >"$tmp/build_windows/${file#build_script/}"
done
rustc --edition 2021 --crate-type bin --emit=metadata -o "$tmp/build_windows.rmeta" "$tmp/build_windows/build.rs" 2>"$tmp/stderr" ||
  fail "the Windows modules do not type-check: $(cat "$tmp/stderr")"
echo "ok  the Windows jobserver client and vswhere lookup type-check"

# The core at its nesting bound, built as the build script builds it, through real compiles.
bash tests/build/depth.sh || fail "the nesting bound (tests/build/depth.sh)"
