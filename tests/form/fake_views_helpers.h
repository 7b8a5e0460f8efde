// Views without a toolkit for the form tests: each call is recorded as one
// line of a log ("message:Proceso finalizado", "cursor:hourglass"), and what
// the user would answer is scripted beforehand.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "form/tm_form.h"
#include "form/t_plantillas.h"
#include "support/temp_folder.h"

namespace tvs::testing {

class FakeTMFormView : public TMFormView {
 public:
  void ShowMessage(const std::string& text) override { log.push_back("message:" + text); }
  void ShowErrorMessage(const std::string& text) override { log.push_back("error:" + text); }
  bool AskYesNo(const std::string& text) override;
  std::optional<std::string> ChooseXmlFile() override;
  void SetCursorShape(CursorShape shape) override;
  void EnableRunButtons(bool enabled) override {
    buttons_enabled = enabled;
    log.push_back(enabled ? "buttons:on" : "buttons:off");
  }
  // Kept apart from the log: where the focus went, in order.
  void FocusControl(const std::string& name) override { focused.push_back(name); }
  void EmbedInHost(HostHandle handle) override;
  void CloseWindow() override;
  void ShowHelpContents() override { log.push_back("help:contents"); }
  void ShowHelpContext(int context) override {
    log.push_back("help:context " + std::to_string(context));
  }
  FrameChoice ShowFrameDialog(const std::string& xml_path) override;

  // The form whose FormClose the close runs (as the toolkit's close event does).
  TMForm* form = nullptr;
  // Answers of the file dialog, one per showing; none left: cancel.
  std::deque<std::optional<std::string>> file_answers;
  // Run while the file dialog is up (the host's window going away, say).
  std::function<void()> during_file_dialog;
  // Answers of the time-frame dialog, one per showing.
  std::deque<FrameChoice> frame_answers;
  // Answers of the question box, one per showing (true: "Sí"); none left:
  // the test fails.
  std::deque<bool> yes_no_answers;

  std::vector<std::string> log;
  std::vector<std::string> focused;
  bool buttons_enabled = true;
  bool closed = false;
  CursorShape cursor = CursorShape::kNormal;
};

// Where the form writes the run result: while the object lives,
// TRANSVELMAR_INI_DIR names a scratch folder of its own.
class RunResultFile {
 public:
  RunResultFile();
  ~RunResultFile();
  RunResultFile(const RunResultFile&) = delete;
  RunResultFile& operator=(const RunResultFile&) = delete;

  // Tavoleno.ini in that folder.
  std::string Path() const { return folder_.File("Tavoleno.ini"); }
  // The run result the file holds; nothing when there is no file.
  std::optional<int> Written() const;
  void Remove() const;

 private:
  TempFolder folder_;
};

// Runs scripted by the test: the export asks the chooser `frame_requests`
// times, then returns or throws.
class FakeRuns : public FormRuns {
 public:
  bool FileExists(const std::string& path) override;
  std::string Export(const std::string& xml_path, FrameChooser& chooser, const ConservarQuestion& ask) override;
  void Import(const std::string& xml_path) override;
  Notices LastNotices() override { return notices; }
  std::string LastCopy() override { return copy; }

  std::vector<std::string> existing_files;
  int frame_requests = 0;
  std::string failure;  // thrown as Error when not empty
  std::vector<std::string>* log = nullptr;
  std::string chosen_frames;
  // What the export would blank: when not empty, it asks `ask` after the
  // frames and logs "carry-over:yes" or "carry-over:no".
  std::vector<BlankedField> blanked;
  std::vector<Notice> notices;  // what every completed run noted
  std::string copy;             // the copy every completed run kept
};

class FakeTPlantillasView : public TPlantillasView {
 public:
  void SetFrameCodes(const std::vector<std::string>& codes) override {
    frame_codes = codes;
    selected.clear();
    ++frame_code_sets;
  }
  void SetCurrentFrame(int index) override { current = index; }
  void SetFrameDetails(const std::string& n, const std::string& f1,
                       const std::string& f2) override {
    nombre = n;
    fec1 = f1;
    fec2 = f2;
  }
  void SetIntervalLines(const std::vector<std::string>& lines) override {
    interval_lines = lines;
    ++interval_sets;
  }
  int FocusedFrame() const override { return focused; }
  std::vector<int> SelectedFrames() const override { return selected; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<std::string> frame_codes;
  int frame_code_sets = 0;
  int current = -2;  // never set
  std::string nombre = "?", fec1 = "?", fec2 = "?";
  std::vector<std::string> interval_lines;
  int interval_sets = 0;
  int focused = -1;
  std::vector<int> selected;
  std::vector<std::string> messages;
};

}  // namespace tvs::testing
