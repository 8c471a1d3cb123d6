# Which folder may include what, checked over every source file of src/ on
# each build (and by a test on a tree of its own). The program's folders are
# ordered, and a file includes only its own folder and those below it:
#
#   shell/                          the program's entry and its passes: every folder below
#   picker/   viewer/               side by side: neither includes the other
#   ansi/                           reading pictures: the platform only
#   platform/                       the emulated PC: nothing of the program or the hosts
#
# None of them includes a host, SDL or termios. The hosts stand outside the
# program: they drive the machine and enter the program at shell/ (and read
# SAUCE records and FILE_ID.DIZ descriptions with ansi/sauce.h and ansi/diz.h,
# parsers of bytes that keep no state);
# the renderer (host/render/, not export.*) needs nothing of the program.
#
#   cmake -DSOURCE_DIR=src [-DSTAMP=file] -P tools/check_layers.cmake
# fails with one line per include that breaks a rule; on success it touches STAMP.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers.cmake: SOURCE_DIR not set")
endif()

set(outside "host/|SDL|termios")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(broken "")
foreach(file ${files})
  set(allowed "")
  if(file MATCHES "^platform/")
    set(forbidden "^(${outside}|shell/|picker/|viewer/|ansi/)")
    set(layer "the platform")
  elseif(file MATCHES "^ansi/")
    set(forbidden "^(${outside}|shell/|picker/|viewer/)")
    set(layer "ansi/ (above the platform only)")
  elseif(file MATCHES "^viewer/")
    set(forbidden "^(${outside}|shell/|picker/)")
    set(layer "viewer/ (above ansi/, beside picker/)")
  elseif(file MATCHES "^picker/")
    set(forbidden "^(${outside}|shell/|viewer/)")
    set(layer "picker/ (above ansi/, beside viewer/)")
  elseif(file MATCHES "^shell/")
    set(forbidden "^(${outside})")
    set(layer "the program")
  elseif(file MATCHES "^host/render/" AND NOT file MATCHES "^host/render/export\\.")
    set(forbidden "^(shell/|picker/|viewer/|ansi/)")
    set(layer "the renderer")
  elseif(file MATCHES "^host/")
    set(forbidden "^(picker/|viewer/|ansi/)")
    set(allowed "^ansi/(sauce|diz)\\.h$")
    set(layer "a host (which enters the program at shell/)")
  else()
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" header "${line}")
    if(header MATCHES "${forbidden}" AND NOT (allowed AND header MATCHES "${allowed}"))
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
