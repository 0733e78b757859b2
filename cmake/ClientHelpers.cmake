# Flags for the project's own code.
add_library(client_options INTERFACE)
target_compile_options(client_options INTERFACE -Wall -Wextra -Werror)
# GCC 12's -Wrestrict, -Wstringop-overflow, -Wstringop-overread and -Warray-bounds misfire at
# -O3 inside libstdc++'s own string and vector code once it is inlined into ordinary callers
# (assigning a literal to a std::string, inserting bytes or a range into a vector: GCC bugs
# 105329, 105651 and 107852). They are off for that compiler alone so that the Release build
# stays warning-free; the sanitizer builds check those reads and writes as the tests run.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(client_options INTERFACE -Wno-restrict -Wno-stringop-overflow
                         -Wno-stringop-overread -Wno-array-bounds)
endif()
target_include_directories(client_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
# The many test, tool and fuzz programs link large static layers: mold links them in a fraction
# of the time of the default linker.
if(CLIENT_FAST_LINKER)
  find_program(CLIENT_MOLD ld.mold)
  find_program(CLIENT_LLD ld.lld)
  if(CLIENT_MOLD)
    target_link_options(client_options INTERFACE -fuse-ld=mold)
  elseif(CLIENT_LLD)
    target_link_options(client_options INTERFACE -fuse-ld=lld)
  endif()
  # About a hundred programs each carry the debug information of the static layers they link:
  # compressed, a build folder takes a third of the disk. Debuggers and symbolizers read them.
  if(CLIENT_MOLD OR CLIENT_LLD)
    target_link_options(client_options INTERFACE -Wl,--compress-debug-sections=zlib)
  endif()
endif()
if(CLIENT_SANITIZE)
  target_compile_options(client_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(client_options INTERFACE -fsanitize=address,undefined)
endif()
if(CLIENT_TSAN)
  target_compile_options(client_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(client_options INTERFACE -fsanitize=thread)
endif()

# A static library made of every .cpp below a folder (files ending in _main.cpp excluded).
function(client_glob_library target dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(NOT srcs)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE client_options ${ARGN})
  else()
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC client_options ${ARGN})
  endif()
endfunction()

# One GoogleTest executable. Tests named *_gl_test.cpp need a display and carry the label gl.
function(client_add_test target)
  cmake_parse_arguments(T "GL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES} $<TARGET_OBJECTS:client_test_scratch>)
  target_link_libraries(${target} PRIVATE client_options client_test_fakes ${T_LIBS} GTest::gmock GTest::gtest_main)
  set(labels headless)
  if(T_GL)
    set(labels gl)
  endif()
  # One ctest entry per program: starting a sanitizer build once per case costs more than the
  # cases themselves.
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${target} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  if(T_GL)
    # Windows of two programs may overlap on the one display and spoil each other's read-backs.
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()

# The tests of one folder: every *_test.cpp becomes part of test_<path>, the display tests of
# test_<path>_gl. A folder with its own CMakeLists.txt decides for itself.
function(client_tests_in dir libs)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(headless ${srcs})
  list(FILTER headless EXCLUDE REGEX "_gl_test\\.cpp$")
  set(gl ${srcs})
  list(FILTER gl INCLUDE REGEX "_gl_test\\.cpp$")
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" name "test_${rel}")
  if(headless)
    client_add_test(${name} SOURCES ${headless} LIBS ${libs})
  endif()
  if(gl)
    client_add_test(${name}_gl GL SOURCES ${gl} LIBS ${libs})
  endif()
endfunction()
