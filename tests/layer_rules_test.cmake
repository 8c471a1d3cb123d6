# The layer rules of tools/check_layers.cmake on small trees of one file each:
# what a layer may not include fails the check (and so the build), naming the
# file and the header; what it may include passes.
#   cmake -DCHECK=tools/check_layers.cmake -DWORK=DIR -P tests/layer_rules_test.cmake
set(cases
  # file                    included header           the check
  "shell/a.cpp"             "host/host.h"             fails
  "ansi/a.h"                "host/render/render.h"    fails
  "picker/a.cpp"            "<SDL2/SDL.h>"            fails
  "viewer/a.cpp"            "<termios.h>"             fails
  "platform/a.h"            "viewer/display.h"        fails
  "platform/a.cpp"          "host/host.h"             fails
  "host/render/a.cpp"       "ansi/picture.h"          fails
  "shell/a.cpp"             "platform/machine.h"      passes
  "host/a.cpp"              "shell/program.h"         passes
  "host/render/export.cpp"  "shell/program.h"         passes
  "host/render/a.cpp"       "platform/machine.h"      passes)

set(failures "")
set(n 0)
list(LENGTH cases count)
while(n LESS count)
  list(SUBLIST cases ${n} 3 c)
  list(GET c 0 file)
  list(GET c 1 header)
  list(GET c 2 expected)
  math(EXPR n "${n} + 3")
  set(tree "${WORK}/case${n}")
  file(REMOVE_RECURSE "${tree}")
  if(header MATCHES "^<")
    file(WRITE "${tree}/${file}" "// a case\n#include ${header}\n")
  else()
    file(WRITE "${tree}/${file}" "// a case\n  #  include \"${header}\"  // indented\n")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" -P "${CHECK}"
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(REGEX REPLACE "^<(.*)>$" "\\1" bare "${header}")
  if(expected STREQUAL "fails")
    if(result EQUAL 0 OR NOT output MATCHES "${file} includes ${bare}")
      string(APPEND failures "\n  ${file} with ${header}: should fail naming both, got ${result}: ${output}")
    endif()
  elseif(NOT result EQUAL 0)
    string(APPEND failures "\n  ${file} with ${header}: should pass, got ${result}: ${output}")
  endif()
endwhile()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "layer rules:${failures}")
endif()
