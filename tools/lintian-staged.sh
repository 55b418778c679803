#!/usr/bin/env bash
# Packs the install of a build configured for the prefix /usr into two
# throwaway Debian packages, as a distribution would split it (the runtime:
# everything but the install component Development; the development package:
# that component), runs lintian on them and fails when it reports a tag of
# the install layout: a development link in the runtime package, a program
# without a manual page, an empty folder. The packages and lintian's full
# report stay in OUT_DIR (default: a temporary folder, removed at the end);
# nothing of them is shipped.
# usage: tools/lintian-staged.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=$1
if [ -n "${2:-}" ]; then
  out=$2
  mkdir -p "$out"
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
fail() { echo "FAIL: $*"; exit 1; }
command -v lintian > /dev/null || fail "lintian is not installed"
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt" || fail "$build is not configured for the prefix /usr"

runtime=$out/vyx509
development=$out/libvyx509-dev
rm -rf "$runtime" "$development"
DESTDIR=$runtime cmake --install "$build" > "$out/install.log" 2>&1 || { cat "$out/install.log"; fail "install"; }
DESTDIR=$development cmake --install "$build" --component Development > "$out/install-dev.log" 2>&1 ||
  { cat "$out/install-dev.log"; fail "install of the component Development"; }
# The runtime package is the whole install without the development files;
# the folders only they filled go with them (deepest first).
(cd "$development" && find . ! -type d -printf '%P\n') | while IFS= read -r file; do rm -f "$runtime/$file"; done
(cd "$development" && find . -mindepth 1 -depth -type d -printf '%P\n') | while IFS= read -r folder; do
  if [ -d "$runtime/$folder" ] && [ -z "$(ls -A "$runtime/$folder")" ]; then rmdir "$runtime/$folder"; fi
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
architecture=$(dpkg --print-architecture)
pack() {  # tree, package name, Depends, one-line description
  mkdir -p "$1/DEBIAN"
  cat > "$1/DEBIAN/control" << CONTROL
Package: $2
Version: $version-1
Architecture: $architecture
Maintainer: VyX509 packaging check <packaging-check@example.org>
Depends: $3
Section: misc
Priority: optional
Description: $4
 Throwaway package of the staged install tree, made for lintian.
CONTROL
  dpkg-deb --root-owner-group -Zgzip --build "$1" "$out/$2.deb" > /dev/null
}
pack "$runtime" vyx509 "libc6, libssl3" "VyX509 PKI toolkit"
pack "$development" libvyx509-dev "vyx509 (= $version-1)" "VyX509 PKI toolkit, development files"

# With no tag failing it, lintian answers other than 0 only when it could not check.
lintian --fail-on none --tag-display-limit 0 --display-level '>=pedantic' "$out/vyx509.deb" \
  "$out/libvyx509-dev.deb" > "$out/lintian.txt" 2>&1 || { cat "$out/lintian.txt"; fail "lintian did not run"; }
wrong=$(grep -E ': (link-to-shared-library-in-wrong-package|no-manual-page|package-contains-empty-directory)( |$)' \
  "$out/lintian.txt" || true)
if [ -n "$wrong" ]; then
  echo "$wrong"
  fail "lintian reports the install layout"
fi
echo "lintian: no tag of the install layout ($(grep -c '^[EWIP]: ' "$out/lintian.txt" || true) other tags in $out/lintian.txt)"
