# Adds every subfolder of the current source folder that has a CMakeLists.txt.
# The Qt parts' folders are skipped in builds without them (tests/support
# leaves out its Qt fixtures there by itself).
function(corvane_add_subfolders)
  set(gui_dirs host browser explorer mapview)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir ${entries})
    get_filename_component(name ${dir} NAME)
    if(NOT CORVANE_GUI AND name IN_LIST gui_dirs)
      continue()
    endif()
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
