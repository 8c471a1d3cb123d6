# The layer rules of tools/check_layers.cmake on small trees of one file each:
# what a layer may not include fails the check (and so the build), naming the
# file and the header; what it may include passes.
#   cmake -DCHECK=tools/check_layers.cmake -DWORK=DIR -P tests/layer_rules_test.cmake
set(cases
  # file                    included header           the check
  # Nothing of the program includes a host, SDL or termios.
  "shell/a.cpp"             "host/host.h"             fails
  "ansi/a.h"                "host/render/render.h"    fails
  "picker/a.cpp"            "<SDL2/SDL.h>"            fails
  "viewer/a.cpp"            "<termios.h>"             fails
  "platform/a.cpp"          "host/host.h"             fails
  # The program's folders in their order: nothing includes a folder above it.
  "platform/a.h"            "viewer/display.h"        fails
  "platform/a.cpp"          "ansi/picture.h"          fails
  "ansi/a.cpp"              "viewer/display.h"        fails
  "ansi/a.cpp"              "picker/pick_file.h"      fails
  "ansi/a.h"                "shell/program.h"         fails
  "viewer/a.cpp"            "shell/program.h"         fails
  "picker/a.cpp"            "shell/selection.h"       fails
  # Picker and viewer side by side: neither includes the other.
  "picker/a.cpp"            "viewer/display.h"        fails
  "viewer/a.h"              "picker/pick_file.h"      fails
  # Each folder includes its own and those below it.
  "shell/a.cpp"             "platform/machine.h"      passes
  "shell/a.cpp"             "viewer/display.h"        passes
  "shell/a.cpp"             "picker/pick_file.h"      passes
  "shell/a.cpp"             "ansi/picture.h"          passes
  "viewer/a.cpp"            "ansi/picture.h"          passes
  "viewer/a.cpp"            "viewer/keys.h"           passes
  "picker/a.cpp"            "ansi/sauce.h"            passes
  "picker/a.cpp"            "platform/toolkit.h"      passes
  "ansi/a.cpp"              "platform/machine.h"      passes
  "ansi/a.cpp"              "ansi/modern.h"           passes
  "platform/a.cpp"          "platform/vga.h"          passes
  # The hosts enter the program at shell/ only (ansi/sauce.h, a parser of
  # bytes, for --info); the renderer needs nothing of the program.
  "host/render/a.cpp"       "ansi/picture.h"          fails
  "host/render/a.cpp"       "shell/program.h"         fails
  "host/a.cpp"              "viewer/display.h"        fails
  "host/web/a.cpp"          "picker/pick_file.h"      fails
  "host/render/export.cpp"  "ansi/picture.h"          fails
  "host/a.cpp"              "shell/program.h"         passes
  "host/a.cpp"              "ansi/sauce.h"            passes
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
