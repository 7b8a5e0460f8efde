// The orders of the command-line tool. Each writes its report to
// standard output and returns the exit status; a failure of the run is thrown
// as Error, which the caller turns into its message and status.
#pragma once

#include <string>

namespace tvs {

// exportar: the eight working tables from a Sauce export document. `marcos`
// names the chosen frames ("A" or "A,B") when the document has several. The
// notices are counted after "Proceso finalizado" and, when `informe` names a
// file, written to it as CSV; the tables are the same either way. With
// `conservar`, Tavoleno's work in the replaced set is carried over
// (ExportOptions::conservar).
int Exportar(const std::string& xml, const std::string& vtemp, const std::string& marcos,
             const std::string& informe = "", bool conservar = false);
// importar: the timetable of SOLUC into a Sauce import document beside `xml`;
// its notices as exportar's.
int Importar(const std::string& xml, const std::string& vtemp, const std::string& informe = "");
// revisar: the export run into a temporary folder, removed afterwards, for
// its notices alone, listed for a reader, with what it would blank of the
// set in `vtemp` (read, not touched).
int Revisar(const std::string& xml, const std::string& marcos, const std::string& vtemp);
// marcos: the frames of a document, each with its intervals.
int Marcos(const std::string& xml);
// tabla: a working table by name (found in `vtemp` ignoring letter case), or
// a .dbf file by path, in columns or as CSV.
int Tabla(const std::string& name, const std::string& vtemp, bool csv);

// copias: the copies of replaced sets kept in `vtemp`, newest first.
int Copias(const std::string& vtemp);
// restaurar: copy `copia` (the newest when "") back into `vtemp`, all or
// nothing, the set it replaces kept as a copy in turn.
int Restaurar(const std::string& copia, const std::string& vtemp);

}  // namespace tvs
