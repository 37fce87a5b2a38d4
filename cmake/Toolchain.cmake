# Compiler settings and outside libraries, shared by every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Log lines name their source file relative to the repository.
add_compile_options(-Wall -Wextra -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(ORBEL_WERROR)
  add_compile_options(-Werror)
endif()

set(ORBEL_SANITIZER_FLAGS "")
if(ORBEL_SANITIZE)
  set(ORBEL_SANITIZER_FLAGS -fsanitize=${ORBEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ORBEL_SANITIZER_FLAGS})
  # The sanitizers' instrumentation makes GCC's flow analysis report uninitialised members inside the
  # standard library (std::regex, std::function) that are set on every path.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(${ORBEL_SANITIZER_FLAGS})
endif()
if(ORBEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

include_directories(${PROJECT_SOURCE_DIR}/src)

find_package(Threads REQUIRED)
link_libraries(Threads::Threads)

find_package(BISON 3.8 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LMDB REQUIRED IMPORTED_TARGET lmdb)
pkg_check_modules(MD REQUIRED IMPORTED_TARGET libmd)
pkg_check_modules(CRYPT REQUIRED IMPORTED_TARGET libcrypt)
