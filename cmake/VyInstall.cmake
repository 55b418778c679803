# What `cmake --install` lays out: the libraries with their SONAMEs, the C
# headers of the flat interface and the C++ headers of the libraries under
# include/vyx509/, pkg-config and CMake package files, the engine in
# OpenSSL's engines folder, the program with its data and desktop entry.
include(CMakePackageConfigHelpers)

# The core, API and token libraries are installed as a second link of the
# same objects (no second compile), with a version script that exports what
# their callers use (core/VyX509Core.map, api/VyX509API.map,
# p11/p11Depot.map). The build tree's libraries keep every symbol visible for
# the tests of their inner parts. Each installed library links the installed
# ones below it, so a call to a hidden symbol fails its link.
set(VY_INSTALLED_LIBDIR ${PROJECT_BINARY_DIR}/installed-libs)
function(vy_add_installed_library lib map)
  set(installed ${lib}_installed)
  add_library(${installed} SHARED $<TARGET_OBJECTS:${lib}>)
  get_target_property(deps ${lib} LINK_LIBRARIES)
  list(TRANSFORM deps REPLACE "^(VyX509Core|VyX509API)$" "\\1_installed")
  get_target_property(includes ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  target_link_libraries(${installed} PUBLIC ${deps})
  set_target_properties(${installed} PROPERTIES
    OUTPUT_NAME ${lib}
    LIBRARY_OUTPUT_DIRECTORY ${VY_INSTALLED_LIBDIR}
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    LINK_DEPENDS ${map})
  target_link_options(${installed} PRIVATE -Wl,--version-script=${map} ${VY_LINK_NO_UNDEFINED})
endfunction()
vy_add_installed_library(VyX509Core ${PROJECT_SOURCE_DIR}/core/VyX509Core.map)
vy_add_installed_library(VyX509API ${PROJECT_SOURCE_DIR}/api/VyX509API.map)
vy_add_installed_library(p11Depot ${PROJECT_SOURCE_DIR}/p11/p11Depot.map)

set(VY_INSTALLED_LIBRARIES rtl VyX509Core VyX509API p11Depot VyX509db
  VyX509Core_installed VyX509API_installed p11Depot_installed)
if(TARGET VyX509APIDialogs)
  list(APPEND VY_INSTALLED_LIBRARIES VyX509APIDialogs)
endif()
foreach(lib IN LISTS VY_INSTALLED_LIBRARIES)
  set_target_properties(${lib} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
endforeach()
set_target_properties(rtl PROPERTIES EXPORT_NAME rtl)
set_target_properties(VyX509Core_installed PROPERTIES EXPORT_NAME Core)
set_target_properties(VyX509API_installed PROPERTIES EXPORT_NAME API)

# The installed tree's relative paths (cmake/VyInstallDirs.cmake), used by
# the build tree too, where they lead nowhere and everything is found beside
# the libraries.
target_compile_definitions(rtl PRIVATE VY_LIBDIR_TO_DATADIR="${VY_LIBDIR_TO_DATADIR}")
target_compile_definitions(VyX509Core PRIVATE VY_LIBDIR_TO_ENGINESDIR="${VY_LIBDIR_TO_ENGINESDIR}")

install(TARGETS rtl VyX509Core_installed VyX509API_installed EXPORT VyX509Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS p11Depot_installed VyX509db LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET VyX509APIDialogs)
  install(TARGETS VyX509APIDialogs LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS velmar_engine LIBRARY DESTINATION ${VY_INSTALL_ENGINESDIR})

# The flat interface for C callers: <vyx509/VyX509API.h> and its companions.
set(VY_C_HEADERS
  ${PROJECT_SOURCE_DIR}/api/flatapi/VyX509API.h
  ${PROJECT_SOURCE_DIR}/api/flatapi/VyX509Codes.h
  ${PROJECT_SOURCE_DIR}/api/flatapi/VyX509Devices.h
  ${PROJECT_SOURCE_DIR}/api/flatapi/VyX509Services.h
  ${PROJECT_SOURCE_DIR}/api/flatapi/VyX509Texts.h)
install(FILES ${VY_C_HEADERS} DESTINATION ${VY_INSTALL_INCLUDEDIR})
# The libraries' C++ headers keep their folders, as the sources include them
# ("core/x509/x509_cert.h" below include/vyx509/).
# Folders without a header are left out, so that no folder is empty.
install(DIRECTORY rtl core api DESTINATION ${VY_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h"
  PATTERN "api/dialogs" EXCLUDE PATTERN "core/translations" EXCLUDE)

# pkg-config files for the core and API libraries.
foreach(pc VyX509Core VyX509API)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# find_package(VyX509): the imported targets VyX509::rtl, VyX509::Core, VyX509::API.
install(EXPORT VyX509Targets NAMESPACE VyX509:: DESTINATION ${VY_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VyX509Config.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/VyX509Config.cmake INSTALL_DESTINATION ${VY_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/VyX509ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/VyX509Config.cmake ${PROJECT_BINARY_DIR}/cmake/VyX509ConfigVersion.cmake
  DESTINATION ${VY_INSTALL_CMAKEDIR})

# Data the libraries read: the translation table.
install(FILES ${PROJECT_SOURCE_DIR}/core/translations/VyX509Translations.transl DESTINATION ${VY_INSTALL_DATADIR})

if(TARGET VyX509_CTXViewer)
  # Building the program (./run.sh builds only it) builds everything the
  # install lays out: the object-database engine it loads by name and the
  # installed variants of the libraries.
  add_dependencies(VyX509_CTXViewer VyX509db VyX509Core_installed VyX509API_installed p11Depot_installed)
  set_target_properties(VyX509_CTXViewer PROPERTIES INSTALL_RPATH "$ORIGIN/${VY_BINDIR_TO_LIBDIR}")
  install(TARGETS VyX509_CTXViewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Every data file the program reads, as the build lays them out (the
  # crypto template is made at build time).
  install(DIRECTORY ${VY_BUILD_DATADIR}/ DESTINATION ${VY_INSTALL_DATADIR})
  install(FILES ${PROJECT_SOURCE_DIR}/ctxviewer/desktop/vyx509-ctxviewer.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/ctxviewer/desktop/vyx509-ctxviewer.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # The manual page, made from the program's usage text when installing (the
  # program answers --help without a display or settings).
  set(man_page ${PROJECT_BINARY_DIR}/man/VyX509_CTXViewer.1)
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DPROGRAM=$<TARGET_FILE:VyX509_CTXViewer>\"
    \"-DHOME_DIR=${PROJECT_BINARY_DIR}/man/home\" \"-DOUT=${man_page}\" -P \"${PROJECT_SOURCE_DIR}/cmake/VyManPage.cmake\"
    COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyx509)
