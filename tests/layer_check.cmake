# Checks that the build keeps one layer from another: a source including FORBIDDEN does not
# compile with the include roots of the target in question (INCLUDES, "|"-separated), while
# one including ALLOWED does, and FORBIDDEN itself compiles with the include roots of the
# layer it belongs to (OWNER_INCLUDES). So the check cannot pass because the compiler, the
# flags or the header itself are broken.
#   cmake -DCXX=... -DINCLUDES=... -DOWNER_INCLUDES=... -DFORBIDDEN=a/b.h -DALLOWED=c/d.h
#         -DWORK=<scratch dir> -P layer_check.cmake
foreach(var CXX INCLUDES OWNER_INCLUDES FORBIDDEN ALLOWED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "layer_check: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})

# Compiles a source that includes header with the include roots in roots; result is the
# compiler's exit code and output its messages.
function(compile header roots result output)
  string(MAKE_C_IDENTIFIER ${header} stem)
  set(source ${WORK}/${stem}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  string(REPLACE "|" ";" roots "${roots}")
  set(flags "")
  foreach(root IN LISTS roots)
    list(APPEND flags -I${root})
  endforeach()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

compile(${FORBIDDEN} "${OWNER_INCLUDES}" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${FORBIDDEN} does not compile in its own layer:\n${out}")
endif()
compile(${ALLOWED} "${INCLUDES}" code out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${ALLOWED}, which this layer may include, does not compile:\n${out}")
endif()
compile(${FORBIDDEN} "${INCLUDES}" code out)
if(code EQUAL 0)
  message(FATAL_ERROR "${FORBIDDEN} compiles from this layer, which may not include it")
endif()
if(NOT out MATCHES "No such file|file not found")
  message(FATAL_ERROR "${FORBIDDEN} fails to compile from this layer, but not as unreachable:\n${out}")
endif()
