# Checks that the build keeps one library from the headers it may not see: each header in
# FORBIDDEN ("|"-separated, one of each library the order of the floors keeps from this one)
# is not found with the include roots of the library (INCLUDES, "|"-separated), while ALLOWED,
# a header of the library itself, compiles with them. Each forbidden header is a file of
# SOURCE (src/), and the compiler must say that it did not find that very header, not some
# other one. So the check cannot pass because the roots are empty, the compiler or its flags
# are broken, or a header name is wrong.
#   cmake -DCXX=... -DINCLUDES=... -DALLOWED=c/d.h -DFORBIDDEN=a/b.h|e/f.h -DSOURCE=<src>
#         -DWORK=<scratch dir> -P layer_check.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var CXX INCLUDES ALLOWED FORBIDDEN SOURCE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "layer_check: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" roots "${INCLUDES}")
set(flags "")
foreach(root IN LISTS roots)
  list(APPEND flags -I${root})
endforeach()

# Compiles a source that includes header with the library's roots; result is the compiler's
# exit code and output its messages.
function(compile header result output)
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(source ${WORK}/${stem}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile(${ALLOWED} code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${ALLOWED}, a header of this library, does not compile in it:\n${out}")
endif()

string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
set(faults "")
foreach(header IN LISTS forbidden)
  if(NOT EXISTS ${SOURCE}/${header})
    message(FATAL_ERROR "${header} is no header of ${SOURCE}")
  endif()
  compile(${header} code out)
  # gcc: "a/b.h: No such file or directory"; clang: "'a/b.h' file not found".
  string(FIND "${out}" "${header}: No such file" gcc_missing)
  string(FIND "${out}" "'${header}' file not found" clang_missing)
  if(code EQUAL 0)
    list(APPEND faults "${header} compiles from this library, which may not see it")
  elseif(gcc_missing EQUAL -1 AND clang_missing EQUAL -1)
    list(APPEND faults "${header} fails to compile from this library, but not as unreachable:\n${out}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "Not found from this library, which may not see them: ${FORBIDDEN}")
