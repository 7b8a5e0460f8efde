// ASIGNOMT, the catalogue of subjects and tasks, built by two builders.
//
// CrearAsignaturas reads MATERIAS (salida 1 the name, salida 2 the long code)
// and creates ASIGNOMT with one subject row per entry whose long code has not
// been seen before (ESTAREA false). CrearTareas reads TAREAS (salida 0 the
// Sauce task code, salida 1 the name, salida 2 the long code) and appends one
// task row per new long code (ESTAREA true, CODTAREA the task code).
//
// Both share the run's code lists: a long code already in CodigosLargos
// (letter case ignored), subject or task, skips the entry; otherwise COD is
// the short code of the long code against CodigosCortos, so task codes avoid
// the subject codes too. MATERIA stays blank.
//
// An empty or missing list adds no rows; with both empty ASIGNOMT has none.
// Neither throws on document contents. CrearTareas throws Error when
// CrearAsignaturas has not built ASIGNOMT in this run.
#include "export/builders.h"
#include "export/sauce_lists.h"
#include "export/short_codes.h"
#include "formats/codepage.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

// The names of the two shared code lists, for the notices.
constexpr std::string_view kLongCodes = "CodigosLargos";
constexpr std::string_view kShortCodes = "CodigosCortos";

void AppendCatalogue(ExportContext& ctx, DbfTable& table, std::string_view list, bool tasks) {
  ctx.ForEachEntry(list, [&](size_t, const Entry& entry) {
    const std::string name = entry.Value(1);
    const std::string long_code = entry.Value(2);
    if (ctx.CodigosLargos().Contains(long_code)) {
      const std::string holder = ctx.Holder(kLongCodes, long_code);
      // Each list is walked once here: the notice is its entry's own.
      ctx.NoteDistinct(NoticeKind::kEntradaOmitida, "CODLARGO", FromWindows1252(long_code),
                       "el código largo ya aparece en " + (holder.empty() ? std::string("otra entrada") : holder) +
                           ": la entrada no tiene fila propia en ASIGNOMT");
      return;
    }
    ctx.CodigosLargos().Add(long_code);
    ctx.NoteHolder(kLongCodes, long_code);
    const std::string code = ctx.EntryCode(kAsignomt, long_code, kShortCodes, long_code, ctx.CodigosCortos(), "ASIGNOMT.COD");

    table.Append();
    table.SetText("COD", code);
    table.SetText("CODLARGO", long_code);
    table.SetText("NOMBRE", name);
    if (tasks) table.SetText("CODTAREA", entry.Value(0));
    table.SetLogical("ESTAREA", tasks);
  });
}

}  // namespace

void CrearAsignaturas(ExportContext& ctx) {
  AppendCatalogue(ctx, ctx.NewTable(kAsignomt), kMaterias, /*tasks=*/false);
}

void CrearTareas(ExportContext& ctx) {
  AppendCatalogue(ctx, ctx.Table(kAsignomt), kTareas, /*tasks=*/true);
}

}  // namespace tvs
