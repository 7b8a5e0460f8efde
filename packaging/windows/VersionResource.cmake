# Version information for the Windows programs.
#
#   tvs_windows_version_resource(<target> <file name> <description>)
#
# adds to <target> a version resource (packaging/windows/version.rc.in) with the
# project's version, the program's file name and a Spanish description, as
# Windows shows them in the file's properties. Needs the RC language (the
# MinGW toolchain's windres). A program can carry other resources (an icon) in
# .rc files of its own beside this one.
set(TVS_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(tvs_windows_version_resource target filename description)
  set(TVS_RC_NAME ${target})
  set(TVS_RC_FILENAME ${filename})
  set(TVS_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${TVS_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
