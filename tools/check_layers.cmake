# Which layer may include what, checked over every source file of src/ on
# each build (and by a test on a tree of its own):
#   platform/                       the emulated PC: nothing of the program or the hosts
#   shell/ ansi/ viewer/ picker/    the program: the platform, never a host or SDL
#   host/render/ (not export.*)     the renderer: the platform, nothing of the program
#
#   cmake -DSOURCE_DIR=src [-DSTAMP=file] -P tools/check_layers.cmake
# fails with one line per include that breaks a rule; on success it touches STAMP.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR not set")
endif()

set(program_dirs "shell/|ansi/|viewer/|picker/")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(broken "")
foreach(file ${files})
  if(file MATCHES "^platform/")
    set(forbidden "^(host/|${program_dirs}|SDL|termios)")
    set(layer "the platform")
  elseif(file MATCHES "^(${program_dirs})")
    set(forbidden "^(host/|SDL|termios)")
    set(layer "the program")
  elseif(file MATCHES "^host/render/" AND NOT file MATCHES "^host/render/export\\.")
    set(forbidden "^(${program_dirs})")
    set(layer "the renderer")
  else()
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    if(header MATCHES "${forbidden}")
      string(APPEND broken "\n  ${file} includes ${header}, which ${layer} may not include")
    endif()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "the layers of src/ are crossed:${broken}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
