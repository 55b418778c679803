# Shared CMake helpers.

# Adds every immediate subfolder of the current source folder that has a
# CMakeLists.txt, so that a new folder joins the build without editing its parent.
function(vy_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# ccache caches a compile that takes a precompiled header only when told to
# overlook the macros and time stamps it cannot see in it: the targets given
# (those with precompiled headers) run their compilers' launcher so.
function(vy_ccache_caches_pch_compiles)
  foreach(language C CXX)
    if(CMAKE_${language}_COMPILER_LAUNCHER MATCHES "ccache")
      set_property(TARGET ${ARGN} PROPERTY ${language}_COMPILER_LAUNCHER
                   env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_${language}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endfunction()

# Collects the C and C++ sources below the given folders (recursively).
function(vy_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Test code mostly calls library code compiled at full optimisation, so the
# test binaries themselves are compiled with less: the optimiser's time on
# GoogleTest's macros buys nothing. The few crypto suites that loop over many
# cases and reference models in the test code itself keep a little
# optimisation: their folders set VY_TEST_OPT_FLAGS to
# VY_CRYPTO_TEST_OPT_FLAGS. Targets whose tests instantiate the crypto
# templates themselves (typed suites over sizes) say OPTIMIZED.
set(VY_TEST_OPT_FLAGS -O0 CACHE STRING "Optimisation of test code in Release and RelWithDebInfo builds")
set(VY_CRYPTO_TEST_OPT_FLAGS -O1 CACHE STRING "Optimisation of the crypto library's test code in Release and RelWithDebInfo builds")
# The tests labelled "slow" (the largest key sizes, run by hand with
# ctest -L slow) are built unless this is OFF: ./test.sh never runs them, so
# it does not build them either.
option(VY_BUILD_SLOW_TESTS "Build the test programs whose tests are all labelled slow" ON)
# Sources are compiled in batches (unity build): one parse of Qt,
# GoogleTest, OpenSSL and the project headers serves several files. Parsing
# those headers is most of a batch's time (the Qt programs' batches of 8
# spent over half of it there), so batches are large: a fresh build of the
# viewer library takes half the processor time in batches of 32 as in
# batches of 8 (a change to one source recompiles a batch that takes about
# twice as long).
set(VY_UNITY_BATCH 32 CACHE STRING "Library source files per unity batch (0: all of a target in one)")
# Test code compiles unoptimised, so there the shared parse is nearly all of
# a batch's time: the suites of more than 8 sources built in two thirds of
# the processor time in batches of 16, and the API and configuration suites
# (batches of 2 and 3 before) in about half, each object under 700 MB.
set(VY_TEST_UNITY_BATCH 16 CACHE STRING "Test source files per unity batch (0: all of a target in one)")

# A whole test binary's run (its tests in one process) may take as long as
# all of its tests one after the other.
set(VY_WHOLE_RUN_TIMEOUT 1800 CACHE STRING "Seconds for the run of a whole test binary")

# vy_unity_batches(<target> [<size>]): the target's sources are compiled in
# batches of <size> (default VY_UNITY_BATCH) a translation unit (unity
# build), so that one parse of the large headers they share serves several
# files. Sources of one batch share their file-local names (anonymous
# namespaces, static functions, macros): those must be distinct within the
# target.
function(vy_unity_batches target)
  set(size ${VY_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(size ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
  # gcc takes the sources of a batch for headers and warns about every class
  # in an anonymous namespace that another class derives from.
  target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endfunction()

# vy_links(<out> <target> <library>): whether the target links the library,
# directly or through the libraries it links.
function(vy_links out target library)
  set(pending ${target})
  set(seen)
  set(found OFF)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL library)
      set(found ON)
      break()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${item} ${property})
      if(links)
        list(APPEND pending ${links})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Test code spends much of its compile time parsing GoogleTest (and, in the
# widget tests, Qt Widgets): every test program takes them precompiled, from
# a precompiled header shared by the test programs of the same kind. gcc
# takes a precompiled header only where the flags and macros it depends on
# are those it was made with, so there is one per optimisation of the test
# code, with or without OpenMP (_OPENMP) and Qt Widgets, or Qt Core without
# Qt Widgets (the program's model: Qt compiles its users with -fPIC); a host
# program of that kind compiles it. The kinds are known once every library
# is declared: vy_share_test_precompiled_headers() at the end of the tree.
set_property(GLOBAL PROPERTY VY_TESTS_SHARING_HEADERS)
# The Qt Widgets and standard headers that the program's sources and the
# widget tests include most, precompiled for both. Not Qt's umbrella header
# <QtWidgets>: its precompiled form (315 MB) took 34 s to make and about 5 s
# of every unit's compile to load, more than the headers it spares a unit.
set(VY_QT_WIDGETS_COMMON_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFileDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMenuBar> <QPointer> <QPushButton>
  <QSplitter> <QStyle> <QTabWidget> <QTextBrowser> <QThread> <QTimer> <QToolBar> <QToolButton> <QTreeWidget>
  <QVBoxLayout> <algorithm> <cstdint> <cstring> <functional> <memory> <string> <vector>)
function(vy_share_test_precompiled_headers)
  get_property(tests GLOBAL PROPERTY VY_TESTS_SHARING_HEADERS)
  set(library_of_openmp)
  if(VY_USE_OPENMP)
    set(library_of_openmp OpenMP::OpenMP_CXX)
  endif()
  set(library_of_widgets)
  set(library_of_qtcore)
  if(VY_BUILD_GUI)
    # Qt's imported targets, as the folders that use them see them.
    find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
    set(library_of_widgets Qt6::Widgets)
    set(library_of_qtcore Qt6::Core)
  endif()
  # Not Qt Test: its headers take the test program's own folder
  # (QT_TESTCASE_BUILDDIR), which differs between programs.
  set(headers_of_widgets ${VY_QT_WIDGETS_COMMON_HEADERS})
  list(TRANSFORM headers_of_widgets REPLACE "^<(.*)>$" "\\1")
  # Qt Core alone changes the flags, not the headers worth precompiling.
  set(headers_of_qtcore)
  foreach(test IN LISTS tests)
    get_target_property(opt_flags ${test} VY_TEST_OPT_FLAGS)
    if(NOT opt_flags)
      set(opt_flags)
    endif()
    string(MAKE_C_IDENTIFIER "vy_test_pch${opt_flags}" host)
    set(host_libs GTest::gtest Threads::Threads)
    set(headers gtest/gtest.h)
    set(with_widgets OFF)
    foreach(kind openmp widgets qtcore)
      set(library ${library_of_${kind}})
      # Qt Widgets brings Qt Core with it.
      if(NOT library OR (kind STREQUAL "qtcore" AND with_widgets))
        continue()
      endif()
      vy_links(linked ${test} ${library})
      if(linked)
        string(APPEND host _${kind})
        list(APPEND host_libs ${library})
        list(APPEND headers ${headers_of_${kind}})
        if(kind STREQUAL "widgets")
          set(with_widgets ON)
        endif()
      endif()
    endforeach()
    if(NOT TARGET ${host})
      # A C source too: the C sources of a test program take a (small)
      # precompiled header of the host as well.
      set(main ${PROJECT_BINARY_DIR}/generated/${host}.cpp)
      set(c_unit ${PROJECT_BINARY_DIR}/generated/${host}_c.c)
      file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
      file(CONFIGURE OUTPUT ${c_unit} CONTENT "int vy_test_pch_c_unit;\n")
      add_executable(${host} ${main} ${c_unit})
      target_link_libraries(${host} PRIVATE ${host_libs})
      target_compile_options(${host} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:${opt_flags}>")
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:<")
      list(TRANSFORM headers APPEND "$<ANGLE-R>>")
      target_precompile_headers(${host} PRIVATE ${headers} "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")
    endif()
    target_precompile_headers(${test} REUSE_FROM ${host})
    vy_ccache_caches_pch_compiles(${test} ${host})
    if(VY_TEST_CLANG_LAUNCHER AND opt_flags
       AND (VY_TEST_CLANG_OPENMP OR NOT host MATCHES "_openmp"))
      foreach(target ${host} ${test})
        get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
        if(NOT launcher)
          set(launcher)
        endif()
        # Once: a host comes here for each program that shares it.
        if(NOT launcher MATCHES "compile-with-clang")
          set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${VY_TEST_CLANG_LAUNCHER} ${launcher})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# The test programs compiled with less optimisation than the libraries
# (VY_TEST_OPT_FLAGS, VY_CRYPTO_TEST_OPT_FLAGS) compile with clang where gcc
# builds the libraries and clang is installed (it is among the test
# packages): the launcher cmake/compile-with-clang.sh runs their compile
# commands with clang++ in gcc's place, in about half of gcc's time. The
# OPTIMIZED programs stay with gcc: they compile the crypto templates as the
# libraries do. VY_TEST_CLANG names the clang++ (empty: every program with
# the project's compiler).
# The programs that link OpenMP take clang's <omp.h> (LLVM's OpenMP headers,
# among the test packages too) and call gcc's runtime through it, the same
# C functions; their OpenMP directives would not run on gcc's runtime, so the
# tests open their parallel regions through tests/support/omp_regions.h, a
# library gcc compiles. A directive in a test program fails its link (the
# __kmpc_ functions of LLVM's runtime are missing).
set(VY_TEST_CLANG_LAUNCHER)
set(VY_TEST_CLANG_OPENMP OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_program(VY_TEST_CLANG clang++ DOC "clang++ that compiles the test programs built with less optimisation than the libraries (empty: the project's compiler)")
  if(VY_TEST_CLANG)
    set(VY_TEST_CLANG_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/compile-with-clang.sh ${VY_TEST_CLANG} ${CMAKE_CXX_COMPILER})
    execute_process(COMMAND ${VY_TEST_CLANG} -fopenmp -fsyntax-only -x c++ -
                    INPUT_FILE ${PROJECT_SOURCE_DIR}/cmake/omp_header_check.cpp
                    RESULT_VARIABLE omp_header_missing OUTPUT_QUIET ERROR_QUIET)
    if(NOT omp_header_missing)
      set(VY_TEST_CLANG_OPENMP ON)
    endif()
  endif()
endif()

# vy_compile_as_test_code(<target> ...): test harnesses outside vy_add_gtest
# (the fuzz targets' corpus replays) compile as the test programs do: at
# VY_TEST_OPT_FLAGS in Release and RelWithDebInfo builds, with clang where
# VY_TEST_CLANG_LAUNCHER is set. The library code they call stays the
# libraries' own. After vy_ccache_caches_pch_compiles, which sets the
# launcher anew.
function(vy_compile_as_test_code)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:${VY_TEST_OPT_FLAGS}>")
    if(VY_TEST_CLANG_LAUNCHER)
      get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
      if(NOT launcher)
        set(launcher)
      endif()
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${VY_TEST_CLANG_LAUNCHER} ${launcher})
    endif()
  endforeach()
endfunction()

# vy_discover_gtests(<target> <gtest filter> <portable run> <test property> ...)
# The target's tests of the filter, one CTest test each with the properties
# given; with <portable run> true, each once more under VY_PORTABLE_CRYPTO=1,
# named with the suffix ".portable".
function(vy_discover_gtests target filter portable)
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${VY_OUT_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "${filter}"
    PROPERTIES ${ARGN})
  if(portable)
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${VY_OUT_DIR}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${filter}"
      TEST_SUFFIX ".portable"
      PROPERTIES ${ARGN} ENVIRONMENT_MODIFICATION "VY_PORTABLE_CRYPTO=set:1")
  endif()
endfunction()

# vy_add_gtest(NAME <name> [SOURCES ...] [LIBS ...] [DIR <folder>] [ENV ...] [SETS_TEAMS] [PORTABLE_RUN]
#              [OPTIMIZED] [NO_UNITY] [GROUPED <gtest filter> ...] [DEFAULT_TEAMS <gtest filter> ...])
# One GoogleTest executable. Without SOURCES it takes every .cpp of DIR (default:
# the current source folder). Its tests are listed when CTest runs them, not at
# build time; the working folder is the build's bin folder, where the libraries
# and the engine live. The main prints the run seed (tests/support/test_main.cpp).
# SETS_TEAMS: the tests choose OpenMP team sizes themselves, so they run one at
# a time (all hold the resource lock vy_omp_teams) and OMP_THREAD_LIMIT caps
# the threads they start (16: still more than the columns of the smallest
# parallel product). Tests without OpenMP teams run beside them: as
# RUN_SERIAL they waited for the end of the run and left the other
# processors idle.
# DEFAULT_TEAMS: the suites (gtest filters, as in GROUPED) of a SETS_TEAMS
# program that leave the team size to the library, as every other program's
# tests do: they run beside the others without the lock, so that the long
# ones among them do not queue behind the suites that choose team sizes. A
# filter that matches nothing leaves its tests under the lock.
# PORTABLE_RUN runs the suite a second time under VY_PORTABLE_CRYPTO=1, its
# tests named with the suffix ".portable": the hardware fast paths and the
# portable code both pass the same tests.
# OPTIMIZED compiles the test code as the libraries are (see VY_TEST_OPT_FLAGS).
# Test sources are compiled in unity batches (vy_unity_batches); NO_UNITY
# compiles every source on its own. A single source joins no batch with
# set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
# GROUPED: each gtest filter (e.g. "Fields/F2mFieldEdges.*") runs as one CTest
# test, named <target>.<filter without its last ".*" or "/*">, instead of one
# process a test: for suites of hundreds of cases each shorter than a process
# start (and SETS_TEAMS suites, which run alone).
function(vy_add_gtest)
  cmake_parse_arguments(T "SETS_TEAMS;PORTABLE_RUN;OPTIMIZED;NO_UNITY" "NAME;DIR;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;GROUPED;DEFAULT_TEAMS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vy_test_main GTest::gtest Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set(opt_flags)
  if(NOT T_OPTIMIZED)
    set(opt_flags ${VY_TEST_OPT_FLAGS})
    target_compile_options(${T_NAME} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:${opt_flags}>")
  endif()
  if(NOT T_NO_UNITY)
    vy_unity_batches(${T_NAME} ${VY_TEST_UNITY_BATCH})
  endif()
  # Its precompiled GoogleTest (and Qt) comes once every library is declared.
  set_target_properties(${T_NAME} PROPERTIES VY_TEST_OPT_FLAGS "${opt_flags}")
  set_property(GLOBAL APPEND PROPERTY VY_TESTS_SHARING_HEADERS ${T_NAME})
  target_compile_definitions(${T_NAME} PRIVATE
    VY_TEST_BIN_DIR="${VY_OUT_DIR}"
    VY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VY_STANDARDS_DIR="${PROJECT_SOURCE_DIR}/tests/data/standards")
  # A home of its own under the build tree: what the tests write under HOME
  # or the XDG folders never reaches the user's files or another binary's.
  # The test main then gives each process a private home below TMPDIR, so
  # that processes of one binary run side by side do not share settings.
  set(home ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}.home)
  file(MAKE_DIRECTORY ${home}/.config ${home}/.local/share ${home}/.local/state ${home}/.cache ${home}/runtime)
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  # Tests run side by side on few cores: idle OpenMP threads must sleep, not
  # spin, or parallel sections slow down by orders of magnitude.
  set(env "OMP_WAIT_POLICY=PASSIVE" "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config"
      "XDG_DATA_HOME=${home}/.local/share" "XDG_STATE_HOME=${home}/.local/state"
      "XDG_CACHE_HOME=${home}/.cache" "XDG_RUNTIME_DIR=${home}/runtime")
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # props_unlocked: those of the DEFAULT_TEAMS suites.
  set(props_unlocked ${props})
  if(T_SETS_TEAMS)
    list(APPEND env "OMP_THREAD_LIMIT=16")
    list(APPEND props RESOURCE_LOCK vy_omp_teams)
  endif()
  # The caller's settings come last and win over the ones above.
  if(T_ENV)
    list(APPEND env ${T_ENV})
  endif()
  # The settings reach the binary through env(1), for discovery and for every
  # test: a list handed to gtest_discover_tests as an ENVIRONMENT property
  # keeps only its first entry.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  # One process a test for every test outside the GROUPED filters; those of
  # the DEFAULT_TEAMS filters in a discovery of their own, without the lock.
  set(discovered "*")
  set(discovered_unlocked)
  if(T_GROUPED OR T_DEFAULT_TEAMS)
    list(JOIN T_GROUPED ":" grouped_filters)
    set(separate ${T_GROUPED} ${T_DEFAULT_TEAMS})
    list(REMOVE_DUPLICATES separate)
    list(JOIN separate ":" separate_filters)
    set(discovered "*-${separate_filters}")
    set(default_teams_alone ${T_DEFAULT_TEAMS})
    if(T_GROUPED)
      list(REMOVE_ITEM default_teams_alone ${T_GROUPED})
    endif()
    if(default_teams_alone)
      list(JOIN default_teams_alone ":" discovered_unlocked)
      if(T_GROUPED)
        string(APPEND discovered_unlocked "-${grouped_filters}")
      endif()
    endif()
  endif()
  vy_discover_gtests(${T_NAME} "${discovered}" "${T_PORTABLE_RUN}" ${props})
  if(discovered_unlocked)
    vy_discover_gtests(${T_NAME} "${discovered_unlocked}" "${T_PORTABLE_RUN}" ${props_unlocked})
  endif()
  # The whole binary in one process, its tests shuffled: a test that needs
  # what another left behind, or leaves something behind that breaks another,
  # fails here. Labelled "whole": ./test.sh leaves these runs out; they are
  # run by hand with ctest -L whole.
  add_test(NAME ${T_NAME}.whole COMMAND ${T_NAME} --gtest_shuffle WORKING_DIRECTORY ${VY_OUT_DIR})
  set_tests_properties(${T_NAME}.whole PROPERTIES ${props})
  set_tests_properties(${T_NAME}.whole PROPERTIES TIMEOUT ${VY_WHOLE_RUN_TIMEOUT})
  set_property(TEST ${T_NAME}.whole APPEND PROPERTY LABELS whole)
  foreach(filter IN LISTS T_GROUPED)
    string(REGEX REPLACE "[./]\\*$" "" group ${filter})
    set(runs "${T_NAME}.${group}")
    if(T_PORTABLE_RUN)
      list(APPEND runs "${T_NAME}.${group}.portable")
    endif()
    foreach(run IN LISTS runs)
      add_test(NAME ${run} COMMAND ${T_NAME} --gtest_filter=${filter} WORKING_DIRECTORY ${VY_OUT_DIR})
      set(run_props ${props})
      if(filter IN_LIST T_DEFAULT_TEAMS)
        set(run_props ${props_unlocked})
      endif()
      # A filter that no longer matches any test must not pass unnoticed.
      set_tests_properties(${run} PROPERTIES ${run_props} FAIL_REGULAR_EXPRESSION "Running 0 tests")
      if(run MATCHES "\\.portable$")
        set_tests_properties(${run} PROPERTIES ENVIRONMENT_MODIFICATION "VY_PORTABLE_CRYPTO=set:1")
      endif()
    endforeach()
  endforeach()
endfunction()

# vy_add_test_objects(<name> <optimisation flags> SOURCES <source> ... [LIBS <library> ...]):
# sources of a test program compiled with other optimisation than the rest of
# it, as an object library the program links (LIBS of vy_add_gtest). They
# take the test programs' precompiled headers and unity batches as the
# program's own sources do.
function(vy_add_test_objects name opt_flags)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:${opt_flags}>")
  # Code of a program, as the precompiled headers (made for programs) are:
  # clang refuses one made for another kind of position-independent code.
  target_compile_options(${name} PRIVATE -fPIE)
  vy_unity_batches(${name} ${VY_TEST_UNITY_BATCH})
  set_target_properties(${name} PROPERTIES VY_TEST_OPT_FLAGS "${opt_flags}")
  set_property(GLOBAL APPEND PROPERTY VY_TESTS_SHARING_HEADERS ${name})
endfunction()

# vy_stamp_version(<target>): the target's binary carries the build's version
# as an ELF note (see cmake/version_note.c.in), which getFileVerInfo reads.
set(VY_VERSION_BUILD 0 CACHE STRING "Build number stamped into the binaries' version note")
function(vy_stamp_version target)
  set(note ${PROJECT_BINARY_DIR}/generated/version_note.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_note.c.in ${note} @ONLY)
  target_sources(${target} PRIVATE ${note})
endfunction()

# vy_add_memcheck_test(<name> <target> <gtest filter> [WILL_FAIL] [ENV <var=value> ...])
# One constant-time check (label consttime): the cases of the filter under
# valgrind's memcheck, where a branch or an address taken from a value marked
# undefined is an error. A clean check fails on any error in one of its cases
# (or outside every test); WILL_FAIL: memcheck must report each of its cases
# (a path that branches on the secret by design). A valgrind start costs more
# than most checks, so the checks of a target in one environment read one run
# of it, a test of its own (<target>.memcheck_run[.<var=value>...], a fixture
# the checks require), from the error counts the target prints for each of its
# tests (tests/support/memcheck_case_errors.cpp, linked in here). Without
# valgrind the check skips visibly, and fails where the oracles are required
# (VY_REQUIRE_ORACLES=1).
function(vy_add_memcheck_test name target filter)
  cmake_parse_arguments(M "WILL_FAIL" "" "ENV" ${ARGN})
  find_program(VY_VALGRIND valgrind)
  if(NOT VY_VALGRIND)
    add_test(NAME ${name}
             COMMAND sh -c "echo 'valgrind not found: constant-time check not run'; [ \"$VY_REQUIRE_ORACLES\" = 1 ] && exit 1; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS consttime)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(run ${target}.memcheck_run)
  foreach(variable IN LISTS M_ENV)
    string(APPEND run .${variable})
  endforeach()
  string(MAKE_C_IDENTIFIER ${run} key)
  set(log ${CMAKE_CURRENT_BINARY_DIR}/${key}.log)
  get_property(filters GLOBAL PROPERTY VY_MEMCHECK_FILTERS_${key})
  if(NOT filters)
    # The run is declared once the folder's checks are: its filter is theirs.
    # (A deferred call reads its arguments when it runs: the key goes in as text.)
    set_property(GLOBAL PROPERTY VY_MEMCHECK_RUN_${key} ${run} ${target} ${log} ${M_ENV})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vy_add_memcheck_run ${key})")
    target_link_libraries(${target} PRIVATE vy_memcheck_case_errors)
  endif()
  # The run joins the checks' filters with ':', which a negative part ('-')
  # would turn against the filters after it.
  if(filter MATCHES "-")
    message(FATAL_ERROR "vy_add_memcheck_test ${name}: a filter with a negative part cannot share a run")
  endif()
  set_property(GLOBAL APPEND PROPERTY VY_MEMCHECK_FILTERS_${key} ${filter})
  set(expect clean)
  if(M_WILL_FAIL)
    set(expect flagged)
  endif()
  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/memcheck_cases.py
           check ${log} ${expect} ${filter})
  set_tests_properties(${name} PROPERTIES LABELS consttime TIMEOUT 60 FIXTURES_REQUIRED ${key})
endfunction()

# The run of a target under memcheck that the checks of vy_add_memcheck_test
# read (its key: the run's name as an identifier).
function(vy_add_memcheck_run key)
  get_property(run GLOBAL PROPERTY VY_MEMCHECK_RUN_${key})
  list(POP_FRONT run name target log)
  get_property(filters GLOBAL PROPERTY VY_MEMCHECK_FILTERS_${key})
  list(JOIN filters ":" filter)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${name}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/support/memcheck_cases.py run ${log}
                   ${VY_VALGRIND} --tool=memcheck $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES LABELS consttime TIMEOUT 600 FIXTURES_SETUP ${key}
                       ENVIRONMENT "OMP_WAIT_POLICY=PASSIVE;${run}")
endfunction()

# vy_add_valgrind_test(<name> <target> <memcheck|helgrind> <gtest filter>)
# One check of a test binary's cases of the filter under a valgrind tool, in
# the binary's own environment (its home folders): memcheck fails the run on
# an invalid read or write, helgrind on a data race between the threads a
# case starts. The test is labelled with the tool's name. Without valgrind it
# skips visibly, and fails where the oracles are required (VY_REQUIRE_ORACLES=1).
function(vy_add_valgrind_test name target tool filter)
  find_program(VY_VALGRIND valgrind)
  get_target_property(environment ${target} CROSSCOMPILING_EMULATOR)
  if(NOT environment)
    set(environment)
  endif()
  if(VY_VALGRIND)
    add_test(NAME ${name}
             COMMAND ${environment} ${VY_VALGRIND} --tool=${tool} --error-exitcode=1 --quiet
                     $<TARGET_FILE:${target}> --gtest_filter=${filter}
             WORKING_DIRECTORY ${VY_OUT_DIR})
  else()
    add_test(NAME ${name}
             COMMAND sh -c "echo 'valgrind not found: ${tool} check not run'; [ \"$VY_REQUIRE_ORACLES\" = 1 ] && exit 1; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${tool} TIMEOUT 600 FAIL_REGULAR_EXPRESSION "Running 0 tests")
endfunction()

# vy_link_build_flags(<folder>): every target built in the folder and below
# it links vy_build_flags, the tree's common compile flags and definitions,
# as a private dependency: they stay out of the targets' link interfaces and
# of the installed package. Called once the whole tree is declared.
function(vy_link_build_flags folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      # First among its dependencies, so that the flags come where the
      # folder-wide ones came: before those of the libraries it links.
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT links)
        set(links)
      endif()
      set_property(TARGET ${target} PROPERTY LINK_LIBRARIES vy_build_flags ${links})
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    vy_link_build_flags(${subfolder})
  endforeach()
endfunction()
