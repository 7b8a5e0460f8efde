// Fixtures of the import tests: a temporary working folder, working tables
// written by our own table layer from the field lists the export uses, the
// solution table SOLUC written by an independent writer (python-dbf, as
// Tavoleno's own tables come from another program), and a reader that turns
// the output section of a saved document back into plain values, checking
// its shape on the way.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml_document.h"
#include "support/temp_folder.h"

namespace tvs::testing {

// Field name -> Windows-1252 text. Fields not named stay blank.
using Row = std::map<std::string, std::string>;

// Writes working table `table` (one of the eight) into `folder` under
// `file_name` (default: the table's own file name), with the export's field
// list minus the fields in `omit`.
void WriteWorkingTable(const std::string& folder, std::string_view table,
                       const std::vector<Row>& rows, const std::vector<std::string>& omit = {},
                       const std::string& file_name = "");

// One record of the solution table. Character fields hold Windows-1252
// text; number fields hold a decimal number, "" for a blank field.
struct SolucRecord {
  std::string prof, asig, codgrupo, aula, tarea;
  std::string dia = "0", hora = "0", marco;
  bool deleted = false;
};

// A lesson of teacher P1: subject MAT of group 1A in room A1, task T1, day
// 2, hour 5, frame 0.
SolucRecord Lesson();
// `r` with `field` set to `value`.
SolucRecord With(SolucRecord r, std::string SolucRecord::*field, std::string value);

// The solution table's layout as Tavoleno declares it, with MARCO after the
// declared fields. Types are python-dbf field specs ("C(3)", "N(10,2)").
struct SolucLayout {
  std::string dia = "N(10,2)";
  std::string hora = "N(10,2)";
  std::string marco = "C(3)";
  std::vector<std::string> omit;  // fields left out of the table
  std::string codepage = "cp1252";  // python-dbf's name of the table's code page
};

// Writes SOLUC with python-dbf (dBase III, in the layout's code page, which
// python-dbf marks in the header; the records' text is given in Windows-1252). Records marked
// deleted are written and then deleted, so they stay in the file.
void WriteSoluc(const std::string& folder, const std::vector<SolucRecord>& records,
                const SolucLayout& layout = {}, const std::string& file_name = "SOLUC.DBF");

// Several solution tables in one run of the writer (it is slow to start).
struct SolucFile {
  std::vector<SolucRecord> records;
  SolucLayout layout;
  std::string file_name = "SOLUC.DBF";
};
void WriteSolucFiles(const std::string& folder, const std::vector<SolucFile>& files);

bool Exists(const std::string& path);

// A minimal Sauce document with the given SALIDAS content.
std::string SauceDocument(std::string_view salidas_content = "<listasal seq=\"MATERIAS\"/>");

// The output section read back. `error` holds the ERROR block's (dato, text)
// pairs; lesson values stand in the order X_ACTIVIDAD, N_DIASEMANA, X_TRAMO,
// X_DEPCENTRO, X_MATERIAOMC, X_UNIDAD. All text UTF-8.
struct LessonOut {
  std::string seq;
  std::array<std::string, 6> values;
};
struct TeacherOut {
  std::string seq, x_empleado, f_tomapos;
  std::vector<LessonOut> lessons;
};
struct SectionOut {
  std::vector<std::pair<std::string, std::string>> error;
  std::vector<TeacherOut> teachers;
};

// Reads a SALIDAS element written by the output, failing the current test
// (ADD_FAILURE) on anything that is not the documented shape: a stray text
// node, an extra attribute, a salida with children, a dato out of order.
SectionOut ReadSection(XmlNode section);

// Loads `path` (which must be well formed) and reads the root's last child,
// which must be the output section.
SectionOut ReadOutputFile(const std::string& path);

// Names of the root's child elements, in order.
std::vector<std::string> RootChildNames(const XmlDocument& doc);

// True when the element has no child node at all (not even an empty text).
bool HasNoChildNodes(XmlNode node);

}  // namespace tvs::testing
