#!/usr/bin/env bash
# Documents a small crate that uses every macro and checks that its item pages (not its source
# pages) show none of the items generated code relies on: a user's documentation lists their
# own API and `Velto`, not velto's internals.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "documentation test failed: $*" >&2
  exit 1
}

mkdir -p "$tmp/user/src"
cat >"$tmp/user/Cargo.toml" <<TOML
[package]
name = "velto_docs_user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
velto = { path = "$root/velto" }

[workspace]
TOML
cat >"$tmp/user/src/lib.rs" <<'RUST'
//! A crate with one type of each derive.
use core::marker::PhantomData;
use velto::{velto_custom, Velto, VeltoCustom};

/// An identifier, checked by [`Ident::new`].
#[derive(VeltoCustom)]
#[repr(transparent)]
pub struct Ident(str);

/// Why a string is not an identifier.
#[derive(Debug)]
pub struct NotAnIdent;

impl Ident {
    #[velto_custom]
    const fn new_unchecked(s: &str) -> &Ident;

    /// The identifier `s`, if it is one.
    pub fn new(s: &str) -> Result<&Ident, NotAnIdent> {
        if s.is_empty() {
            return Err(NotAnIdent);
        }
        Ok(Ident::new_unchecked(s))
    }
}

/// A tagged value with a trivial field.
#[derive(VeltoCustom, Velto)]
#[repr(C)]
pub struct Tagged<T> {
    tag: PhantomData<u8>,
    /// The value.
    pub value: T,
}

/// Any string as a name.
#[derive(Velto)]
#[repr(transparent)]
pub struct Name(pub str);
RUST

CARGO_TARGET_DIR="$root/target/docs-test" cargo doc -q --offline --no-deps \
  --manifest-path "$tmp/user/Cargo.toml" || fail "cargo doc"
docs=$root/target/docs-test/doc/velto_docs_user
pages=$(find "$docs" -name '*.html' -not -path "$docs/src/*" | sort)
[ -n "$pages" ] || fail "no item pages in $docs"
# The pages exist and show what they must: a failing check below is then about the internals.
for page in struct.Ident.html struct.Tagged.html struct.Name.html; do
  [ -f "$docs/$page" ] || fail "no page $page"
done
grep -q 'fn.*new' "$docs/struct.Ident.html" || fail "the page of Ident lacks its fn new"
grep -q 'Velto.*for.*Name' "$docs/struct.Name.html" || fail "the page of Name lacks its impl of Velto"
status=0
for word in VeltoCustom VeltoCurrentCrate CurrentCrate __static_assert assert_trivial transmute \
  SameKind Wraps; do
  found=$(grep -l -- "$word" $pages || true)
  if [ -n "$found" ]; then
    echo "the documentation names \`$word\` in: $(echo "$found" | sed "s|$docs/||" | tr '\n' ' ')" >&2
    status=1
  fi
done
[ $status -eq 0 ] || fail "internals on the item pages"

# velto's own pages of the macros read as one text: the re-export's documentation, not followed by
# the proc-macro crate's sentences about "the velto crate".
CARGO_TARGET_DIR="$root/target/docs-test" cargo doc -q --offline --no-deps -p velto || fail "cargo doc -p velto"
for page in derive.Velto.html derive.VeltoCustom.html attr.velto_custom.html; do
  file=$root/target/docs-test/doc/velto/$page
  [ -f "$file" ] || fail "velto has no page $page"
  grep -q 'crate = ' "$file" || fail "$page does not mention the crate path"
  ! grep -q 'Use it through the' "$file" || fail "$page carries the proc-macro crate's own documentation"
done
echo "ok  $(echo "$pages" | wc -l) item pages, none naming velto's internals; the macros' pages of velto"
