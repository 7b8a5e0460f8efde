/*
 * Keeps each working table's field list in one function-local static map keyed by table name, and
 * answers every query from it or from similar statics: WorkingTableNames gives the build order,
 * WorkingTableFields looks a table up, TavolenoFields reads a second map of blank fields, and
 * SolucFields lists kSolucFields' names. Each static is built on its first call and returned by
 * reference, so callers may keep the reference for the life of the program.
 */
#include "working/working_tables.h"

#include <cassert>
#include <map>
#include <string>

namespace tvs {
namespace {

using Fields = std::vector<DbfField>;

// Built on first call, once, so no other static's initialization order matters. Within an entry
// the fields are in file order; the map's own order by name is never used, since callers only look
// up by key.
const std::map<std::string_view, Fields>& AllFields() {
  static const std::map<std::string_view, Fields> all = {
      {kAsignomt,
       {CharField("COD", 10), CharField("CODLARGO", 10), CharField("NOMBRE", 80),
        CharField("MATERIA", 8), CharField("CODTAREA", 10), LogicalField("ESTAREA")}},
      {kAsignomt2,
       {CharField("COD", 10), CharField("CODLARGO", 10), CharField("NOMBRE", 40),
        CharField("MATERIA", 8), CharField("CLAVECURSO", 12), CharField("ALECTIVA", 1)}},
      {kProft,
       {CharField("ABREV", 10), CharField("NOMBRE", 80), CharField("DEPART", 40),
        IntegerField("DNI"), CharField("X_EMPLEADO", 10), CharField("F_TOMAPOS", 10),
        CharField("EMAIL", 100)}},
      {kAulat,
       {CharField("ABREV", 10), CharField("NOMBRE", 80), CharField("EDIFICIO", 1),
        IntegerField("MAXALUM"), CharField("DEPCENTRO", 10)}},
      {kCursost,
       {CharField("ABREV", 3), CharField("TURNO", 1), CharField("NIVEL", 5),
        CharField("CURSO", 3), CharField("CLAVE", 12), CharField("DESCRICUR", 80)}},
      {kGrupost,
       {CharField("ABREV", 10), CharField("TURNO", 1), CharField("NIVEL", 5),
        CharField("CURSO", 3), CharField("GRUPO", 2), CharField("DESCRIP", 80),
        CharField("MARCO", 1), CharField("CLAVE", 10), CharField("CLAVECURSO", 12)}},
      {kAsigt,
       {CharField("CASIG", 10), CharField("CPROF", 10), CharField("CGRUP", 10),
        CharField("CAULA", 10), CharField("TURNO", 1), CharField("NIVEL", 5),
        CharField("CURSO", 3), CharField("GRUPO", 2), FloatField("HORAS"),
        CharField("SESIONES", 20), CharField("NCONEX", 4), CharField("CLAVE", 10),
        CharField("CLAVECURSO", 12), CharField("CTAREA", 10)}},
      {kDiashorast,
       {CharField("DIHO", 10), CharField("CODDIHO", 10), CharField("DIA", 20),
        CharField("TEXTODIA", 20), CharField("HORA", 8), CharField("TEXTOHOR", 15),
        CharField("HORADESDE", 8), CharField("HORAHASTA", 8), CharField("MINUTOS", 8),
        CharField("MARCO", 1), CharField("MARCOXML", 10)}},
  };
  return all;
}

}  // namespace

// Kept apart from the map because the map orders by name (ASIGNOMT, ASIGNOMT2, ASIGT, AULAT, ...),
// while this list gives the order the tables are built in.
const std::vector<std::string_view>& WorkingTableNames() {
  static const std::vector<std::string_view> names = {
      kAsignomt, kAsignomt2, kProft, kAulat, kCursost, kGrupost, kAsigt, kDiashorast};
  return names;
}

const std::vector<DbfField>& WorkingTableFields(std::string_view table) {
  const auto& all = AllFields();
  auto it = all.find(table);
  // The precondition is checked only by this assert, which NDEBUG builds drop.
  assert(it != all.end());
  return it->second;
}

// ASIGNOMT2 has no entry here, so it gets `none`.
const std::vector<std::string_view>& TavolenoFields(std::string_view table) {
  static const std::map<std::string_view, std::vector<std::string_view>> all = {
      {kAsignomt, {"MATERIA"}},
      {kProft, {"DEPART", "DNI", "EMAIL"}},
      {kAulat, {"EDIFICIO", "MAXALUM"}},
      {kCursost, {"ABREV", "TURNO"}},
      {kGrupost, {"TURNO"}},
      {kAsigt, {"CPROF", "CAULA", "TURNO", "NCONEX"}},
      {kDiashorast, {"TEXTODIA"}},
  };
  // Static, so the empty list outlives the call as the returned reference requires.
  static const std::vector<std::string_view> none;
  const auto it = all.find(table);
  return it == all.end() ? none : it->second;
}

// Taken from kSolucFields rather than spelled again, so the list and the struct cannot disagree:
// PROF, ASIG, CODGRUPO, TAREA, DIA, HORA, MARCO, AULA.
const std::vector<std::string_view>& SolucFields() {
  const SolucFieldNames& f = kSolucFields;
  static const std::vector<std::string_view> names = {f.prof,  f.asig, f.codgrupo, f.tarea,
                                                      f.dia,   f.hora, f.marco,    f.aula};
  return names;
}

// The name keeps its letter case and gains ".DBF": "PROFT" gives "PROFT.DBF".
std::string TableFileName(std::string_view table) { return std::string(table) + ".DBF"; }

}  // namespace tvs
