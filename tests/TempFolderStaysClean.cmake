# Runs one test program with its temporary folder pointed at an empty folder of its own, and
# fails when the program leaves anything behind there. Usage:
#   cmake -DPROGRAM=<test program> -DFOLDER=<scratch folder> -P TempFolderStaysClean.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${FOLDER} CLIENT_VIDEO=null
                        CLIENT_AUDIO=null ${PROGRAM} --gtest_brief=1
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed:\n${out}")
endif()
file(GLOB left RELATIVE "${FOLDER}" "${FOLDER}/*")
file(REMOVE_RECURSE "${FOLDER}")
if(left)
  message(FATAL_ERROR "${PROGRAM} left in its temporary folder: ${left}")
endif()
