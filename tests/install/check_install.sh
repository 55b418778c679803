#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and uses the installed tree
# as an outside developer and user would:
# - every installed C header compiles alone as C (and as C++);
# - a C program builds against it through pkg-config, and again through a
#   CMake project's find_package(VyX509), and each opens a container made by
#   openssl, reads its certificate's subject and turns a result code into text,
#   loading the libraries and the engine of the installed tree only;
# - OpenSSL finds the engine in the installed engines folder;
# - the installed program, started by a fresh user on an X server with the
#   container on its command line, takes the password at its own prompt and
#   shows the container, copies the data it ships into the user's folder and
#   reports no warning on the terminal or in its log.
# usage: check_install.sh BUILD_DIR THIS_SOURCE_DIR
set -euo pipefail
build=$1
here=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
pc=$(find "$prefix" -name VyX509API.pc -print -quit)
[ -n "$pc" ] || fail "no VyX509API.pc installed"
libdir=$(dirname "$(dirname "$pc")")
engine=$(find "$prefix" -name velmar_engine.so -print -quit)
[ "$(dirname "$engine")" = "$libdir/engines-3" ] || fail "engine installed at '$engine', not in $libdir/engines-3"
for lib in VyX509Core VyX509API rtl p11Depot; do
  soname=$(objdump -p "$libdir/lib$lib.so" | awk '$1 == "SONAME" {print $2}')
  [[ "$soname" == "lib$lib.so."[0-9]* ]] || fail "lib$lib.so has SONAME '$soname'"
done

# Every installed C header on its own, as C and as C++.
headers=("$prefix"/include/vyx509/*.h)
[ ${#headers[@]} -ge 4 ] || fail "C headers missing: ${headers[*]}"
for h in "${headers[@]}"; do
  name=$(basename "$h")
  printf '#include <vyx509/%s>\n' "$name" > "$work/one.c"
  cc -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" "$work/one.c" || fail "$name does not compile alone as C"
  c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I"$prefix/include" -x c++ "$work/one.c" ||
    fail "$name does not compile alone as C++"
done

# The installed libraries' exports: every function the C headers declare
# (names followed by "(" outside typedefs, in the preprocessed headers) ...
exports() { nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort -u; }
printf '#include <vyx509/%s>\n' "${headers[@]##*/}" > "$work/all.c"
cc -E -P -I"$prefix/include" "$work/all.c" | grep -v '^ *#' | tr '\n' ' ' | sed 's/;/;\n/g' | grep -v '^ *typedef' |
  grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\s*\(' | sed 's/\s*($//' | grep -vxE '_Static_assert|__builtin_offsetof|sizeof|__attribute__' |
  sort -u > "$work/declared.txt"
[ "$(wc -l < "$work/declared.txt")" -ge 150 ] || { cat "$work/declared.txt"; fail "too few functions found in the C headers"; }
missing=$(comm -23 "$work/declared.txt" <(exports "$libdir/libVyX509API.so"))
[ -z "$missing" ] || fail "declared in the C headers but not exported by libVyX509API: $missing"
# ... and none of the libraries' own inner classes and functions (a sample
# of those the tests of the build tree call).
check_hidden() {  # library, extended regex of demangled names
  local shown
  shown=$(nm -D --defined-only "$libdir/lib$1.so" | awk '{print $3}' | sed 's/@.*//' | c++filt | grep -E "^($2)" || true)
  [ -z "$shown" ] || fail "lib$1 exports its own inner names: $(head -5 <<< "$shown")"
}
check_hidden VyX509Core 'd2i_NSKZ_PKCS7$|TVyXOCSPResponse::|getTSPRespStatusText\('
check_hidden VyX509API 'TVyX509CspList::|TVyXACFilter::|apiSettingsFileName\('
check_hidden p11Depot 'TCP11Lib::|TCP11Tempalte::|P11LoadLib\('
# Every installed binary resolves each symbol it needs in the installed tree.
for binary in "$prefix/bin/"* "$libdir"/lib*.so "$libdir/engines-3/velmar_engine.so"; do
  unresolved=$(ldd -r "$binary" 2>&1 | grep -E "undefined symbol|not found" || true)
  [ -z "$unresolved" ] || fail "$binary: $(head -5 <<< "$unresolved")"
done

# A fresh user: the container, its password and the libraries' settings
# live in folders of this run.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/home/runtime
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Installed Tree User" -days 30 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2> /dev/null
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout pass:install-test-1 \
  -out "$work/user.pfx"

run_client() {  # program, what it was built with
  local out
  out=$(LD_DEBUG=files "$1" "$work/user.pfx" install-test-1 2> "$work/ld.log") || { echo "$out"; fail "$2: client failed"; }
  grep -qx "subject Installed Tree User" <<< "$out" || { echo "$out"; fail "$2: subject not read"; }
  grep -q "^text ." <<< "$out" && ! grep -q "^text .*UNDEF" <<< "$out" || { echo "$out"; fail "$2: no code text"; }
  grep -q "^version VyX509API v" <<< "$out" || { echo "$out"; fail "$2: no version"; }
  # Every library of the system and the engine come from the installed tree.
  local loaded
  loaded=$(grep -oE 'file=/[^ ]*(libVyX509|librtl|libp11Depot|velmar_engine)[^ ]*' "$work/ld.log" | sort -u)
  grep -q "file=$libdir/engines-3/velmar_engine.so" <<< "$loaded" || { echo "$loaded"; fail "$2: the engine was not loaded from the installed tree"; }
  if grep -v "file=$prefix/" <<< "$loaded" | grep -q .; then echo "$loaded"; fail "$2: a library from outside the installed tree"; fi
}

# pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror -o "$work/client_pc" "$here/installed_client.c" $(pkg-config --cflags --libs VyX509API) ||
  fail "pkg-config build"
LD_LIBRARY_PATH=$libdir run_client "$work/client_pc" "pkg-config"

# find_package (the imported targets carry the library paths).
cmake -S "$here/find_package" -B "$work/fp" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCLIENT_SOURCE="$here/installed_client.c" > "$work/fp.log" 2>&1 || { cat "$work/fp.log"; fail "find_package configure"; }
cmake --build "$work/fp" > "$work/fpb.log" 2>&1 || { cat "$work/fpb.log"; fail "find_package build"; }
run_client "$work/fp/installed_client" "find_package"

# OpenSSL finds the engine where the README tells users to point it.
OPENSSL_ENGINES=$libdir/engines-3 openssl engine -t velmar_engine | grep -q "\[ available \]" ||
  fail "openssl engine -t velmar_engine"
# ... and through an OPENSSL_CONF that names it, as the README shows.
cat > "$work/openssl.cnf" << CONF
openssl_conf = openssl_init
[openssl_init]
engines = engine_section
[engine_section]
velmar = velmar_section
[velmar_section]
engine_id = velmar_engine
dynamic_path = $libdir/engines-3/velmar_engine.so
default_algorithms = ALL
CONF
OPENSSL_CONF=$work/openssl.cnf openssl engine -t velmar_engine | grep -q "\[ available \]" ||
  fail "an OPENSSL_CONF naming the installed engine"
# The installed program: its usage goes to the terminal at once, then the
# help box waits for the user, so the run is ended once the usage is there.
program=$prefix/bin/VyX509_CTXViewer
QT_QPA_PLATFORM=offscreen "$program" --help > "$work/help.txt" 2>&1 &
help_pid=$!
for _ in $(seq 1 75); do
  grep -q "VyX509_CTXViewer" "$work/help.txt" && break
  sleep 0.2
done
kill "$help_pid" 2> /dev/null || true
wait "$help_pid" 2> /dev/null || true
grep -q "VyX509_CTXViewer" "$work/help.txt" || { cat "$work/help.txt"; fail "no usage from --help"; }
rm -rf "$HOME/.config" "$HOME/.local"

# A fresh user opens the container with the installed program.
if ! command -v xvfb-run > /dev/null || ! command -v xdotool > /dev/null; then
  [ "${VY_REQUIRE_ORACLES:-}" = 1 ] && fail "xvfb-run (xvfb) or xdotool is missing"
  echo "xvfb-run or xdotool missing: the installed program's start is not checked"
else
  QT_QPA_PLATFORM=xcb xvfb-run -a bash "$here/open_container_gui.sh" "$program" "$work/user.pfx" install-test-1 \
    "Installed Tree User" "$work/start.txt" || { cat "$work/start.txt"; fail "the installed program did not show the container"; }
  # Not a line on the terminal, nor in the program's log.
  if grep -q . "$work/start.txt"; then cat "$work/start.txt"; fail "the installed program wrote at start"; fi
  dbg_log=$XDG_STATE_HOME/Velmar/log/VyX509_CTXViewer.dbg.txt
  if [ -s "$dbg_log" ]; then cat "$dbg_log"; fail "the installed program logged at start"; fi
  for shipped in vyx509Template2.pft VyX509_CTXViewer.xcfg p11Depot.xcfg; do
    find "$XDG_DATA_HOME" -name "$shipped" | grep -q . || fail "$shipped did not reach the user's data folder from $prefix"
  done
fi
echo "installed tree checked"
