# The files of the program's model (the library ctxviewer_model): every file
# of the model, CA-client and HTTP-transport folders, and the files without a
# widget of the framework and settings folders, each named by its stem (its
# .cpp and .h, or a header alone). The rest of the program is its windows.
# The layering test reads the same list (tests/layering).
set(VY_VIEWER_MODEL_FOLDERS ca model net)
set(VY_VIEWER_MODEL_FILES
  # Work cancel, the settings stores, texts of foreign libraries, the base
  # configuration file, the password policy, published property values, the
  # GUI-thread hop.
  framework/PasswordPolicy framework/PropInfoList framework/PropertyValues framework/TCBaseCFGFile
  framework/foreign_texts framework/gui_thread framework/qtext framework/registry framework/work_cancel
  # The CA and base configuration, the system descriptor, the update
  # registry, run and configuration, the object list, the shipped data.
  config/app_macros config/ca_base_config config/ca_config config/ca_texts config/enciphered_setting
  config/object_list config/shipped_data config/system_descriptor config/update_config config/update_log
  config/update_registry config/update_run config/update_signers)

# vy_viewer_model_sources(<out>): the model's files, absolute paths, sorted.
function(vy_viewer_model_sources out)
  set(root ${PROJECT_SOURCE_DIR}/ctxviewer)
  set(result)
  foreach(folder IN LISTS VY_VIEWER_MODEL_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/${folder}/*.cpp ${root}/${folder}/*.h)
    list(APPEND result ${found})
  endforeach()
  foreach(stem IN LISTS VY_VIEWER_MODEL_FILES)
    set(found)
    foreach(suffix .cpp .h)
      if(EXISTS ${root}/${stem}${suffix})
        list(APPEND found ${root}/${stem}${suffix})
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "The program's model names ${stem}, which has no .cpp or .h under ${root}")
    endif()
    list(APPEND result ${found})
  endforeach()
  list(SORT result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()
