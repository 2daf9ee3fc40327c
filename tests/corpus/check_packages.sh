#!/usr/bin/env bash
# run.sh checks the files of the listed packages and nothing beside them. A fake `dpkg` answers
# for a fake registry holding a listed crate, an unrelated crate whose `doc/*.rs` is HTML-escaped
# text (as some Debian crate packages ship it), and a listed package that is not installed.
#
#   check_packages.sh VELTO_CORPUS
set -euo pipefail
corpus=$(realpath "$1")
run=$(realpath "$(dirname "$0")/run.sh")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "check_packages: $*" >&2
  exit 1
}

reg=$tmp/registry
mkdir -p "$reg/listed-1.0/src/nested" "$reg/other-2.0/doc" "$tmp/bin" "$tmp/db"
printf 'pub struct Listed<T: Copy> { pub value: T }\npub fn get<T: Copy>(l: &Listed<T>) -> T { l.value }\n' \
  >"$reg/listed-1.0/src/lib.rs"
printf 'enum Nested { A(u8), B { b: &'"'"'static str } }\nflags! { struct F: u32 { const A = 1; } }\n' \
  >"$reg/listed-1.0/src/nested/mod.rs"
printf 'not Rust, and not a .rs file\n' >"$reg/listed-1.0/README.md"
printf 'pub struct Other&lt;T&gt; { value: &amp;T }\n' >"$reg/other-2.0/doc/escaped.rs"
# What the package database knows: directories, files, and a listed file that has gone.
printf '%s\n' / "$reg" "$reg/listed-1.0" "$reg/listed-1.0/src" "$reg/listed-1.0/src/lib.rs" \
  "$reg/listed-1.0/src/nested" "$reg/listed-1.0/src/nested/mod.rs" "$reg/listed-1.0/README.md" \
  "$reg/listed-1.0/src/removed.rs" >"$tmp/db/librust-listed-dev"
printf '%s\n' / "$reg" "$reg/other-2.0" "$reg/other-2.0/doc" "$reg/other-2.0/doc/escaped.rs" >"$tmp/db/librust-other-dev"
cat >"$tmp/bin/dpkg" <<FAKE
#!/usr/bin/env bash
[ "\$1" = -L ] && [ -f "$tmp/db/\$2" ] && exec cat "$tmp/db/\$2"
echo "dpkg-query: package '\$2' is not installed" >&2
exit 1
FAKE
chmod +x "$tmp/bin/dpkg"
printf 'librust-listed-dev\n\nlibrust-absent-dev\n' >"$tmp/packages.txt"
export PATH="$tmp/bin:$PATH" VELTO_CORPUS="$corpus" VELTO_CORPUS_PACKAGES="$tmp/packages.txt" \
  VELTO_CORPUS_REPORT="$tmp/report.txt"

# Only the listed package's existing `.rs` files, sorted.
listed=$(bash "$run" --list)
want=$(printf '%s\n' "$reg/listed-1.0/src/lib.rs" "$reg/listed-1.0/src/nested/mod.rs")
[ "$listed" = "$want" ] || fail "run.sh --list printed:"$'\n'"$listed"$'\n'"instead of:"$'\n'"$want"

# The escaped crate fails the check when it is read (so the fixture can show anything at all) ...
if whole=$("$corpus" "$reg"); then fail "the escaped crate passed the check:"$'\n'"$whole"; fi
grep -q "other-2.0/doc/escaped.rs:1:" <<<"$whole" || fail "no failure in the escaped crate:"$'\n'"$whole"

# ... and changes nothing in run.sh's report: with it and without it, the same passing report.
with=$(bash "$run") || fail "run.sh failed beside the escaped crate:"$'\n'"$with"
rm -r "$reg/other-2.0"
without=$(bash "$run") || fail "run.sh failed:"$'\n'"$without"
[ "$with" = "$without" ] || fail "the report changed with the unrelated crate beside:"$'\n'"$with"$'\n'"---"$'\n'"$without"
# The refused item of a macro invocation is counted in the summary and listed in the report only.
summary="not installed, so not checked: librust-absent-dev
refused items inside macro invocations, not counted (1 of 1):
  (listed in $tmp/report.txt)
2 files (0 refused by the lexer), 3 field types, 0 items in macro_rules! bodies skipped, 1 items in macro invocations (1 refused)
2 items, 0 failed
1 functions as cast-function declarations, 0 failed"
[ "$with" = "$summary" ] || fail "run.sh reported:"$'\n'"$with"$'\n'"instead of:"$'\n'"$summary"
grep -q "^  $reg/listed-1.0/src/nested/mod.rs:2:" "$tmp/report.txt" ||
  fail "the report file does not list the refused item:"$'\n'"$(cat "$tmp/report.txt")"

# None of the packages installed: a visible skip, and success.
printf 'librust-absent-dev\n' >"$tmp/packages.txt"
skipped=$(bash "$run") || fail "run.sh failed with no package installed:"$'\n'"$skipped"
[ "$skipped" = "corpus check skipped: none of the packages in $tmp/packages.txt is installed" ] ||
  fail "run.sh printed, with no package installed:"$'\n'"$skipped"
echo "check_packages: ok"
