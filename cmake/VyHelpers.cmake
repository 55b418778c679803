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

# vy_add_gtest(NAME <name> [SOURCES ...] [LIBS ...] [DIR <folder>] [PROPERTIES ...])
# One GoogleTest executable. Without SOURCES it takes every .cpp of DIR (default:
# the current source folder). Tests are discovered after the build; the working
# folder is the build's bin folder, where the libraries and the engine live.
function(vy_add_gtest)
  cmake_parse_arguments(T "" "NAME;DIR;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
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
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    VY_TEST_BIN_DIR="${VY_OUT_DIR}"
    VY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VY_STANDARDS_DIR="${PROJECT_SOURCE_DIR}/tests/data/standards")
  # Tests run side by side on few cores: idle OpenMP threads must sleep, not
  # spin, or parallel sections slow down by orders of magnitude.
  set(env "OMP_WAIT_POLICY=PASSIVE")
  if(T_ENV)
    list(APPEND env ${T_ENV})
  endif()
  set(props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${VY_OUT_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# vy_stamp_version(<target>): the target's binary carries the build's version
# as an ELF note (see cmake/version_note.c.in), which getFileVerInfo reads.
set(VY_VERSION_BUILD 0 CACHE STRING "Build number stamped into the binaries' version note")
function(vy_stamp_version target)
  set(note ${PROJECT_BINARY_DIR}/generated/version_note.c)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_note.c.in ${note} @ONLY)
  target_sources(${target} PRIVATE ${note})
endfunction()
