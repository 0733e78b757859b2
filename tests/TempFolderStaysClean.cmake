# Runs one test program with its temporary folder pointed at an empty folder of its own, and
# fails when the program leaves anything behind there. Usage:
#   cmake -DPROGRAM=<test program> -DFOLDER=<scratch folder> -P TempFolderStaysClean.cmake
# The run has a working folder of its own too: the ordinary run of the same program goes on
# beside it, and tests that write into the working folder must not meet.
file(REMOVE_RECURSE "${FOLDER}" "${FOLDER}.work")
file(MAKE_DIRECTORY "${FOLDER}" "${FOLDER}.work")
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${FOLDER} CLIENT_VIDEO=null
                        CLIENT_AUDIO=null ${PROGRAM} --gtest_brief=1
                WORKING_DIRECTORY "${FOLDER}.work"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${FOLDER}.work")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed:\n${out}")
endif()
file(GLOB left RELATIVE "${FOLDER}" "${FOLDER}/*")
file(REMOVE_RECURSE "${FOLDER}")
if(left)
  message(FATAL_ERROR "${PROGRAM} left in its temporary folder: ${left}")
endif()
