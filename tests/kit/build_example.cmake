# Installs the kit into a scratch prefix, builds the example plug-in from the
# sources the kit installed, with nothing of the source tree on its paths,
# and installs it where the kit says plug-ins go. Then installs everything
# into a second prefix: plug-ins get the programs' mode there.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

# The permission bits of a file, as stat prints them ("755").
function(mode_of path variable)
  execute_process(COMMAND stat -c %a ${path} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${variable} "${mode}" PARENT_SCOPE)
endfunction()

run("installing the kit" ${CMAKE_COMMAND} --install ${BUILD_DIR} --component kit --prefix ${prefix})
foreach(file include/corvane/include_plugininfo.h include/corvane/include_parsetree.h
             share/corvane/examples/log_plugin/CMakeLists.txt share/corvane/examples/log_plugin/log_plugin.c)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the kit lacks ${file}")
  endif()
endforeach()
set(example ${prefix}/share/corvane/examples/log_plugin)
foreach(file CMakeLists.txt log_plugin.c)
  file(READ ${EXAMPLE_DIR}/${file} original)
  file(READ ${example}/${file} installed)
  if(NOT original STREQUAL installed)
    message(FATAL_ERROR "the kit's ${file} differs from examples/log_plugin/${file}")
  endif()
endforeach()

run("configuring the example against the kit" ${CMAKE_COMMAND} -S ${example} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_FLAGS=-Wall\ -Wextra\ -pedantic\ -Werror)
run("building the example" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
if(NOT EXISTS ${WORK_DIR}/build/log_plugin.so)
  message(FATAL_ERROR "the example built no log_plugin.so")
endif()
# Its own install goes where the kit's host reads plug-ins, whatever prefix it is given.
run("installing the example" ${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${WORK_DIR}/elsewhere)
set(installed ${prefix}/lib/corvane/log_plugin.so)
if(NOT EXISTS ${installed})
  message(FATAL_ERROR "the example did not install into ${prefix}/lib/corvane")
endif()
mode_of(${installed} example_mode)
if(NOT example_mode STREQUAL "755")
  message(FATAL_ERROR "the example installed with mode ${example_mode}, not 755")
endif()

# Everything: the host's plug-ins with the host's mode.
run("installing everything" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/full)
# (A build without the Qt parts installs the command-line tool alone.)
set(program ${WORK_DIR}/full/bin/ostrel)
if(NOT EXISTS ${program})
  set(program ${WORK_DIR}/full/bin/corvane)
endif()
mode_of(${program} host_mode)
file(GLOB plugins ${WORK_DIR}/full/lib/corvane/plugin_*.so)
if(NOT plugins AND EXISTS ${WORK_DIR}/full/bin/ostrel)
  message(FATAL_ERROR "the full install holds the host but no plug-ins")
endif()
foreach(plugin ${plugins})
  mode_of(${plugin} plugin_mode)
  if(NOT plugin_mode STREQUAL host_mode)
    message(FATAL_ERROR "${plugin} installed with mode ${plugin_mode}, ${program} with ${host_mode}")
  endif()
endforeach()
# The installed tool finds its drawing module (lib/corvane/drawing), which the
# host does not take for a plug-in.
if(EXISTS ${WORK_DIR}/full/lib/corvane/drawing/corvane_drawing.so)
  run("drawing with the installed tool" ${WORK_DIR}/full/bin/corvane t3d render ${SAMPLE} -o ${WORK_DIR}/drawn.png)
  if(NOT EXISTS ${WORK_DIR}/drawn.png)
    message(FATAL_ERROR "the installed tool drew no picture")
  endif()
  mode_of(${WORK_DIR}/full/lib/corvane/drawing/corvane_drawing.so drawing_mode)
  if(NOT drawing_mode STREQUAL host_mode)
    message(FATAL_ERROR "the drawing module installed with mode ${drawing_mode}, ${program} with ${host_mode}")
  endif()
endif()
message(STATUS "example plug-in built and installed: ${installed}; ${WORK_DIR}/full: plug-ins ${host_mode} as the programs")
