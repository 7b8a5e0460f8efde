#include "export/export_run.h"

#include <memory>
#include <optional>
#include <utility>

#include "export/builders.h"
#include "export/conservation.h"
#include "export/export_context.h"
#include "export/sauce_lists.h"
#include "export/time_frames.h"
#include "formats/codepage.h"
#include "platform/error.h"
#include "working/copies.h"
#include "working/working_set.h"

namespace tvs {
namespace {

// A document of another kind (a wrong file chosen) would otherwise give
// empty lists and fail much later, at the time frames, with a message that
// does not say what is wrong.
void CheckIsSauceExport(const SauceDocument& doc, const std::string& xml_path) {
  const std::string& root = doc.RootName();
  if (root == "SERVICIO" && doc.RootInNamespace()) {
    throw Error(ErrorKind::kBadInput,
                "El archivo «" + xml_path +
                    "» no es una exportación de Sauce: su elemento raíz SERVICIO está en un espacio de "
                    "nombres (xmlns) que Sauce no usa",
                xml_path);
  }
  if (root != "SERVICIO") {
    throw Error(ErrorKind::kBadInput,
                "El archivo «" + xml_path + "» no es una exportación de Sauce: su elemento raíz es «" +
                    root + "», no SERVICIO",
                xml_path);
  }
}

// The eight tables built in memory, in their fixed order, carrying over
// from `conserved` when given.
std::unique_ptr<ExportContext> Build(const SauceDocument& doc, const std::string& xml_path, FrameChooser& chooser,
                                     ConservedSet* conserved) {
  auto ctx = std::make_unique<ExportContext>(doc, xml_path, chooser);
  if (conserved != nullptr) ctx->SetConserved(conserved);
  CrearAsignaturas(*ctx);
  CrearTareas(*ctx);
  CrearAsignaturasCurso(*ctx);
  CrearProfesores(*ctx);
  CrearAulas(*ctx);
  CrearCursosGrupos(*ctx);
  CrearAsignaciones(*ctx);
  CrearDiasHoras(*ctx);
  if (conserved != nullptr) conserved->CarryOver(ctx->MutableTables(), ctx->notices());
  return ctx;
}

// A second build takes the frames the first one was given.
class SameFrames : public FrameChooser {
 public:
  explicit SameFrames(std::string frames) : frames_(std::move(frames)) {}
  std::string ChooseFrames(const SauceDocument&, const std::string&) override { return frames_; }

 private:
  std::string frames_;
};

// What the builders read of the document: salidas 0 to 4 of an entry at most
// (MATERIAS and CURSOS read salida 4, the time frames 0 to 2), and every
// salida of INTERVALOS, read by their dato. The rest is counted, not kept.
SauceReadPlan ExportReadPlan() {
  SauceReadPlan plan;
  plan.positions = 5;
  plan.whole_lists = {std::string(kIntervalList)};
  return plan;
}

}  // namespace

ExportResult ExportDocument(const SauceDocument& doc, const std::string& xml_path,
                            const std::string& working_folder, FrameChooser& chooser,
                            const ExportOptions& options) {
  CheckIsSauceExport(doc, xml_path);
  ConservedSet conserved;
  if (options.conservar) conserved = ConservedSet::Read(working_folder);
  std::unique_ptr<ExportContext> ctx = Build(doc, xml_path, chooser, options.conservar ? &conserved : nullptr);

  const WorkingFolderLock lock = LockWorkingFolderForCommit(working_folder);
  std::optional<SameFrames> same_frames;
  if (!options.conservar && options.ask_conservar) {
    const std::vector<BlankedField> blanked = CountBlankedTavolenoData(working_folder, ctx->Tables());
    if (!blanked.empty() && options.ask_conservar(blanked)) {
      conserved = ConservedSet::Read(lock);
      same_frames.emplace(ctx->marcos_elegidos);
      ctx = Build(doc, xml_path, *same_frames, &conserved);
    }
  }
  const auto tables = ctx->Tables();
  // With the tables, the record of the export's time, for the import to
  // tell a SOLUC built before it.
  const std::string stamp = CommitWorkingSet(lock, tables, true);

  ExportResult result;
  if (!stamp.empty()) result.copia = CopyFolder(working_folder, stamp);
  for (const DbfTable* t : tables) result.tables.emplace_back(t->name(), t->RecordCount());
  result.marcos_elegidos = ctx->marcos_elegidos;
  result.replaced = ctx->replacements().values();
  for (const ReplacedValue& v : result.replaced) {
    const std::string count = v.characters == 1 ? std::string("un carácter sustituido")
                                                : std::to_string(v.characters) + " caracteres sustituidos";
    ctx->notices().Add({NoticeKind::kCaracterSustituido, v.list, v.entry + 1, "salida " + std::to_string(v.salida),
                       v.original, "se guarda «" + FromWindows1252(v.stored) + "» (" + count + ")"});
  }
  // What Tavoleno's user filled in the replaced set and this set leaves
  // blank, read from its copy.
  if (!result.copia.empty())
    for (Notice& n : BlankedTavolenoData(result.copia, tables)) ctx->notices().Add(std::move(n));
  result.notices = std::move(ctx->notices());
  return result;
}

ExportResult ExportRun(const std::string& xml_path, const std::string& working_folder,
                       FrameChooser& chooser, const ExportOptions& options) {
  SauceDocument doc;
  doc.LoadWellFormed(xml_path, ExportLoadOptions(), ExportReadPlan());
  return ExportDocument(doc, xml_path, working_folder, chooser, options);
}

}  // namespace tvs
