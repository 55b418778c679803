# What `cmake --install` lays out: the libraries with their SONAMEs, their
# public headers under include/vyx509/, pkg-config and CMake package files,
# the engine in OpenSSL's engines folder, the program with its data, desktop
# entry and manual pages.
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

# What a development package holds (the libraries' unversioned links, the
# headers, the pkg-config and CMake package files) is the component
# Development; `cmake --install build --component Development` lays it out
# alone, so that a packager can put it in a package of its own.
install(TARGETS rtl VyX509Core_installed VyX509API_installed EXPORT VyX509Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
# The plug-ins are opened by their SONAME and linked by no caller with -l:
# they get no unversioned link.
install(TARGETS p11Depot_installed VyX509db LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
if(TARGET VyX509APIDialogs)
  install(TARGETS VyX509APIDialogs LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
endif()
install(TARGETS velmar_engine LIBRARY DESTINATION ${VY_INSTALL_ENGINESDIR})

# The public headers below include/vyx509/ (cmake/VyInstallHeaders.cmake):
# the C headers at its top (#include <VyX509API.h> with -I<includedir>/vyx509),
# and the C++ headers in their source folders.
include(${PROJECT_SOURCE_DIR}/cmake/VyInstallHeaders.cmake)
list(TRANSFORM VY_C_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${VY_C_HEADERS} DESTINATION ${VY_INSTALL_INCLUDEDIR} COMPONENT Development)
# A header that moved in the source tree keeps the path callers include it by
# (VY_PUBLIC_HEADER_KEPT_PATHS): it is installed there, and the installed
# headers that include it name it there too. Those are copies made when the
# build is configured, remade when their source changes.
set(kept_sources "")
set(kept_targets "")
foreach(pair IN LISTS VY_PUBLIC_HEADER_KEPT_PATHS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 kept)
  list(APPEND kept_sources ${source})
  list(APPEND kept_targets ${kept})
endforeach()
foreach(header IN LISTS VY_PUBLIC_HEADERS)
  set(installed ${header})
  list(FIND kept_sources ${header} at)
  if(at GREATER -1)
    list(GET kept_targets ${at} installed)
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/${header} text)
  set(rewritten "${text}")
  foreach(source kept IN ZIP_LISTS kept_sources kept_targets)
    string(REPLACE "#include \"${source}\"" "#include \"${kept}\"" rewritten "${rewritten}")
  endforeach()
  get_filename_component(folder ${installed} DIRECTORY)
  get_filename_component(name ${installed} NAME)
  if(rewritten STREQUAL text)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${VY_INSTALL_INCLUDEDIR}/${folder}
      RENAME ${name} COMPONENT Development)
  else()
    set(copy ${PROJECT_BINARY_DIR}/installed-headers/${installed})
    set(previous "")
    if(EXISTS ${copy})
      file(READ ${copy} previous)
    endif()
    if(NOT previous STREQUAL rewritten)
      file(WRITE ${copy} "${rewritten}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
    install(FILES ${copy} DESTINATION ${VY_INSTALL_INCLUDEDIR}/${folder} COMPONENT Development)
  endif()
endforeach()

# pkg-config files for the core and API libraries.
foreach(pc VyX509Core VyX509API)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endforeach()

# find_package(VyX509): the imported targets VyX509::rtl, VyX509::Core, VyX509::API.
install(EXPORT VyX509Targets NAMESPACE VyX509:: DESTINATION ${VY_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VyX509Config.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/VyX509Config.cmake INSTALL_DESTINATION ${VY_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/VyX509ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/VyX509Config.cmake ${PROJECT_BINARY_DIR}/cmake/VyX509ConfigVersion.cmake
  DESTINATION ${VY_INSTALL_CMAKEDIR} COMPONENT Development)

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
  # The manual pages, made from the program's usage text when installing
  # (the program answers --help without a display and writes no settings)
  # and the page of each language (ctxviewer/man): the program's default
  # language, Ukrainian, in man1, the texts' source language, Russian, in ru/man1.
  foreach(page "man1;2;uk" "ru/man1;0;ru")
    list(GET page 0 folder)
    list(GET page 1 language)
    list(GET page 2 locale)
    set(man_page ${PROJECT_BINARY_DIR}/man/${folder}/VyX509_CTXViewer.1)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DPROGRAM=$<TARGET_FILE:VyX509_CTXViewer>\"
      \"-DHOME_DIR=${PROJECT_BINARY_DIR}/man/home\" -DLANGUAGE_ID=${language}
      \"-DTEMPLATE=${PROJECT_SOURCE_DIR}/ctxviewer/man/VyX509_CTXViewer.${locale}.1.in\" \"-DOUT=${man_page}\"
      -P \"${PROJECT_SOURCE_DIR}/cmake/VyManPage.cmake\" COMMAND_ERROR_IS_FATAL ANY)")
    install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder})
  endforeach()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyx509)
