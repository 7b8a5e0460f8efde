// What the main window TMForm decides, apart from any window toolkit: its
// state, hosted mode, where the file dialog opens, the two runs step by step,
// their messages, the run result and when the window closes. A toolkit's
// window implements TMFormView (it draws the controls, shows the dialogs,
// moves the window) and forwards its events to TMForm's handlers; it
// decides nothing itself.
//
// Run by hand (any number of parameters but two) the window is an ordinary
// framed window and a run starts from a button. Hosted mode (exactly two
// parameters, the direction and the host window's handle in hexadecimal): the
// window goes borderless into the host window, the named run starts as it is
// first shown, the window closes itself after a run that completed or found no
// file, or when the host's window goes away (after the run in progress), and
// its close writes the run result for Tavoleno.
//
// Either way, an export that would blank values filled in Tavoleno asks
// first, once the frames are chosen and before anything changes, whether to
// carry them over (the question box); one that would blank none asks nothing.
//
// One thread: every handler runs on the window's thread, and a run is
// synchronous inside the handler that started it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "form/host_handle.h"
#include "form/run_report.h"
#include "working/notices.h"

namespace tvs {

// The texts the main window shows.
inline constexpr char kApplicationTitle[] = "TransVelmarSauce";
inline constexpr char kMessageDone[] = "Proceso finalizado";
inline constexpr char kMessageNoFile[] = "No existe archivo";
inline constexpr char kExportFailedUnknown[] = "La exportación terminó por un error desconocido";
inline constexpr char kImportFailedUnknown[] = "La importación terminó por un error desconocido";
inline constexpr char kRunResultNotSaved[] = "No se pudo guardar el resultado para Tavoleno.";
// The question an export asks before it blanks values filled in Tavoleno
// (`blanked`, never empty): which values, table by table, and what "Sí" and
// "No" do.
std::string ConservarQuestionText(const std::vector<BlankedField>& blanked);
// Tavoleno.ini: its name, and the section and key of the run result, which
// the form writes itself at a hosted window's close (platform/ini_file.h).
inline constexpr char kIniFileName[] = "Tavoleno.ini";
inline constexpr char kIniSection[] = "Transformadores";
inline constexpr char kIniKey[] = "Transformado";
// Where the run result goes: Tavoleno.ini in TRANSVELMAR_INI_DIR when that is
// set (an installed program's folder is not writable), else in
// `executable_folder`. An existing file whose name differs in letter case is
// the one Tavoleno reads under Wine, so it is the one named.
std::string RunResultIniPath(const std::string& executable_folder);
// The help context of the main window, its panels and buttons, and of the
// time-frame dialog's panel and button.
inline constexpr int kHelpContext = 3;

enum class CursorShape { kNormal, kHourglass };

// What one showing of the time-frame dialog handed back.
struct FrameChoice {
  bool valid = false;  // SeleccionValida
  std::string frames;  // MarcosSeleccionados
};

// The window toolkit's side of the main window.
class TMFormView {
 public:
  virtual ~TMFormView() = default;

  // The plain message box: the application's title as caption, one button
  // "Aceptar". Returns when it is dismissed.
  virtual void ShowMessage(const std::string& text) = 0;
  // The question box: the application's title as caption, the buttons "Sí"
  // and "No". True for "Sí"; closing the box otherwise answers "No".
  virtual bool AskYesNo(const std::string& text) = 0;
  // The box for a failure (a run that ended by an error, a bad handle).
  virtual void ShowErrorMessage(const std::string& text) = 0;
  // OpenDialogXML: the full path of the file the user confirmed (it need not
  // exist), or nothing when the dialog was cancelled.
  virtual std::optional<std::string> ChooseXmlFile() = 0;
  // The application-wide cursor.
  virtual void SetCursorShape(CursorShape shape) = 0;
  // BExportar and BImportar.
  virtual void EnableRunButtons(bool enabled) = 0;
  // Gives the keyboard focus to the control `name` of the layout table
  // (form/layout.h); a window not shown yet gives it as it comes up.
  virtual void FocusControl(const std::string& name) = 0;
  // Hosted mode: the window loses its border and becomes a child of the
  // host's window. A handle of 0, or one that names no window, leaves it a
  // borderless top-level window.
  virtual void EmbedInHost(HostHandle handle) = 0;
  // Closes the window. The view's close handling calls TMForm::FormClose,
  // also when the window went already with the host's window.
  virtual void CloseWindow() = 0;
  // The help: the table of contents of SAUCE.chm, or one of its topics.
  virtual void ShowHelpContents() = 0;
  virtual void ShowHelpContext(int context) = 0;
  // Creates the time-frame dialog TPlantillas for `xml_path`, shows it
  // modally over the window, and releases it once it has closed.
  virtual FrameChoice ShowFrameDialog(const std::string& xml_path) = 0;
};

// The engine behind the two run buttons.
class FormRuns {
 public:
  virtual ~FormRuns() = default;
  virtual bool FileExists(const std::string& path) = 0;
  // The export run; returns the chosen time frames. Throws on failure.
  // `ask` is asked, before anything changes, whether to carry over the
  // values filled in Tavoleno that the export would blank, only when there
  // are any (ExportOptions::ask_conservar).
  virtual std::string Export(const std::string& xml_path, FrameChooser& chooser, const ConservarQuestion& ask) = 0;
  // The import run. Throws on failure.
  virtual void Import(const std::string& xml_path) = 0;
  // What the last completed run noted for the user (none by default).
  virtual Notices LastNotices() { return {}; }
  // The copy of the set the last completed export replaced; "" when none.
  virtual std::string LastCopy() { return {}; }
};

// The engine's runs on the working folder (DefaultWorkingFolder()).
std::unique_ptr<FormRuns> MakeEngineRuns();

// The export run's question before it blanks values filled in Tavoleno: the
// view's question box, with the arrow while it is up.
bool AskConservar(TMFormView& view, const std::vector<BlankedField>& blanked);

// The export run's choice of time frames: the view's time-frame dialog,
// shown again, new and empty of selection, until it is closed with a valid
// choice. The user needs the arrow to pick frames; the hourglass comes back
// when the dialog is gone.
class DialogFrameChooser : public FrameChooser {
 public:
  explicit DialogFrameChooser(TMFormView& view) : view_(view) {}
  std::string ChooseFrames(const SauceDocument& doc, const std::string& xml_path) override;

 private:
  TMFormView& view_;
};

class TMForm {
 public:
  // `parameters`: the command line after the program's name. `view` and
  // `runs` must outlive the form.
  TMForm(std::vector<std::string> parameters, TMFormView& view, FormRuns& runs);
  TMForm(const TMForm&) = delete;
  TMForm& operator=(const TMForm&) = delete;

  // The window's events.
  void FormCreate();  // once, when the window has been created
  // Once, as the window is first shown, before it comes up: the first control
  // of the tab order gets the focus, then hosted mode starts its run.
  void FormShow();
  void FormClose();   // each time the window closes, however it closes
  // The buttons and the help key. After a run (which always ends in a
  // message box, unless it closed the window), the focus goes back to the
  // button that started it, or to the first control of the tab order when
  // that button is disabled now.
  void BExportarClick();
  void BImportarClick();
  void Button1Click();
  void HelpKeyPressed(int context = kHelpContext);
  // The host's window went away (hosted mode), or took the window with it:
  // the window closes, once the run in progress is over when there is one.
  void HostWindowDestroyed();

  // The folder the file dialog opens in: the folder "sauce" of the working
  // folder, however its name is written on disk; the working folder itself
  // when it has none; "" when neither exists (the dialog's own choice).
  std::string XmlDialogFolder() const;

  // The full path of the XML file of the last run that chose one; "" at start.
  const std::string& ArchivoXML() const { return archivo_xml_; }
  // The time frames chosen by the last completed export run.
  const std::string& MarcosElegidos() const { return marcos_elegidos_; }
  // 2 in hosted mode; 0 otherwise (also after a bad handle).
  int NumParametros() const { return num_parametros_; }
  // The run result: 0 no run completed, 1 completed, -1 no file (hosted).
  int Transformado() const { return transformado_; }
  bool Hosted() const { return num_parametros_ == 2; }
  bool RunInProgress() const { return runs_in_progress_ > 0; }
  const std::vector<std::string>& Parameters() const { return parameters_; }

 private:
  void Run(RunDirection direction);
  // Where the focus goes after a run started from `button`.
  void FocusAfterRun(const char* button);
  // Steps 1 and 2 of both runs: the file dialog and the test that the file
  // exists. False when the run ends there.
  bool ChooseExistingXmlFile();
  // The common end of both runs after their work has succeeded.
  void FinishCompletedRun(RunDirection direction);
  // Closes the window when the host's window has gone and no run is in
  // progress; the end of every handler that may start a run.
  void CloseIfHostGone();

  const std::vector<std::string> parameters_;
  TMFormView& view_;
  FormRuns& runs_;
  std::string archivo_xml_;
  std::string marcos_elegidos_;
  int num_parametros_ = 0;
  int transformado_ = 0;
  int runs_in_progress_ = 0;
  bool run_buttons_enabled_ = true;
  bool close_asked_ = false;  // the form closed the window
  bool host_gone_ = false;    // the host's window went away
  bool closed_ = false;       // FormClose has run
};

}  // namespace tvs
