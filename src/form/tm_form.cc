/*
 * Drives the main window through TMFormView. FormCreate embeds the window in a host when there are
 * exactly two parameters, and FormShow focuses the first control in tab order and may start the
 * run that the first parameter names. Each run counts itself in runs_in_progress_, asks for the
 * XML file, calls FormRuns under the hourglass and ends in FinishCompletedRun. The flags
 * host_gone_, close_asked_ and closed_ make sure the window is asked to close once, and never in
 * the middle of a run. FormClose writes transformado_ to the INI file when the window is hosted.
 */
#include "form/tm_form.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "form/layout.h"
#include "form/run_report.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "working/working_folder.h"

namespace tvs {

namespace {

// Lower-cases the letters A to Z only, as the direction is compared.
std::string LowerAsciiLetters(std::string text) {
  // Only A to Z change, so "ExPortar" becomes "exportar" while other bytes, accented letters
  // included, stay as they are.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The hourglass while a run works, taken away however the run ends.
class HourglassScope {
 public:
  explicit HourglassScope(TMFormView& view) : view_(view) {
    view_.SetCursorShape(CursorShape::kHourglass);
  }
  ~HourglassScope() { view_.SetCursorShape(CursorShape::kNormal); }
  HourglassScope(const HourglassScope&) = delete;
  HourglassScope& operator=(const HourglassScope&) = delete;

 private:
  TMFormView& view_;
};

// Raises the count for its scope and lowers it again however the run leaves, early return or throw
// included, so CloseIfHostGone waits while RunInProgress reports a run.
class RunCounter {
 public:
  explicit RunCounter(int& count) : count_(count) { ++count_; }
  ~RunCounter() { --count_; }
  RunCounter(const RunCounter&) = delete;
  RunCounter& operator=(const RunCounter&) = delete;

 private:
  int& count_;
};

// What a working table holds, as the question names it.
std::string TableTitle(const std::string& table) {
  // A table not in this list is shown by its bare name; "PROFT" becomes "Profesores (PROFT)".
  static const std::pair<const char*, const char*> titles[] = {
      {"ASIGNOMT", "Asignaturas"}, {"ASIGNOMT2", "Tareas"}, {"PROFT", "Profesores"},
      {"AULAT", "Aulas"},          {"CURSOST", "Cursos"},   {"GRUPOST", "Grupos"},
      {"ASIGT", "Asignaturas de cada grupo"},             {"DIASHORAST", "Días y horas"}};
  for (const auto& [name, title] : titles)
    if (table == name) return std::string(title) + " (" + table + ")";
  return table;
}

std::string Rows(size_t rows) { return rows == 1 ? "1 fila" : std::to_string(rows) + " filas"; }

}  // namespace

// Tables appear in the order of their first field. For {PROFT, A, 1}, {AULAT, B, 2}, {PROFT, C, 3}
// this gives "Profesores (PROFT): A en 1 fila, C en 3 filas" and then "Aulas (AULAT): B en 2
// filas".
std::string ConservarQuestionText(const std::vector<BlankedField>& blanked) {
  std::string text =
      "Las tablas de la carpeta de trabajo tienen datos rellenados en Tavoleno que esta exportación "
      "dejaría en blanco:\n";
  // One line a table, its fields in the order given.
  std::vector<std::string> tables;
  for (const BlankedField& b : blanked)
    if (std::find(tables.begin(), tables.end(), b.table) == tables.end()) tables.push_back(b.table);
  for (const std::string& table : tables) {
    text += "\n" + TableTitle(table) + ":";
    const char* separator = " ";
    for (const BlankedField& b : blanked) {
      if (b.table != table) continue;
      text += separator + b.field + " en " + Rows(b.rows);
      separator = ", ";
    }
  }
  text +=
      "\n\n¿Desea conservarlos?\n\n"
      "Sí: pasan a las mismas entradas de las nuevas tablas, y cada entrada conserva su código corto.\n"
      "No: las nuevas tablas tienen solo lo que da el documento.\n\n"
      "En los dos casos se guarda una copia de las tablas actuales.";
  return text;
}

// Called from inside a run's hourglass, so the cursor goes back to normal for the question, and
// Restore brings the hourglass back whether AskYesNo returns or throws.
bool AskConservar(TMFormView& view, const std::vector<BlankedField>& blanked) {
  view.SetCursorShape(CursorShape::kNormal);
  struct Restore {
    TMFormView& view;
    ~Restore() { view.SetCursorShape(CursorShape::kHourglass); }
  } restore{view};
  return view.AskYesNo(ConservarQuestionText(blanked));
}

// TRANSVELMAR_INI_DIR, when set and not empty, replaces the executable's folder; a file there
// whose name matches kIniFileName in any letter case is reused, and otherwise the plain name is
// joined to the folder.
std::string RunResultIniPath(const std::string& executable_folder) {
  std::string folder = OsEnvironmentVariable("TRANSVELMAR_INI_DIR");
  if (folder.empty()) folder = executable_folder;
  const std::string existing = FindIgnoringCase(folder, kIniFileName);
  return existing.empty() ? JoinPath(folder, kIniFileName) : existing;
}

// The dialog has no cancel, so this asks again until the closing test accepts one or two frames.
std::string DialogFrameChooser::ChooseFrames(const SauceDocument&, const std::string& xml_path) {
  view_.SetCursorShape(CursorShape::kNormal);
  struct Restore {
    TMFormView& view;
    ~Restore() { view.SetCursorShape(CursorShape::kHourglass); }
  } restore{view_};
  for (;;) {
    const FrameChoice choice = view_.ShowFrameDialog(xml_path);
    if (choice.valid) return choice.frames;
  }
}

TMForm::TMForm(std::vector<std::string> parameters, TMFormView& view, FormRuns& runs)
    : parameters_(std::move(parameters)), view_(view), runs_(runs) {}

void TMForm::FormCreate() {
  transformado_ = 0;
  if (parameters_.size() != 2) return;

  HostHandle handle = 0;
  try {
    handle = ParseHostHandle(parameters_[1]);
  } catch (const Error& e) {
    // The window stays framed and top-level, and NumParametros 0.
    view_.ShowErrorMessage(e.what());
    return;
  }
  view_.EmbedInHost(handle);
  num_parametros_ = static_cast<int>(parameters_.size());
}

// Dereferences without a null check, relying on the main table giving BClose tab index 0.
void TMForm::FormShow() {
  // The parameter count is tested again: after a bad handle NumParametros is
  // 0, and the named run still starts.
  view_.FocusControl(layout::FirstInTabOrder(layout::MainWindow())->name);
  if (parameters_.size() != 2) return;
  const std::string direction = LowerAsciiLetters(parameters_[0]);
  // Both comparisons run, but at most one can match; any other word starts no run.
  if (direction == "importar") BImportarClick();
  if (direction == "exportar") BExportarClick();
  CloseIfHostGone();
}

// closed_ is set first so that a later CloseIfHostGone asks for nothing more.
void TMForm::FormClose() {
  closed_ = true;
  if (!Hosted()) return;
  try {
    WriteIniInteger(RunResultIniPath(OsExecutableFolder()), kIniSection, kIniKey, transformado_);
  } catch (const std::exception& e) {
    // The close goes ahead; Tavoleno then finds the result of an earlier run
    // or none.
    view_.ShowErrorMessage(std::string(kRunResultNotSaved) + "\n" + e.what());
  }
}

void TMForm::BExportarClick() {
  Run(RunDirection::kExport);
  FocusAfterRun("BExportar");
  CloseIfHostGone();
}

void TMForm::BImportarClick() {
  Run(RunDirection::kImport);
  FocusAfterRun("BImportar");
  CloseIfHostGone();
}

void TMForm::HostWindowDestroyed() {
  host_gone_ = true;
  // A run in progress (its file dialog, say) finishes first; the handler
  // that started it closes the window afterwards.
  CloseIfHostGone();
}

// Closes only once the host is gone, while nothing has closed or asked to close yet and no run is
// under way.
void TMForm::CloseIfHostGone() {
  if (!host_gone_ || closed_ || close_asked_ || RunInProgress()) return;
  close_asked_ = true;
  view_.CloseWindow();
}

// Prefers a "sauce" subfolder, matched in any letter case, then the working folder; an empty
// result means neither exists.
std::string TMForm::XmlDialogFolder() const {
  const std::string working_folder = DefaultWorkingFolder();
  const std::string sauce = FindIgnoringCase(working_folder, "sauce");
  if (!sauce.empty() && FolderExists(sauce)) return sauce;
  if (FolderExists(working_folder)) return working_folder;
  return {};
}

// Once a run has completed, the run buttons are disabled, so focus goes to the first control in
// tab order (BClose) instead.
void TMForm::FocusAfterRun(const char* button) {
  if (close_asked_) return;
  view_.FocusControl(run_buttons_enabled_ ? button
                                          : layout::FirstInTabOrder(layout::MainWindow())->name);
}

void TMForm::Button1Click() { view_.ShowHelpContents(); }

void TMForm::HelpKeyPressed(int context) { view_.ShowHelpContext(context); }

// The counter comes before the file dialog, so a host that vanishes while that dialog is open does
// not close the window under it. FinishCompletedRun runs only when no exception escaped.
void TMForm::Run(RunDirection direction) {
  RunCounter running(runs_in_progress_);
  if (!ChooseExistingXmlFile()) return;
  try {
    HourglassScope hourglass(view_);
    if (direction == RunDirection::kExport) {
      DialogFrameChooser chooser(view_);
      const ConservarQuestion ask = [this](const std::vector<BlankedField>& blanked) {
        return AskConservar(view_, blanked);
      };
      marcos_elegidos_ = runs_.Export(archivo_xml_, chooser, ask);
    } else {
      runs_.Import(archivo_xml_);
    }
  } catch (const std::exception& e) {
    // Transformado, the buttons and the window stay as they were.
    view_.ShowErrorMessage(e.what());
    return;
  } catch (...) {
    view_.ShowErrorMessage(direction == RunDirection::kExport ? kExportFailedUnknown
                                                              : kImportFailedUnknown);
    return;
  }
  FinishCompletedRun(direction);
}

// Runs on without the dialog's answer when the last path still names an existing file. When no
// file is found and the window is hosted, the run reports -1 and asks the window to close.
bool TMForm::ChooseExistingXmlFile() {
  // A cancelled dialog keeps the path of the last run that chose one.
  if (std::optional<std::string> chosen = view_.ChooseXmlFile()) archivo_xml_ = std::move(*chosen);
  if (!archivo_xml_.empty() && runs_.FileExists(archivo_xml_)) return true;

  view_.ShowMessage(kMessageNoFile);
  if (Hosted()) {
    transformado_ = -1;
    close_asked_ = true;
    view_.CloseWindow();
  }
  return false;
}

// transformado_ is set before the message box, so the INI file gets 1 even if the window closes
// while the box is open.
void TMForm::FinishCompletedRun(RunDirection direction) {
  transformado_ = 1;
  view_.ShowMessage(CompletedRunMessage(archivo_xml_, direction, runs_.LastNotices(), runs_.LastCopy()));
  view_.EnableRunButtons(false);
  run_buttons_enabled_ = false;
  if (Hosted()) {
    close_asked_ = true;
    view_.CloseWindow();
  }
}

}  // namespace tvs
