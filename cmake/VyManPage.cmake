# Writes a manual page of the program from its usage text: runs PROGRAM
# --help and --version with a home of their own whose only setting is the
# interface language LANGUAGE_ID (0 the texts' source language, 2 Ukrainian)
# and puts the text into the page TEMPLATE (in that language), at OUT.
# cmake -DPROGRAM=<file> -DHOME_DIR=<folder> -DLANGUAGE_ID=<id> -DTEMPLATE=<file> -DOUT=<file> -P VyManPage.cmake
file(REMOVE_RECURSE ${HOME_DIR})
file(WRITE ${HOME_DIR}/.config/Velmar/vyrtl.ini "[Language]\nID=${LANGUAGE_ID}\n")
set(environment HOME=${HOME_DIR} XDG_CONFIG_HOME=${HOME_DIR}/.config XDG_DATA_HOME=${HOME_DIR}/.local/share
  XDG_STATE_HOME=${HOME_DIR}/.local/state XDG_CACHE_HOME=${HOME_DIR}/.cache)
foreach(request help version)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${environment}
    ${PROGRAM} --${request} OUTPUT_VARIABLE ${request} RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR "${${request}}" STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --${request} failed (${status})")
  endif()
endforeach()
file(REMOVE_RECURSE ${HOME_DIR})

# roff: a backslash is written \e, a line starting with a dot or an
# apostrophe is guarded by \&, a minus sign is \-.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX MATCH "[0-9][0-9.]*$" version_number "${version}")
string(TIMESTAMP year "%Y" UTC)
file(READ ${TEMPLATE} page)
string(REPLACE "@YEAR@" "${year}" page "${page}")
string(REPLACE "@VERSION@" "${version_number}" page "${page}")
string(REPLACE "@HELP@" "${help}" page "${page}")
file(WRITE ${OUT} "${page}")
