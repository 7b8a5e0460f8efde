# What the Windows build needs that Debian has no MinGW package of, built once
# per build folder with the same toolchain:
#   - libxml2, from Debian's own source package (scripts/windows-libxml2);
#   - GoogleTest, from Debian's sources in /usr/src/googletest;
# and CLI11, which is headers only, taken from the Linux package.
# Test programs run under Wine, in a prefix of the build folder (wine-run).

set(TVS_WINDOWS_LIBXML2 ${CMAKE_BINARY_DIR}/libxml2)
if(NOT EXISTS ${TVS_WINDOWS_LIBXML2}/install/lib/libxml2.a)
  message(STATUS "Compilando libxml2 para Windows en ${TVS_WINDOWS_LIBXML2}")
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-libxml2 ${TVS_WINDOWS_LIBXML2} ${CMAKE_TOOLCHAIN_FILE}
    RESULT_VARIABLE libxml2_status)
  if(NOT libxml2_status EQUAL 0)
    message(FATAL_ERROR "No se pudo compilar libxml2 para Windows")
  endif()
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TVS_WINDOWS_LIBXML2}/install)
find_package(Threads REQUIRED)
find_package(LibXml2 CONFIG REQUIRED)

# CLI11's own target would put all of /usr/include on the include path, where
# the Linux C library's headers would shadow MinGW's: only its folder is
# linked into the build folder.
find_path(TVS_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
file(CREATE_LINK ${TVS_CLI11_INCLUDE}/CLI ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/cli11-include)

if(TVS_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # Its own build names the targets GTest::gtest and GTest::gtest_main.
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # Programs built here run under Wine: a private, offline prefix in the build
  # folder, made on first use.
  find_program(TVS_WINE wine REQUIRED)
  set(TVS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()
