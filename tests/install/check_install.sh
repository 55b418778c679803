#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and uses the installed tree
# as an outside developer and user would:
# - the libraries carry SONAMEs, development links only where callers link
#   with -l, and the runtime layer a name of its own (libvyx509rtl);
# - include/vyx509/ holds the public headers only (those declaring what the
#   libraries export and what they include), each compiling alone with
#   -I<includedir>/vyx509 as the only include path (the C headers as C too);
# - the manual pages in man1 (the default language, Ukrainian) and ru/man1;
# - a C program builds against it through pkg-config (as C99 and gnu99 with
#   -pedantic -Werror, under GCC and Clang), and again through a CMake
#   project's find_package(VyX509), and each opens a container made by
#   openssl, reads its certificate's subject, turns result codes into text in
#   the default language and in the one it switches to, and opens the object
#   database and the token storage, loading the libraries, plug-ins and the
#   engine of the installed tree only;
# - the same holds in a runtime-only copy of the tree (no development links,
#   headers or package files), as a distribution's runtime package has it;
# - OpenSSL finds the engine in the installed engines folder;
# - the program answers --help, -h and --version on the terminal without a
#   display and writes no settings;
# - the installed program of the runtime-only copy, started by a fresh user on
#   an X server with the container on its command line, takes the password at
#   its own prompt and shows the container, copies the data it ships into the
#   user's folder and reports no warning on the terminal or in its log.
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
# Every library under its versioned SONAME; the unversioned development
# link only for the libraries callers link with -l, none for the plug-ins
# (opened by their SONAME); the runtime layer under a name of its own.
for lib in VyX509Core VyX509API vyx509rtl p11Depot VyX509db; do
  file=$(find "$libdir" -maxdepth 1 -type f -name "lib$lib.so.*" -print -quit)
  soname=$(objdump -p "$file" | awk '$1 == "SONAME" {print $2}')
  [[ "$soname" == "lib$lib.so."[0-9]* ]] || fail "lib$lib has SONAME '$soname'"
  [ -e "$libdir/$soname" ] || fail "no $soname in $libdir"
done
linked=$(find "$libdir" -maxdepth 1 -name 'lib*.so' -printf '%f\n' | sort | tr '\n' ' ')
[ "$linked" = "libVyX509API.so libVyX509Core.so libvyx509rtl.so " ] || fail "development links: $linked"
if find "$prefix" -name 'librtl*' | grep .; then fail "a runtime library named librtl"; fi

empty=$(find "$prefix" -type d -empty)
[ -z "$empty" ] || fail "empty folders installed: $empty"

# The manual pages (from the usage text): the program's default language,
# Ukrainian, in man1, the texts' source language, Russian, in ru/man1; each
# with its files, environment and where the CA's address and roots are set.
for page in "man1|Командний рядок:|ФАЙЛИ|СЕРЕДОВИЩЕ" "ru/man1|Командная строка:|ФАЙЛЫ|ОКРУЖЕНИЕ"; do
  IFS='|' read -r folder usage files environment <<< "$page"
  man_page=$prefix/share/man/$folder/VyX509_CTXViewer.1
  grep -q '^\.SH ' "$man_page" && grep -qF -- '\-\-version' "$man_page" || fail "no manual page in $folder"
  grep -qxF "$usage" "$man_page" || fail "$folder/VyX509_CTXViewer.1 is not in its language"
  for section in "$files" "$environment"; do
    grep -qx "\.SH $section" "$man_page" || fail "$folder/VyX509_CTXViewer.1 has no section $section"
  done
  for named in XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME SOFTHSM2_CONF http_proxy https_proxy no_proxy caRootsFile \
    jCmp VyX509_CTXViewer.ini; do
    grep -qF -- "$named" "$man_page" || fail "$folder/VyX509_CTXViewer.1 does not name $named"
  done
  man --warnings -l "$man_page" > /dev/null 2> "$work/man.log" || { cat "$work/man.log"; fail "$folder/VyX509_CTXViewer.1 does not format"; }
  [ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "$folder/VyX509_CTXViewer.1 has roff warnings"; }
done
for doc in README.md CHANGELOG.md; do [ -s "$prefix/share/doc/vyx509/$doc" ] || fail "$doc not in share/doc/vyx509"; done

# The public headers only (those declaring what the libraries export, and
# what they include), each compiling on its own with -I<includedir>/vyx509
# alone: the C headers as C and C++, every header as C++.
includedir=$prefix/include/vyx509
python3 "$here/public_headers.py" "$includedir" "$here/../../core/VyX509Core.map" "$here/../../api/VyX509API.map" ||
  fail "the installed headers are not the public ones"
headers=("$includedir"/*.h)
[ ${#headers[@]} -ge 4 ] || fail "C headers missing: ${headers[*]}"
for h in "${headers[@]}"; do
  name=$(basename "$h")
  printf '#include <%s>\n' "$name" > "$work/one.c"
  cc -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$includedir" "$work/one.c" || fail "$name does not compile alone as C"
done
# The C++ headers take the warnings the libraries are built with (their
# unused parameters are named for the reader). Each header gets a source file
# of its own that includes it alone, in a folder of their own (a quoted
# include then finds the installed headers only); the compiler driver takes
# them a share at a time, each still its own translation unit, so that a
# header costs no shell and driver of its own.
alone=$work/alone
units=()
while read -r header; do
  mkdir -p "$alone/$(dirname "$header")"
  printf '#include "%s"\n' "$header" > "$alone/$header.cpp"
  units+=("$alone/$header.cpp")
done < <(cd "$includedir" && find . -name '*.h' -printf '%P\n' | sort)
printf '%s\n' "${units[@]}" |
  xargs -P 4 -n 8 c++ -std=c++20 -Wall -Wextra -Wno-unused-parameter -Werror -fsyntax-only -I"$includedir" \
    > "$work/alone.log" 2>&1 || { head -60 "$work/alone.log"; fail "installed headers that do not compile alone"; }

# The installed libraries' exports: every function the C headers declare
# (names followed by "(" outside typedefs, in the preprocessed headers) ...
exports() { nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort -u; }
printf '#include <%s>\n' "${headers[@]##*/}" > "$work/all.c"
cc -E -P -I"$includedir" "$work/all.c" | grep -v '^ *#' | tr '\n' ' ' | sed 's/;/;\n/g' | grep -v '^ *typedef' |
  grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\s*\(' | sed 's/\s*($//' | grep -vxE '_Static_assert|__builtin_offsetof|sizeof|__attribute__' |
  sort -u > "$work/declared.txt"
[ "$(wc -l < "$work/declared.txt")" -ge 150 ] || { cat "$work/declared.txt"; fail "too few functions found in the C headers"; }
missing=$(comm -23 "$work/declared.txt" <(exports "$libdir/libVyX509API.so"))
[ -z "$missing" ] || fail "declared in the C headers but not exported by libVyX509API: $missing"
# ... and none of the libraries' own inner classes and functions (a sample
# of those the tests of the build tree call).
check_hidden() {  # library, extended regex of demangled names
  local shown
  shown=$(nm -D --defined-only "$(find "$libdir" -maxdepth 1 -type f -name "lib$1.so.*" -print -quit)" | awk '{print $3}' | sed 's/@.*//' | c++filt | grep -E "^($2)" || true)
  [ -z "$shown" ] || fail "lib$1 exports its own inner names: $(head -5 <<< "$shown")"
}
check_hidden VyX509Core 'd2i_NSKZ_PKCS7$|TVyXOCSPResponse::|getTSPRespStatusText\('
check_hidden VyX509API 'TVyX509CspList::|TVyXACFilter::|apiSettingsFileName\('
check_hidden p11Depot 'TCP11Lib::|TCP11Tempalte::|P11LoadLib\('
# Every installed binary resolves each symbol it needs in the installed tree.
for binary in "$prefix/bin/"* $(find "$libdir" -maxdepth 1 -type f -name "lib*.so.*") "$libdir/engines-3/velmar_engine.so"; do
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

run_client() {  # program, what it was built with, the tree it must load from, that tree's libdir
  local out tree=$3 lib=$4
  rm -f "$work/client.sqlite"
  out=$(LD_DEBUG=files "$1" "$work/user.pfx" install-test-1 "$work/client.sqlite" 2> "$work/ld.log") ||
    { echo "$out"; fail "$2: client failed"; }
  local line
  for line in "subject Installed Tree User" "language 2" "text Невірний пароль шифрування даних" \
    "text-ru Неверный пароль шифрования данных" \
    "system-ru Ошибка операционной системы или криптобиблиотеки (код 2)" "database open" "devices 1"; do
    grep -qxF "$line" <<< "$out" || { echo "$out"; fail "$2: no line '$line'"; }
  done
  grep -q "^version VyX509API v" <<< "$out" || { echo "$out"; fail "$2: no version"; }
  # Every library of the system, its plug-ins (by their SONAME) and the
  # engine come from the tree.
  local loaded
  loaded=$(grep -oE 'file=/[^ ]*(libVyX509|libvyx509rtl|libp11Depot|velmar_engine)[^ ]*' "$work/ld.log" | sort -u)
  for line in "$lib/engines-3/velmar_engine.so" "$lib/libVyX509db.so.1" "$lib/libp11Depot.so.1"; do
    grep -qxF "file=$line" <<< "$loaded" || { echo "$loaded"; fail "$2: $line was not loaded"; }
  done
  if grep -v "file=$tree/" <<< "$loaded" | grep -q .; then echo "$loaded"; fail "$2: a library from outside $tree"; fi
}

# pkg-config, as C99 and gnu99 under GCC and Clang: one include path, the
# tree's include/vyx509.
export PKG_CONFIG_PATH=$libdir/pkgconfig
for pc in VyX509API VyX509Core; do
  read -r -a cflags <<< "$(pkg-config --cflags "$pc")"
  [ ${#cflags[@]} = 1 ] && [ "$(realpath "${cflags[0]#-I}")" = "$includedir" ] ||
    fail "pkg-config --cflags $pc: '${cflags[*]}', not -I$includedir alone"
done
clients=()
for compiler in gcc clang; do
  if ! command -v "$compiler" > /dev/null; then
    [ "${VY_REQUIRE_ORACLES:-}" = 1 ] && fail "$compiler is missing"
    echo "$compiler missing: the C clients are not built with it"
    continue
  fi
  for std in c99 gnu99; do
    # shellcheck disable=SC2046
    "$compiler" -std=$std -pedantic -Wall -Wextra -Werror -o "$work/client_${compiler}_$std" \
      "$here/installed_client.c" $(pkg-config --cflags --libs VyX509API) || fail "pkg-config build, $compiler -std=$std"
    clients+=("$work/client_${compiler}_$std")
  done
done
[ ${#clients[@]} -gt 0 ] || fail "no C compiler"
for client in "${clients[@]}"; do
  LD_LIBRARY_PATH=$libdir run_client "$client" "pkg-config, ${client##*/client_}" "$prefix" "$libdir"
done

# find_package (the imported targets carry the library paths).
cmake -S "$here/find_package" -B "$work/fp" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCLIENT_SOURCE="$here/installed_client.c" > "$work/fp.log" 2>&1 || { cat "$work/fp.log"; fail "find_package configure"; }
cmake --build "$work/fp" > "$work/fpb.log" 2>&1 || { cat "$work/fpb.log"; fail "find_package build"; }
run_client "$work/fp/installed_client" "find_package" "$prefix" "$libdir"

# A runtime-only copy: what a distribution's runtime package holds, without
# the unversioned development links, the headers and the package files.
runtime=$work/runtime
cp -a "$prefix" "$runtime"
runtime_libdir=$runtime${libdir#"$prefix"}
rm -rf "$runtime/include" "$runtime_libdir/pkgconfig" "$runtime_libdir/cmake"
find "$runtime" -name 'lib*.so' -type l -delete
if find "$runtime" -name 'lib*.so' | grep .; then fail "development links left in the runtime-only copy"; fi
LD_LIBRARY_PATH=$runtime_libdir run_client "${clients[0]}" "runtime-only tree" "$runtime" "$runtime_libdir"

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
# The program's terminal requests: no display, no settings written.
program=$runtime/bin/VyX509_CTXViewer
find "$HOME" -type f | sort > "$work/home-before.txt"
without_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$program" "$@"; }
for option in --help -h; do
  without_display "$option" > "$work/help.txt" 2>&1 || { cat "$work/help.txt"; fail "$option ended with status $?"; }
  synopsis=$(grep "^VyX509_CTXViewer <" "$work/help.txt") || { cat "$work/help.txt"; fail "no usage from $option"; }
  for named in -noupd -norest -cahsm -config -? -h --version; do
    grep -qF -- " [$named" <<< "${synopsis//|/ [}" || fail "the usage synopsis does not name $named: $synopsis"
    grep -qF -- "    $named" "$work/help.txt" || fail "the usage does not explain $named"
  done
done
without_display --version > "$work/version.txt" 2>&1 || { cat "$work/version.txt"; fail "--version ended with status $?"; }
grep -qx "VyX509_CTXViewer 1\.[0-9.]*" "$work/version.txt" || { cat "$work/version.txt"; fail "no version from --version"; }
find "$HOME" -type f | sort | diff "$work/home-before.txt" - || fail "the terminal requests wrote files"
rm -rf "$HOME/.config" "$HOME/.local"

# A fresh user opens the container with the installed program (of the
# runtime-only copy).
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
