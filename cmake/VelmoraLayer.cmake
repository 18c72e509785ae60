# velmora_layer_library(NAME [LIBS ...] [WIN_LIBS ...])
#
# One static library per layer folder. Portable sources are every *.cpp of
# the folder; Win32 sources (*_win.cpp, and everything under win/) are added
# only to the Windows build, and POSIX sources (*_posix.cpp) only to the others.
function(velmora_layer_library name)
  cmake_parse_arguments(L "" "" "LIBS;WIN_LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _win_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_win.cpp)
  list(FILTER _sources EXCLUDE REGEX "_win\\.cpp$")
  if(WIN32)
    list(FILTER _sources EXCLUDE REGEX "_posix\\.cpp$")
    list(APPEND _sources ${_win_sources})
  endif()
  if(NOT _sources)
    return()  # the layer is still being written
  endif()
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC velmora_base ${L_LIBS})
  if(WIN32 AND L_WIN_LIBS)
    target_link_libraries(${name} PUBLIC ${L_WIN_LIBS})
  endif()
endfunction()

# velmora_glob_tests(NAME PATTERN ... [LIBS ...] [SERVER])
#
# One test executable from the test files matching the patterns (relative to
# the current folder); files named *_win_test.cpp join only the Windows build.
function(velmora_glob_tests name)
  cmake_parse_arguments(G "SERVER" "" "PATTERNS;LIBS" ${ARGN})
  set(_files "")
  foreach(p IN LISTS G_PATTERNS)
    file(GLOB _f CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${p})
    list(APPEND _files ${_f})
  endforeach()
  if(NOT WIN32)
    list(FILTER _files EXCLUDE REGEX "_win_test\\.cpp$")
  endif()
  if(NOT _files)
    return()
  endif()
  if(G_SERVER)
    velmora_add_test(${name} SOURCES ${_files} LIBS ${G_LIBS} SERVER)
  else()
    velmora_add_test(${name} SOURCES ${_files} LIBS ${G_LIBS})
  endif()
endfunction()
