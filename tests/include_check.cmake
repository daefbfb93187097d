# Fails when an #include in SOURCE names a path with "../" or from the root: such a path would
# reach a header of a higher layer around the include roots the build gives each library.
file(GLOB_RECURSE files ${SOURCE}/*.h ${SOURCE}/*.cpp)
set(bad "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\.|/)")
  foreach(line IN LISTS lines)
    list(APPEND bad "${file}: ${line}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" bad)
  message(FATAL_ERROR "Includes around the layers:\n${bad}")
endif()
