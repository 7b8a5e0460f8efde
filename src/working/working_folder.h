// The working folder: where Tavoleno keeps its tables (C:\VTEMP on Windows).
#pragma once

#include <string>
#include <string_view>

namespace tvs {

// TRANSVELMAR_VTEMP when set and not empty; otherwise C:\VTEMP on Windows,
// and on Linux ${WINEPREFIX:-$HOME/.wine}/drive_c/VTEMP, where a Windows
// program running under Wine sees C:\VTEMP.
std::string DefaultWorkingFolder();

// The path of the file of table `table` (its name with .DBF) in `folder`,
// found without regard to letter case, as Wine may have stored it; "" when
// there is none.
std::string FindTableFile(const std::string& folder, std::string_view table);

}  // namespace tvs
