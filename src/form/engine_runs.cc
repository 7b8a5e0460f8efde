// The main window's runs on the engine: the export and import runs on the
// working folder.
#include "export/export_run.h"
#include "form/tm_form.h"
#include "import/import_run.h"
#include "platform/files.h"
#include "working/working_folder.h"

namespace tvs {
namespace {

// Runs the export and import on the default working folder and keeps the notices, and for an
// export the copy, of the last run for LastNotices and LastCopy.
class EngineRuns : public FormRuns {
 public:
  bool FileExists(const std::string& path) override { return tvs::FileExists(path); }

  std::string Export(const std::string& xml_path, FrameChooser& chooser, const ConservarQuestion& ask) override {
    // Both are cleared first, so if the run throws, nothing from the previous run is reported.
    notices_ = {};
    copy_.clear();
    ExportResult result = ExportRun(xml_path, DefaultWorkingFolder(), chooser, {.ask_conservar = ask});
    notices_ = std::move(result.notices);
    copy_ = std::move(result.copia);
    return result.marcos_elegidos;
  }

  void Import(const std::string& xml_path) override {
    notices_ = {};
    copy_.clear();
    // An import leaves `copy_` empty.
    notices_ = ImportRun(xml_path, DefaultWorkingFolder()).notices;
  }

  Notices LastNotices() override { return notices_; }
  std::string LastCopy() override { return copy_; }

 private:
  Notices notices_;
  std::string copy_;
};

}  // namespace

std::unique_ptr<FormRuns> MakeEngineRuns() { return std::make_unique<EngineRuns>(); }

}  // namespace tvs
