/*
 * Turns a run's notices into a report file beside the XML file and into the closing message.
 * CompletedRunMessage names the file with RunReportPath, fills it with RunReportText and writes
 * it, catching any std::exception so a message is always returned.
 */
#include "form/run_report.h"

#include <exception>

#include "form/tm_form.h"
#include "platform/files.h"

namespace tvs {

// Cuts after the last slash or backslash and drops only the last extension: "C:\d\plan.v2.xml" for
// an export gives "C:\d\InformeExportacionplan.v2.txt". Because dot > 0 is required, a name that
// begins with a dot keeps it.
std::string RunReportPath(const std::string& xml_path, RunDirection direction) {
  const size_t slash = xml_path.find_last_of("/\\");
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string name = xml_path.substr(name_start);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  const char* prefix = direction == RunDirection::kExport ? kExportReportPrefix : kImportReportPrefix;
  return xml_path.substr(0, name_start) + prefix + name + ".txt";
}

std::string RunReportText(const std::string& xml_path, const Notices& notices) {
  const std::string text = "Avisos de TransVelmarSauce sobre " + xml_path + "\n\n" + NoticesText(notices);
  std::string out = "\xEF\xBB\xBF";
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string CompletedRunMessage(const std::string& xml_path, RunDirection direction, const Notices& notices,
                                const std::string& copy) {
  std::string message = kMessageDone;
  if (!copy.empty()) message += "\n\nSe ha guardado una copia en " + copy;
  // A timetable that may belong to the set before the last export is said
  // in the message itself, not only in the report.
  for (const Notice& n : notices.listed())
    if (n.kind == NoticeKind::kSolucAnterior) message += "\n\n" + n.detail;
  if (notices.empty()) return message;
  const std::string path = RunReportPath(xml_path, direction);
  // One notice gives "un aviso"; three give "3 avisos".
  const std::string count =
      notices.size() == 1 ? std::string("un aviso") : std::to_string(notices.size()) + " avisos";
  try {
    WriteFileAtomically(path, RunReportText(xml_path, notices));
    message += "\n\nHay " + count + " sobre datos cambiados o que no se pudieron pasar. Están en:\n" + path;
  } catch (const std::exception& e) {
    message += "\n\nHay " + count + ", pero no se pudo guardar su informe: " + e.what();
  }
  return message;
}

}  // namespace tvs
