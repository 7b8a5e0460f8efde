# Version information and application manifest for the Windows programs.
#
#   tvs_windows_version_resource(<target> <file name> <description> [COMMON_CONTROLS])
#
# adds to <target> a version resource (packaging/windows/version.rc.in) with the
# project's version, the program's file name and a Spanish description, as
# Windows shows them in the file's properties, and its application manifest
# (program.manifest.in, resource RT_MANIFEST 1): run as the invoking user,
# Windows 7 to 11 supported, aware of each monitor's resolution (version 2),
# and with COMMON_CONTROLS (a window program) version 6 of the common
# controls. Needs the RC language (the MinGW toolchain's windres). A program
# can carry other resources (an icon) in .rc files of its own beside this one.
set(TVS_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)
set(TVS_MANIFEST_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/program.manifest.in)

function(tvs_windows_version_resource target filename description)
  cmake_parse_arguments(PARSE_ARGV 3 TVS_RC "COMMON_CONTROLS" "" "")
  set(TVS_RC_NAME ${target})
  set(TVS_RC_FILENAME ${filename})
  set(TVS_RC_DESCRIPTION ${description})
  set(TVS_MANIFEST_DEPENDENCY "")
  if(TVS_RC_COMMON_CONTROLS)
    string(CONCAT TVS_MANIFEST_DEPENDENCY
      "  <!-- The common controls of today (version 6), drawn in the system's style. -->\n"
      "  <dependency>\n"
      "    <dependentAssembly>\n"
      "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\"\n"
      "                        version=\"6.0.0.0\" processorArchitecture=\"*\"\n"
      "                        publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
      "    </dependentAssembly>\n"
      "  </dependency>")
  endif()
  set(TVS_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${TVS_MANIFEST_TEMPLATE} ${TVS_RC_MANIFEST} @ONLY)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${TVS_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${TVS_RC_MANIFEST})
endfunction()
