# The data files the container program reads, laid out as in the user's data
# folder ($APPLDATA$), where the program copies those missing at its start.
# The build puts them in the data folder relative to the program's prefix
# (<prefix>/share/velmar, i.e. "../share/velmar" from the program); the crypto
# template is made from its text list.
set(VIEWER_SHIPPED_DATA
  xcfg/VyX509_CTXViewer.xcfg
  nctx/vyx509Template2.pft
  p11Depot.xcfg)
set(VIEWER_DATA_OUT_DIR ${VY_BUILD_DATADIR})

add_executable(make_crypto_template ${CMAKE_CURRENT_LIST_DIR}/make_crypto_template.cpp)
target_include_directories(make_crypto_template PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(make_crypto_template PRIVATE VyX509Core rtl OpenSSL::Crypto)

set(viewer_data_outputs)
foreach(item IN LISTS VIEWER_SHIPPED_DATA)
  set(out ${VIEWER_DATA_OUT_DIR}/${item})
  if(item MATCHES "\\.pft$")
    string(REGEX REPLACE "\\.pft$" ".txt" list ${item})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VIEWER_DATA_OUT_DIR}/nctx
      COMMAND make_crypto_template ${CMAKE_CURRENT_LIST_DIR}/${list} ${out}
      DEPENDS make_crypto_template ${CMAKE_CURRENT_LIST_DIR}/${list}
      COMMENT "Making the crypto-parameter template ${item}")
  else()
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_LIST_DIR}/${item} ${out}
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${item})
  endif()
  list(APPEND viewer_data_outputs ${out})
endforeach()
add_custom_target(ctxviewer_data ALL DEPENDS ${viewer_data_outputs})
