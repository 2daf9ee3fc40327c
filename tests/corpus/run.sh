#!/usr/bin/env bash
# The corpus check over real crates: the Rust sources that the Debian packages named in
# packages.txt install, and nothing else on the machine. Other crate packages put their sources
# beside these, under the same registry folder, and not all of those are Rust (some ship
# HTML-escaped text as `doc/*.rs`), so the files come from each package's own file list.
#
#   tests/corpus/run.sh           builds velto_corpus (in build/cpp, as the C++ unit tests do)
#                                 and checks the files; prints a "skipped" line and exits 0 when
#                                 none of the packages is installed
#   tests/corpus/run.sh --list    prints the files it would check, one a line
#
# VELTO_CORPUS_PACKAGES names another package list, VELTO_CORPUS an already built velto_corpus,
# VELTO_CORPUS_REPORT the file for the whole report (default target/corpus-report.txt).
set -euo pipefail
cd "$(dirname "$0")/../.."
packages=${VELTO_CORPUS_PACKAGES:-tests/corpus/packages.txt}

missing=()
# The regular `.rs` files that the listed packages installed, sorted; the packages that are not
# installed go to `missing`.
list_files() {
  local pkg
  while read -r pkg; do
    [ -n "$pkg" ] || continue
    if ! dpkg -L "$pkg" >"$work/$pkg.files" 2>/dev/null; then
      missing+=("$pkg")
      continue
    fi
    while IFS= read -r path; do
      if [[ $path == *.rs && -f $path ]]; then printf '%s\n' "$path"; fi
    done <"$work/$pkg.files"
  done <"$packages"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list_files >"$work/listed"
LC_ALL=C sort -u "$work/listed" >"$work/files"
if [ "${1:-}" = --list ]; then
  cat "$work/files"
  exit 0
fi
if [ ! -s "$work/files" ]; then
  echo "corpus check skipped: none of the packages in $packages is installed"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] || echo "not installed, so not checked: ${missing[*]}"

corpus=${VELTO_CORPUS:-}
if [ -z "$corpus" ]; then
  { cmake -S . -B build/cpp -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_WERROR=ON &&
    cmake --build build/cpp -j "${VELTO_TEST_JOBS:-$(nproc)}" --target velto_corpus; } >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }
  corpus=build/cpp/tests/corpus/velto_corpus
fi
# The items of macro invocations that the parser refuses are listed, not counted (such input need
# not be Rust): some hundreds of lines, kept in the report file and left out here.
report=${VELTO_CORPUS_REPORT:-target/corpus-report.txt}
mkdir -p "$(dirname "$report")"
status=0
"$corpus" --files "$work/files" >"$report" || status=$?
awk -v report="$report" '
  /^refused items inside macro invocations/ { print; print "  (listed in " report ")"; skip = 1; next }
  skip && /^  / { next }
  { skip = 0; print }
' "$report"
exit $status
