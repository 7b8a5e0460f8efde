// The four orders of the command-line tool. Each writes its report to
// standard output and returns the exit status; a failure of the run is thrown
// as Error, which the caller turns into its message and status.
#pragma once

#include <string>

namespace tvs {

// exportar: the eight working tables from a Sauce export document. `marcos`
// names the chosen frames ("A" or "A,B") when the document has several.
int Exportar(const std::string& xml, const std::string& vtemp, const std::string& marcos);
// importar: the timetable of SOLUC into a Sauce import document beside `xml`.
int Importar(const std::string& xml, const std::string& vtemp);
// marcos: the frames of a document, each with its intervals.
int Marcos(const std::string& xml);
// tabla: a working table by name (found in `vtemp` ignoring letter case), or
// a .dbf file by path, in columns or as CSV.
int Tabla(const std::string& name, const std::string& vtemp, bool csv);

}  // namespace tvs
