# Build helpers shared by every folder.

macro(tolvane_find_dependencies)
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  # The SDL window's wait sleeps on the X server's socket itself (platform/screen/sdl).
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
  pkg_check_modules(MAD REQUIRED IMPORTED_TARGET mad)
  pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec)
  # The Ogg Vorbis reader reads a file's pages itself before Tremor opens it.
  pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
  # libgsm ships no pkg-config file.
  find_library(GSM_LIBRARY gsm REQUIRED)
  find_path(GSM_INCLUDE_DIR gsm.h PATH_SUFFIXES gsm REQUIRED)
  add_library(gsm INTERFACE IMPORTED)
  target_link_libraries(gsm INTERFACE ${GSM_LIBRARY})
  target_include_directories(gsm INTERFACE ${GSM_INCLUDE_DIR})
endmacro()

# tolvane_library(NAME DIR): a static library of every .cpp/.c under DIR
# (sub-folders included), or nothing while DIR has no sources. A program's entry
# (main.cpp) belongs to its program, not to the library.
function(tolvane_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  endif()
endfunction()

# tolvane_link(NAME ...): link dependencies onto a library that exists,
# dropping libraries of folders that have no sources yet.
function(tolvane_link name scope)
  if(NOT TARGET ${name})
    return()
  endif()
  set(deps)
  foreach(dep ${ARGN})
    if(TARGET ${dep} OR NOT dep MATCHES "^tolvane_")
      list(APPEND deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${name} ${scope} ${deps})
endfunction()

# The libraries that exist, in link order (top to bottom).
function(tolvane_all_libraries out)
  set(libs)
  foreach(lib tolvane_ui tolvane_app tolvane_link tolvane_skinner tolvane_audio tolvane_base tolvane_platform)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
