# Every external library the project uses, as an imported target named dep::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(client_pkg name module)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${module})
  add_library(dep::${name} ALIAS PkgConfig::${name})
endfunction()

client_pkg(sdl2 sdl2)
client_pkg(epoxy epoxy)
client_pkg(openal openal)
client_pkg(mpg123 libmpg123)
client_pkg(freetype freetype2)
client_pkg(harfbuzz harfbuzz)
client_pkg(fontconfig fontconfig)
client_pkg(curl libcurl)
client_pkg(jpeg libjpeg)
client_pkg(zlib zlib)
# libsquish's pkg-config file carries an empty prefix on this distribution: find it directly.
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
add_library(dep::squish UNKNOWN IMPORTED)
set_target_properties(dep::squish PROPERTIES IMPORTED_LOCATION ${SQUISH_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${SQUISH_INCLUDE_DIR})
client_pkg(lua lua5.1)
# WebKitGTK is optional: without it (or without a display at run time) the browser windows
# hand their addresses to the desktop's browser.
option(CLIENT_WEBKIT "Show web pages through WebKitGTK when the library is installed" ON)
if(CLIENT_WEBKIT)
  pkg_check_modules(webkit IMPORTED_TARGET webkit2gtk-4.1)
endif()
if(webkit_FOUND)
  add_library(dep::webkit ALIAS PkgConfig::webkit)
else()
  message(STATUS "WebKitGTK (webkit2gtk-4.1) off or not found: web pages go to the desktop browser")
endif()
client_pkg(tinyxml tinyxml)

# stb: header-only use of the image loaders (the implementation is compiled in our own file).
add_library(dep::stb INTERFACE IMPORTED)
set_target_properties(dep::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES /usr/include/stb)

# liblzf ships no pkg-config file.
find_path(LZF_INCLUDE_DIR lzf.h PATH_SUFFIXES liblzf REQUIRED)
find_library(LZF_LIBRARY lzf REQUIRED)
add_library(dep::lzf UNKNOWN IMPORTED)
set_target_properties(dep::lzf PROPERTIES IMPORTED_LOCATION ${LZF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LZF_INCLUDE_DIR})

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
