// The report a window program leaves after a run that had notices: a text
// file beside the chosen XML file, in Spanish, one notice a line, grouped by
// kind. The export's and the import's reports have names of their own
// (InformeExportacion<name>.txt and InformeImportacion<name>.txt, <name> the
// XML file's name without its extension), so that an import never replaces
// the report an export left. The window says where it went in the message
// that ends the run, the path on a line of its own; a run without notices
// leaves no file and the plain message.
#pragma once

#include <string>
#include <vector>

#include "working/notices.h"

namespace tvs {

enum class RunDirection { kExport, kImport };

// The beginnings of the reports' names: the only place they are written.
inline constexpr char kExportReportPrefix[] = "InformeExportacion";
inline constexpr char kImportReportPrefix[] = "InformeImportacion";

// The report of a run in `direction` on `xml_path`: <prefix><name>.txt in the
// folder of `xml_path`.
std::string RunReportPath(const std::string& xml_path, RunDirection direction);

// The file's bytes: UTF-8 with a byte order mark and lines ending in "\r\n",
// as a Windows editor reads them.
std::string RunReportText(const std::string& xml_path, const Notices& notices);

// The message that ends a completed run: "Proceso finalizado" alone when
// there are no notices. Otherwise the report is saved (atomically: a report
// of an earlier run stays whole until the new one replaces it) and the message
// goes on, after its first line "Proceso finalizado", with the count of
// notices and, on a last line of its own (a message box does not break it at
// a backslash then), the report's path; when it cannot be saved, with the
// reason. The run is complete either way: nothing here throws. When `copy`
// names the copy of the replaced set, the message says so, after its first
// line.
std::string CompletedRunMessage(const std::string& xml_path, RunDirection direction, const Notices& notices,
                                const std::string& copy = "");

}  // namespace tvs
