# GCC 12 at -O2 and above warns -Wrestrict inside libstdc++'s
# operator+(const char*, std::string&&) once it is inlined: a known false
# positive of that release (the copy it sees is a memmove within one string
# and cannot overlap wrongly). The ci preset makes warnings errors, so the
# warning is turned off for exactly the files where it fires, and nowhere
# else; a new file that trips it belongs on these lists.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  return()
endif()

set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/platform/dbf.cc
  ${CMAKE_SOURCE_DIR}/src/platform/chm_reader.cc
  DIRECTORY ${CMAKE_SOURCE_DIR}/src/platform
  PROPERTIES COMPILE_OPTIONS -Wno-restrict)
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/working/working_set.cc
  DIRECTORY ${CMAKE_SOURCE_DIR}/src/working
  PROPERTIES COMPILE_OPTIONS -Wno-restrict)
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/cli/commands.cc
  DIRECTORY ${CMAKE_SOURCE_DIR}/src/cli
  PROPERTIES COMPILE_OPTIONS -Wno-restrict)
if(TVS_BUILD_TESTS)
  set_source_files_properties(
    ${CMAKE_SOURCE_DIR}/tests/platform/xml_document_test.cc
    ${CMAKE_SOURCE_DIR}/tests/export/asigt_test.cc
    ${CMAKE_SOURCE_DIR}/tests/export/cursost_grupost_test.cc
    ${CMAKE_SOURCE_DIR}/tests/export/diashorast_test.cc
    ${CMAKE_SOURCE_DIR}/tests/export/indexed_lookup_test.cc
    ${CMAKE_SOURCE_DIR}/tests/export/proft_test.cc
    ${CMAKE_SOURCE_DIR}/tests/export/sauce_doc_helpers.cc
    ${CMAKE_SOURCE_DIR}/tests/import/sauce_output_test.cc
    DIRECTORY ${CMAKE_SOURCE_DIR}/tests
    PROPERTIES COMPILE_OPTIONS -Wno-restrict)
endif()
