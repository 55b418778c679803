# The folders of an installed tree (GNU layout) and the paths between them
# that the libraries compile in, so that an installed tree finds its engine
# and data wherever its prefix lies (cmake --install --prefix P relocates it
# whole: every folder below is relative to the prefix).
include(GNUInstallDirs)

set(VY_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmar)
set(VY_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vyx509)
set(VY_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VyX509)

# The engine goes where OpenSSL looks for engines: its own folder for the
# system prefix, <libdir>/engines-<major> below any other prefix.
string(REGEX MATCH "^[0-9]+" openssl_major "${OPENSSL_VERSION}")
set(VY_INSTALL_ENGINESDIR ${CMAKE_INSTALL_LIBDIR}/engines-${openssl_major})
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  find_program(VY_OPENSSL_CLI openssl)
  if(VY_OPENSSL_CLI)
    execute_process(COMMAND ${VY_OPENSSL_CLI} version -e OUTPUT_VARIABLE engines_line OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(engines_line MATCHES "ENGINESDIR: \"/usr/([^\"]+)\"")
      set(VY_INSTALL_ENGINESDIR ${CMAKE_MATCH_1})
    endif()
  endif()
endif()

# Paths compiled into the libraries, from the library folder.
file(RELATIVE_PATH VY_LIBDIR_TO_DATADIR /prefix/${CMAKE_INSTALL_LIBDIR} /prefix/${VY_INSTALL_DATADIR})
file(RELATIVE_PATH VY_LIBDIR_TO_ENGINESDIR /prefix/${CMAKE_INSTALL_LIBDIR} /prefix/${VY_INSTALL_ENGINESDIR})
# The program finds the libraries from its own folder.
file(RELATIVE_PATH VY_BINDIR_TO_LIBDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
# The pkg-config files name the prefix from their own folder.
file(RELATIVE_PATH VY_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
# The build tree lays out the shipped data as the installed tree does, in
# share/velmar/ beside the bin/ folder that holds everything that runs.
set(VY_BUILD_DATADIR ${CMAKE_BINARY_DIR}/share/velmar)
