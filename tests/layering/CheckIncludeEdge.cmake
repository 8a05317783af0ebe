# cmake -DBUILD_DIR=... -DHEADER=... -DWITH=<target> -DWITHOUT=<target> -P CheckIncludeEdge.cmake
# Builds two probes that include HEADER: WITH links the target offering it and must compile;
# WITHOUT lacks that link edge and must fail because HEADER is not found (not for another
# reason, which would prove nothing).
foreach(probe WITH WITHOUT)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${${probe}}
                  RESULT_VARIABLE result_${probe} OUTPUT_VARIABLE output_${probe}
                  ERROR_VARIABLE output_${probe})
endforeach()
if(NOT result_WITH EQUAL 0)
  message(FATAL_ERROR "${WITH} should compile:\n${output_WITH}")
endif()
if(result_WITHOUT EQUAL 0)
  message(FATAL_ERROR "${WITHOUT} compiled, although it does not link what offers ${HEADER}")
endif()
string(REPLACE "." "\\." header_pattern "${HEADER}")
if(NOT output_WITHOUT MATCHES "${header_pattern}'?(: No such file| file not found)")
  message(FATAL_ERROR "${WITHOUT} failed, but not for want of ${HEADER}:\n${output_WITHOUT}")
endif()
message(STATUS "${HEADER}: found with the link edge, not found without it")
