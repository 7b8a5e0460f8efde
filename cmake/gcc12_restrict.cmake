# GCC 12 at -O2 and above warns -Wrestrict inside libstdc++'s std::string
# copies once they are inlined (operator+ on a literal and a string, assign
# from a literal): a known false positive of that release, since the copy it
# sees is within one string and cannot overlap wrongly. It fires wherever such
# code is inlined, in new files as in old, so with warnings as errors (the ci
# preset) it is turned off for the whole build on GCC 12 and older only; every
# other warning still fails the ci build.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  return()
endif()
add_compile_options(-Wno-restrict)
