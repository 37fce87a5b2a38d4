# A folder is a target. These functions take every .cpp in and below the calling folder, less those
# named by EXCLUDE, or exactly the files named by SOURCES. USES names our libraries without their
# "orbel_" prefix, and outside ones in full (ZLIB::ZLIB, PkgConfig::LMDB, PkgConfig::MD, ...).

macro(_orbel_parse_target_arguments)
  cmake_parse_arguments(arg "CONCURRENT" "" "USES;SOURCES;EXCLUDE" ${ARGN})
  if(NOT arg_SOURCES)
    file(GLOB_RECURSE arg_SOURCES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
    list(REMOVE_ITEM arg_SOURCES ${arg_EXCLUDE} "")
  endif()
  list(TRANSFORM arg_USES PREPEND orbel_ REGEX "^[A-Za-z0-9_]+$")
endmacro()

# orbel_library(NAME [USES ...]) makes the library orbel_NAME. Whatever uses it links all of its
# units, since many of them only register themselves from a static initialiser.
function(orbel_library name)
  _orbel_parse_target_arguments(${ARGN})
  add_library(orbel_${name} OBJECT ${arg_SOURCES})
  target_sources(orbel_${name} INTERFACE $<TARGET_OBJECTS:orbel_${name}>)
  target_link_libraries(orbel_${name} PUBLIC ${arg_USES})
endfunction()

# orbel_executable(NAME [USES ...]) makes an executable that is not installed.
function(orbel_executable name)
  _orbel_parse_target_arguments(${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_USES})
endfunction()

# orbel_program(NAME [USES ...]) makes one of the installed programs, in bin/ of the build tree.
function(orbel_program name)
  orbel_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  install(TARGETS ${name})
endfunction()

# orbel_parser(TARGET path/to/NAME.y) adds Bison's NAME.tab.cpp and NAME.tab.h to TARGET. The header
# is included by the grammar's path from src/.
function(orbel_parser target grammar)
  cmake_path(REMOVE_EXTENSION grammar OUTPUT_VARIABLE stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${stem}.tab)
  cmake_path(GET output PARENT_PATH folder)
  file(MAKE_DIRECTORY ${folder})
  bison_target(${target}_parser ${grammar} ${output}.cpp DEFINES_FILE ${output}.h)
  target_sources(${target} PRIVATE ${output}.cpp ${output}.h)
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/src)
endfunction()

# orbel_folders(a b/c ...) adds the folders, in order.
function(orbel_folders)
  foreach(folder IN LISTS ARGN)
    file(GLOB present CONFIGURE_DEPENDS ${folder}/CMakeLists.txt)
    if(present)
      add_subdirectory(${folder})
    endif()
  endforeach()
endfunction()
