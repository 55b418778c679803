#!/usr/bin/env bash
# Builds the libraries as a distribution packager does (configured for the
# prefix /usr, staged with DESTDIR) and uses the staged tree: the libraries
# lie in the multiarch libdir, the engine in OpenSSL's own engines folder,
# where `openssl engine -t` finds it, a C client built through the staged
# pkg-config files opens a container with the staged libraries and engine,
# and lintian finds no fault of the install layout in throwaway Debian
# packages of the staged tree (tools/lintian-staged.sh).
# usage: check_packager.sh BUILD_DIR THIS_SOURCE_DIR
set -euo pipefail
build=$1
here=$2
source=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVY_BUILD_TESTS=OFF -DVY_BUILD_BENCH=OFF -DVY_BUILD_GUI=ON \
  -DCMAKE_C_COMPILER="$(cache CMAKE_C_COMPILER)" -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" \
  -DCMAKE_C_COMPILER_LAUNCHER="$(cache CMAKE_C_COMPILER_LAUNCHER)" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(cache CMAKE_CXX_COMPILER_LAUNCHER)" > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "configure for /usr"; }
cmake --build "$work/build" -j "$(nproc)" > "$work/build.log" 2>&1 || { tail -50 "$work/build.log"; fail "build"; }
stage=$work/stage
DESTDIR=$stage cmake --install "$work/build" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

# OpenSSL's own engines folder, and the multiarch libdir of the system.
engines=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')
[ -f "$stage$engines/velmar_engine.so" ] || fail "engine not in $stage$engines: $(find "$stage" -name velmar_engine.so)"
libdir=$(dirname "$(find "$stage" -name VyX509API.pc -print -quit)")
libdir=${libdir%/pkgconfig}
[ "$libdir" = "$stage/usr/lib/$(gcc -print-multiarch)" ] || fail "libraries in $libdir"
OPENSSL_ENGINES=$stage$engines openssl engine -t velmar_engine | grep -q "\[ available \]" ||
  fail "openssl engine -t velmar_engine from $stage$engines"

# A C client through the staged pkg-config files (they name the prefix from
# their own folder), run against the staged libraries only.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Staged Tree User" -days 30 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout pass:staged-1 -out "$work/user.pfx"
# shellcheck disable=SC2046
cc -std=c99 -pedantic -Wall -Werror -o "$work/client" "$here/installed_client.c" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs VyX509API) || fail "client build"
out=$(LD_LIBRARY_PATH=$libdir LD_DEBUG=files "$work/client" "$work/user.pfx" staged-1 "$work/client.sqlite" \
  2> "$work/ld.log") || { echo "$out"; fail "client failed"; }
grep -qx "subject Staged Tree User" <<< "$out" || { echo "$out"; fail "subject not read"; }
grep -q "file=$stage$engines/velmar_engine.so" "$work/ld.log" || fail "the engine was not loaded from $stage$engines"

# The staged tree as a distribution packs it.
if ! command -v lintian > /dev/null; then
  [ "${VY_REQUIRE_ORACLES:-}" = 1 ] && fail "lintian is missing"
  echo "lintian missing: the staged tree's packages are not checked"
else
  bash "$source/tools/lintian-staged.sh" "$work/build" "$work/packages" || fail "lintian on the staged tree"
fi
echo "staged /usr tree checked"
