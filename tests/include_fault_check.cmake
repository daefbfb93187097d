# Shows that the include check catches a fault: writes one source holding TEXT (a "'" stands
# for '"', "\n" for a line end) as FILE of a scratch src/ and runs include_check.cmake on it.
# With EXPECT, the check must fail and name EXPECT; without it, the check must pass.
#   cmake -DCHECK=<include_check.cmake> -DMODULE=... -DFLOORS=... -DADAPTERS=... -DFILE=a/b.cpp
#         -DTEXT=... [-DEXPECT=...] -DWORK=<scratch dir> -P include_fault_check.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var CHECK MODULE FLOORS ADAPTERS FILE TEXT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "include_fault_check: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
string(REPLACE "'" "\"" text "${TEXT}")
string(REPLACE "\\n" "\n" text "${text}")
file(WRITE ${WORK}/src/${FILE} "${text}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK}/src -DMODULE=${MODULE}
                        -DFLOORS=${FLOORS} -DADAPTERS=${ADAPTERS} -P ${CHECK}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
# CMake wraps the lines of an error message: the text is compared with its blanks as one.
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}")
if(DEFINED EXPECT AND NOT EXPECT STREQUAL "")
  string(FIND "${said}" "${EXPECT}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "The include check let through ${FILE}:\n${text}\nwhich is a fault "
                        "(${EXPECT}). It said:\n${out}")
  endif()
elseif(NOT code EQUAL 0)
  message(FATAL_ERROR "The include check refused ${FILE}:\n${text}\nIt said:\n${out}")
endif()
message(STATUS "${out}")
