# Plants one file in an otherwise empty source tree and runs the text check over it; the check
# must fail when EXPECT is "refused" and pass when it is "accepted".
# cmake -DCHECK=<CheckLayers.cmake> -DFOLDER=<src/... or server> -DFILE=<name> -DINCLUDE=<text> -DEXPECT=... -DWORK=<dir> -P PlantedViolation.cmake
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/${FOLDER}/${FILE} "#include ${INCLUDE}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DDVX_SOURCE_DIR=${WORK} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(EXPECT STREQUAL "refused" AND result EQUAL 0)
  message(FATAL_ERROR "${FOLDER}/${FILE} including ${INCLUDE} passed the layer check")
elseif(EXPECT STREQUAL "accepted" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${FOLDER}/${FILE} including ${INCLUDE} was refused:\n${errors}")
endif()
