# Shows that the configure catches a link that breaks the order of the floors: configures the
# project of tests/layer_links, in which LIBRARY links OTHER in SCOPE, in a fresh directory.
# With EXPECT, the configure must stop and name EXPECT; without it, the layers' check must
# pass. (That project has no sources, so its generate step fails either way; only the layers'
# check is read.)
#   cmake -DFIXTURE=<tests/layer_links> -DMODULE=... -DFLOORS=... -DADAPTERS=... -DLIBRARY=a
#         -DSCOPE=PUBLIC -DOTHER=b [-DEXPECT=...] -DWORK=<scratch dir> -P link_fault_check.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var FIXTURE MODULE FLOORS ADAPTERS LIBRARY SCOPE OTHER WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "link_fault_check: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${WORK} -DMODULE=${MODULE}
                        -DFLOORS=${FLOORS} -DADAPTERS=${ADAPTERS} -DLIBRARY=${LIBRARY}
                        -DSCOPE=${SCOPE} -DOTHER=${OTHER}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(link "${LIBRARY} links ${OTHER} (${SCOPE})")
# CMake wraps the lines of an error message: the text is compared with its blanks as one.
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}")
if(DEFINED EXPECT AND NOT EXPECT STREQUAL "")
  string(FIND "${said}" "${EXPECT}" at)
  if(code EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "The configure let through ${link}, which is a fault (${EXPECT}). "
                        "It said:\n${out}")
  endif()
else()
  string(FIND "${said}" "each to a lower floor" passed)
  if(passed EQUAL -1)
    message(FATAL_ERROR "The configure refused ${link}. It said:\n${out}")
  endif()
endif()
message(STATUS "${link}: as expected")
