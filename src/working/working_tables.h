// The eight working tables the export writes and the import reads, with
// their fields (name, type, width, order) written once, here; and the names
// of SOLUC's fields, the table Tavoleno writes for the import. Builders create
// their tables from these lists; the tests check the files against them.
#pragma once

#include <string_view>
#include <vector>

#include "formats/dbf.h"

namespace tvs {

inline constexpr std::string_view kAsignomt = "ASIGNOMT";
inline constexpr std::string_view kAsignomt2 = "ASIGNOMT2";
inline constexpr std::string_view kProft = "PROFT";
inline constexpr std::string_view kAulat = "AULAT";
inline constexpr std::string_view kCursost = "CURSOST";
inline constexpr std::string_view kGrupost = "GRUPOST";
inline constexpr std::string_view kAsigt = "ASIGT";
inline constexpr std::string_view kDiashorast = "DIASHORAST";
inline constexpr std::string_view kSoluc = "SOLUC";

// The eight tables of the export, in the order they are built.
const std::vector<std::string_view>& WorkingTableNames();

// The field list of a working table. REQUIRES: `table` is one of the eight.
const std::vector<DbfField>& WorkingTableFields(std::string_view table);

// The fields of a working table that the export leaves blank and Tavoleno
// or its user fills in (ASIGT.CPROF: the teacher of a subject and group...),
// in field order; empty for a table without any. The export's own tests
// check that the export leaves exactly these blank.
const std::vector<std::string_view>& TavolenoFields(std::string_view table);

// The fields of SOLUC, the table Tavoleno writes with its solution and the
// import reads: one record per lesson, in this order of the struct below.
// Their types and widths are Tavoleno's; the import needs only the names.
struct SolucFieldNames {
  std::string_view prof = "PROF";          // the teacher, a PROFT.ABREV
  std::string_view asig = "ASIG";          // the subject, an ASIGNOMT.COD
  std::string_view codgrupo = "CODGRUPO";  // the group, a GRUPOST.ABREV
  std::string_view tarea = "TAREA";        // the task, an ASIGNOMT.COD
  std::string_view dia = "DIA";            // the day, 1 to 7
  std::string_view hora = "HORA";          // the period of the day
  std::string_view marco = "MARCO";        // the time frame, as DIASHORAST.MARCO
  std::string_view aula = "AULA";          // the room, an AULAT.ABREV
};
inline constexpr SolucFieldNames kSolucFields{};
// The same names as a list, in that order.
const std::vector<std::string_view>& SolucFields();

// File name of a table: its name with the extension .DBF.
std::string TableFileName(std::string_view table);

}  // namespace tvs
