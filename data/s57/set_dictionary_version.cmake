# Build step: a copy of dictionary source with another version number.
#   cmake -DSOURCE=in.shm -DOUTPUT=out.shm -DVERSION=33 -P set_dictionary_version.cmake
# The one catalogue serves two editions of S-57 data, and data sets choose
# their dictionary by version number, so each edition needs its own file.
file(READ ${SOURCE} text)
string(REGEX MATCH "\nint4 version [0-9]+;" line "${text}")
if(NOT line)
  message(FATAL_ERROR "${SOURCE}: no \"int4 version\" line")
endif()
string(REPLACE "${line}" "\nint4 version ${VERSION};" text "${text}")
file(WRITE ${OUTPUT} "${text}")
