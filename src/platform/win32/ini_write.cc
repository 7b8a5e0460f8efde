// The ini write on Windows: through the system's profile functions, which
// Tavoleno reads its settings with, flushed to disk before returning.
#include <windows.h>

#include "platform/ini_file.h"
#include "os_file.h"
#include "platform/win32/wide.h"

namespace tvs {

void WriteIniInteger(const std::string& path, std::string_view section, std::string_view key,
                     long value) {
  const std::wstring wide_path = Widen(path);
  if (!WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                  std::to_wstring(value).c_str(), wide_path.c_str())) {
    const int code = static_cast<int>(GetLastError());
    // The system's failure (a full disk, a folder the user cannot write).
    throw Error(OsErrorKind(code), "No se puede escribir el archivo " + path + ": " + OsErrorText(code), path);
  }
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, wide_path.c_str());  // flushed to disk
}

}  // namespace tvs
