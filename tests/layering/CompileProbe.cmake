# Compiles one include with a layer's include root and checks the outcome: EXPECT "refused" wants
# the compiler to miss the header, "seen" wants it found.
# cmake -DCOMPILER=... -DROOT=<layer root> -DINCLUDE=<include text> -DEXPECT=refused|seen -DWORK=<dir> -P CompileProbe.cmake
file(MAKE_DIRECTORY ${WORK})
string(MAKE_C_IDENTIFIER "${INCLUDE}" name)
set(probe ${WORK}/${name}.cpp)
file(WRITE ${probe} "#include ${INCLUDE}\nint main() { return 0; }\n")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${ROOT} ${probe}
                RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
string(REGEX REPLACE "^[<\"](.*)[>\"]$" "\\1" header "${INCLUDE}")
if(EXPECT STREQUAL "refused")
  if(result EQUAL 0)
    message(FATAL_ERROR "${ROOT} sees ${INCLUDE}, which runs up the layers")
  endif()
  string(FIND "${errors}" "${header}: No such file" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${INCLUDE} failed for another reason than a missing header:\n${errors}")
  endif()
elseif(NOT result EQUAL 0)
  message(FATAL_ERROR "${ROOT} does not see ${INCLUDE}:\n${errors}")
endif()
