# A window test program run again on an X server (xvfb-run), so that the
# windows are drawn by the xcb platform as a user's are, not only offscreen.
# Without xvfb-run the test is skipped (77), and fails where the oracles are
# required (VY_REQUIRE_ORACLES=1).
#
#   vy_add_xvfb_test(NAME <test> TARGET <test program> TIMEOUT <seconds>
#                    [FILTERS <gtest filter>...] [ONE_PROCESS_EACH] [IN_OUT_DIR]
#                    [ENV <NAME=value>...])
# FILTERS: the cases run (all when none is given), in one process, or in one
# process a filter with ONE_PROCESS_EACH; IN_OUT_DIR: run in the output folder.
function(vy_add_xvfb_test)
  cmake_parse_arguments(X "ONE_PROCESS_EACH;IN_OUT_DIR" "NAME;TARGET;TIMEOUT" "FILTERS;ENV" ${ARGN})
  set(guard "command -v xvfb-run >/dev/null || { [ \"$VY_REQUIRE_ORACLES\" = 1 ] && echo 'xvfb-run (xvfb) is missing' && exit 1; exit 77; }")
  if(X_ONE_PROCESS_EACH)
    list(JOIN X_FILTERS "' '" each)
    set(run "for t in '${each}'; do xvfb-run -a \"$0\" --gtest_filter=\"$t\" || exit 1; done")
  elseif(X_FILTERS)
    list(JOIN X_FILTERS ":" filter)
    set(run "exec xvfb-run -a \"$0\" --gtest_filter='${filter}'")
  else()
    set(run "exec xvfb-run -a \"$0\"")
  endif()
  set(where)
  if(X_IN_OUT_DIR)
    set(where WORKING_DIRECTORY ${VY_OUT_DIR})
  endif()
  add_test(NAME ${X_NAME} COMMAND sh -c "${guard}; ${run}" $<TARGET_FILE:${X_TARGET}> ${where})
  set(env VY_TEST_QPA=xcb ${X_ENV})
  set_tests_properties(${X_NAME} PROPERTIES ENVIRONMENT "${env}" SKIP_RETURN_CODE 77 TIMEOUT ${X_TIMEOUT})
endfunction()
