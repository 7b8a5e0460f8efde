// The report a window program leaves after a run that had notices: a text
// file beside the chosen XML file, named InformeVelmar<name>.txt (<name> the
// XML file's name without its extension), in Spanish, one notice a line,
// grouped by kind. The window says where it went in the message that ends the
// run; a run without notices leaves no file and the plain message.
#pragma once

#include <string>
#include <vector>

#include "working/notices.h"

namespace tvs {

// InformeVelmar<name>.txt in the folder of `xml_path`.
std::string RunReportPath(const std::string& xml_path);

// The file's bytes: UTF-8 with a byte order mark and lines ending in "\r\n",
// as a Windows editor reads them.
std::string RunReportText(const std::string& xml_path, const std::vector<Notice>& notices);

// The message that ends a completed run: "Proceso finalizado" alone when
// there are no notices. Otherwise the report is saved (atomically: a report
// of an earlier run stays whole until the new one replaces it) and the message
// goes on, after its first line "Proceso finalizado", with the count of
// notices and the report's path; when it cannot be saved, with the reason.
// The run is complete either way: nothing here throws. When `copy` names the
// copy of the replaced set, the message says so, after its first line.
std::string CompletedRunMessage(const std::string& xml_path, const std::vector<Notice>& notices,
                                const std::string& copy = "");

}  // namespace tvs
