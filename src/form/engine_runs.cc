// The main window's runs on the engine: the export and import runs on the
// working folder.
#include "export/export_run.h"
#include "form/main_form.h"
#include "import/import_run.h"
#include "platform/files.h"
#include "working/working_folder.h"

namespace tvs {
namespace {

class EngineRuns : public FormRuns {
 public:
  bool FileExists(const std::string& path) override { return tvs::FileExists(path); }

  std::string Export(const std::string& xml_path, FrameChooser& chooser) override {
    return ExportRun(xml_path, DefaultWorkingFolder(), chooser).marcos_elegidos;
  }

  void Import(const std::string& xml_path) override {
    ImportRun(xml_path, DefaultWorkingFolder());
  }
};

}  // namespace

std::unique_ptr<FormRuns> MakeEngineRuns() { return std::make_unique<EngineRuns>(); }

}  // namespace tvs
