# Fails when an include in SOURCE (src/) reaches outside the layers, and names each such
# include. Every file of SOURCE is read as the compiler reads it, spliced lines ("\" at a
# line's end) joined and each comment a blank, and every #include, #include_next and #import
# directive (also as "%:include") is checked:
# - it names its file in quotes or angle brackets, not through a macro;
# - the path holds no "..", no "." step, no backslash, and is not absolute;
# - in the folder of a library, a path that begins with the folder of another library names
#   one that this library may see (cmake/layers.cmake: a lower floor, never an adapter).
# A file directly in SOURCE belongs to the program, which may include every library; any other
# folder of SOURCE must be a library's.
#   cmake -DSOURCE=<src> -DMODULE=<cmake/layers.cmake> -DFLOORS=a|b c|d -DADAPTERS=b
#         -P include_check.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var SOURCE MODULE FLOORS ADAPTERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "include_check: ${var} is not set")
  endif()
endforeach()
include(${MODULE})
aero_read_floors("${FLOORS}" "${ADAPTERS}")
aero_floor_libraries(libraries)

set(directive "(#|%:)[ \t]*(include_next|include|import)")

file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
list(SORT files)
set(faults "")
set(folders_seen "")
foreach(file IN LISTS files)
  set(library "")
  if(file MATCHES "^([^/]+)/")
    set(library ${CMAKE_MATCH_1})
    if(NOT library IN_LIST libraries)
      if(NOT library IN_LIST folders_seen)
        list(APPEND faults "src/${library} is the folder of no library on a floor")
        list(APPEND folders_seen ${library})
      endif()
      continue()
    endif()
  endif()

  file(READ ${SOURCE}/${file} text)
  # A list item may hold no ";" and no unmatched brackets; none of them matters here.
  string(REGEX REPLACE "[][;]" "," text "${text}")
  string(REGEX REPLACE "\\\\\r?\n" "" text "${text}")
  # A comment is one blank to the compiler, wherever it stands: before "#" or after it.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX MATCHALL "(^|\n)[ \t]*${directive}[^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "^${directive}[ \t]*" "" operand "${line}")
    if(operand MATCHES "^\"([^\"]*)\"")
      set(path "${CMAKE_MATCH_1}")
    elseif(operand MATCHES "^<([^>]*)>")
      set(path "${CMAKE_MATCH_1}")
    else()
      list(APPEND faults "${file}: ${line}: an include through a macro, not a named file")
      continue()
    endif()
    if(path MATCHES "\\\\")
      list(APPEND faults "${file}: ${line}: a backslash in an include path")
    elseif(path MATCHES "^/" OR path MATCHES "^[A-Za-z]:")
      list(APPEND faults "${file}: ${line}: an absolute include path")
    elseif(path MATCHES "\\.\\.")
      list(APPEND faults "${file}: ${line}: \"..\" in an include path")
    elseif(path MATCHES "(^|/)\\.(/|$)")
      list(APPEND faults "${file}: ${line}: a \".\" step in an include path")
    elseif(library AND path MATCHES "^([^/]+)/")
      set(other ${CMAKE_MATCH_1})
      if(other IN_LIST libraries AND NOT other STREQUAL library)
        aero_layer_fault(${library} ${other} fault)
        if(fault)
          list(APPEND faults "${file}: ${line}: ${library} may not include ${other}: ${fault}")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "Includes outside the layers:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include within the layers")
