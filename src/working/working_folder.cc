/*
 * Picks the folder holding the working tables, preferring an environment variable, and finds a
 * table's file there regardless of letter case.
 */
#include "working/working_folder.h"

#include "platform/files.h"
#include "platform/process.h"
#include "working/working_tables.h"

namespace tvs {

std::string DefaultWorkingFolder() {
  if (std::string v = OsEnvironmentVariable("TRANSVELMAR_VTEMP"); !v.empty()) return v;
  return OsDefaultWorkingFolder();
}

std::string FindTableFile(const std::string& folder, std::string_view table) {
  return FindIgnoringCase(folder, TableFileName(table));
}

}  // namespace tvs
