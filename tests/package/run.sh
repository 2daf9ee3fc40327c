#!/usr/bin/env bash
# Packages the four crates from a fresh clone of the committed tree, offline, with cargo's own
# verification build of each package, and checks what the packages hold.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "package test failed: $*" >&2
  exit 1
}

git clone -q "$root" "$tmp/clone"
# cargo unpacks the packages it verifies against into its home, by the path of the temporary
# registry it makes of them, which is the same on every run, and never unpacks a version again: a
# home of the run's own keeps an earlier tree's sources from standing in for this one's.
export CARGO_HOME="$tmp/cargo"
cd "$tmp/clone"
# One invocation for all: `velto` is verified against the `velto_impl` and `velto_runtime`
# packages just made, and `velto_impl` against `velto_bridge`'s, as none is on any registry that an
# offline build could reach.
cargo package -q --offline -p velto_bridge -p velto_impl -p velto_runtime -p velto --target-dir "$root/target/package-test" ||
  fail "cargo package"

cargo package -q --offline --list -p velto_impl --target-dir "$root/target/package-test" >"$tmp/impl.txt"
cargo package -q --offline --list -p velto --target-dir "$root/target/package-test" >"$tmp/velto.txt"
cargo package -q --offline --list -p velto_bridge --target-dir "$root/target/package-test" >"$tmp/bridge.txt"
cargo package -q --offline --list -p velto_runtime --target-dir "$root/target/package-test" >"$tmp/runtime.txt"
for file in $(git ls-files 'src/*.cpp' 'src/*.h' 'build_script/*.rs') bridge/macros.rs LICENSE-MIT LICENSE-APACHE \
  velto/README.md CHANGELOG.md; do
  grep -qx "$file" "$tmp/impl.txt" || fail "velto_impl's package lacks $file"
done
! grep -q '^tests/\|^bench/\|^scripts/' "$tmp/impl.txt" || fail "velto_impl's package holds test or bench files"
for file in src/lib.rs LICENSE-MIT LICENSE-APACHE README.md CHANGELOG.md; do
  grep -qx "$file" "$tmp/velto.txt" || fail "velto's package lacks $file"
done
for file in src/lib.rs src/__private.rs src/__private/owned.rs LICENSE-MIT LICENSE-APACHE README.md CHANGELOG.md; do
  grep -qx "$file" "$tmp/runtime.txt" || fail "velto_runtime's package lacks $file"
done
for file in lib.rs LICENSE-MIT LICENSE-APACHE README.md; do
  grep -qx "$file" "$tmp/bridge.txt" || fail "velto_bridge's package lacks $file"
done
! grep -q 'bridge/convert' "$tmp/impl.txt" || fail "velto_impl's package holds the bridge crate's files"

# Both ship the users' README, not the contributors' one: no scripts of the repository, a
# path-dependency line naming the runtime crate's folder.
for readme in "$root/target/package-test/package/velto_impl-0.1.0/velto/README.md" \
  "$root/target/package-test/package/velto-0.1.0/README.md"; do
  [ -f "$readme" ] || fail "no README at $readme"
  ! grep -q 'scripts/\|bench/' "$readme" || fail "$readme is the contributors' README"
  grep -q 'path = "<clone>/velto"' "$readme" || fail "$readme lacks the path-dependency line"
done

for crate in velto_bridge velto_impl velto_runtime velto; do
  manifest=$root/target/package-test/package/$crate-0.1.0/Cargo.toml
  for key in description license repository readme keywords categories rust-version; do
    grep -q "^$key = " "$manifest" || fail "$crate's package has no $key"
  done
done
for dep in velto_impl velto_runtime; do
  grep -A2 "^\\[dependencies.$dep\\]" "$root/target/package-test/package/velto-0.1.0/Cargo.toml" |
    grep -q '^version = "=0.1.0"' || fail "velto's dependency on $dep has no exact version"
done
# The runtime's documentation examples use `velto`, a dependency for its tests only: a published
# manifest without it, since the two would otherwise name each other.
! grep -q 'velto\]' "$root/target/package-test/package/velto_runtime-0.1.0/Cargo.toml" ||
  fail "velto_runtime's package depends on velto"
grep -A2 '^\[dependencies.velto_bridge\]' "$root/target/package-test/package/velto_impl-0.1.0/Cargo.toml" |
  grep -q '^version = "=0.1.0"' || fail "velto_impl's dependency on velto_bridge has no exact version"
# The bridge and the runtime items compile beside velto_impl's build script only while neither
# depends on anything of velto's: a dependency on velto_impl would put them after the C++ core.
for crate in velto_bridge velto_runtime; do
  deps=$(cargo tree -q --offline -p "$crate" -e normal --prefix none | tail -n +2)
  [ -z "$deps" ] || fail "$crate depends on $(echo "$deps" | tr '\n' ' ')"
done
echo "ok  velto_bridge ($(wc -l <"$tmp/bridge.txt") files), velto_impl ($(wc -l <"$tmp/impl.txt") files), velto_runtime ($(wc -l <"$tmp/runtime.txt") files) and velto ($(wc -l <"$tmp/velto.txt") files) packaged and verified"
