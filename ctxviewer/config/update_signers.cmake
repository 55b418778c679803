# vy_update_signer_list(<target> <OBJECT|STATIC> <folder>)
# A library of one generated source that defines builtInUpdateSigners() with
# the DER certificates (*.der, *.cer) of the folder, in file-name order.
function(vy_update_signer_list target kind folder)
  file(GLOB ders CONFIGURE_DEPENDS ${folder}/*.der ${folder}/*.cer)
  list(SORT ders)
  # A changed certificate regenerates the list, not only an added or removed one.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ders})
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(der IN LISTS ders)
    file(READ ${der} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char kSigner${index}[] = {${bytes}};\n")
    string(APPEND entries "    {kSigner${index}, sizeof kSigner${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    set(body "  *count = 0;\n  return nullptr;\n")
  else()
    string(CONCAT body "  static const TUpdateSignerDer signers[] = {\n${entries}  };\n"
           "  *count = sizeof signers / sizeof signers[0];\n  return signers;\n")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT
"// Generated from the certificates of ${folder}.
#include \"ctxviewer/config/update_signers.h\"

namespace {
${arrays}}  // namespace

const TUpdateSignerDer* builtInUpdateSigners(size_t* count) {
${body}}
" @ONLY)
  add_library(${target} ${kind} ${source})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
