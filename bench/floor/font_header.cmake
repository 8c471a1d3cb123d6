# Writes floor_font.h (OUT) from the generated ROM font table (IN): the
# 8x16 glyphs as a C array, so that the floor program draws the same glyphs
# as the viewer and stays plain C.
file(READ ${IN} table)
string(REGEX MATCH "kRomFont8x16\\[4096\\] = {([^}]*)}" found "${table}")
if(NOT found)
  message(FATAL_ERROR "no 8x16 font in ${IN}")
endif()
file(WRITE ${OUT} "/* Generated from ${IN}. */\nstatic const unsigned char kFloorFont[4096] = {${CMAKE_MATCH_1}};\n")
