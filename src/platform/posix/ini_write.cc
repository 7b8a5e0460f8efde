// The ini write on Linux: the file's new content (SetIniValue) replaces the
// old one atomically, so a reader never sees half of it.
#include "platform/files.h"
#include "platform/ini_file.h"

namespace tvs {

void WriteIniInteger(const std::string& path, std::string_view section, std::string_view key,
                     long value) {
  const std::string content = FileExists(path) ? ReadFile(path) : std::string();
  WriteFileAtomically(path, SetIniValue(content, section, key, std::to_string(value)));
}

}  // namespace tvs
