/*
 * Out-of-line members of the form test doubles. FakeTMFormView appends one log line per view call
 * and pops scripted answers from its queues in call order. RunResultFile points
 * TRANSVELMAR_INI_DIR at its own scratch folder for its lifetime and reads back the Transformado
 * value written there. FakeRuns plays an export or import from its script fields, writing to the
 * shared log only when one is given.
 */
#include "fake_views_helpers.h"

#include <algorithm>
#include <filesystem>

#include "export/export_run.h"
#include "platform/error.h"
#include "export/sauce_document.h"
#include "support/test_system.h"

namespace tvs::testing {

std::optional<std::string> FakeTMFormView::ChooseXmlFile() {
  log.push_back("file-dialog");
  // The hook runs before an answer is taken, so it can change what the form finds once the dialog
  // returns.
  if (during_file_dialog) during_file_dialog();
  // An empty queue answers nullopt, which stands for the user cancelling.
  if (file_answers.empty()) return std::nullopt;
  std::optional<std::string> answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

void FakeTMFormView::SetCursorShape(CursorShape shape) {
  cursor = shape;
  log.push_back(shape == CursorShape::kHourglass ? "cursor:hourglass" : "cursor:normal");
}

bool FakeTMFormView::AskYesNo(const std::string& text) {
  log.push_back("ask:" + text);
  // Running out of answers throws instead of picking one, so an unexpected question fails the
  // test.
  if (yes_no_answers.empty()) throw Error(ErrorKind::kBadInput, "no answer left for the question box");
  const bool answer = yes_no_answers.front();
  yes_no_answers.pop_front();
  return answer;
}

void FakeTMFormView::EmbedInHost(HostHandle handle) {
  log.push_back("embed:" + std::to_string(handle));
}

void FakeTMFormView::CloseWindow() {
  log.push_back("close");
  closed = true;
  // This mirrors the toolkit's close event. Unless form is set, closing only logs and flags, and
  // no FormClose runs.
  if (form) form->FormClose();
}

FrameChoice FakeTMFormView::ShowFrameDialog(const std::string& xml_path) {
  log.push_back("frame-dialog:" + xml_path);
  if (frame_answers.empty()) throw Error(ErrorKind::kBadInput, "no answer left for the time-frame dialog");
  FrameChoice answer = frame_answers.front();
  frame_answers.pop_front();
  return answer;
}

RunResultFile::RunResultFile() { tvs::test::SetEnvironment("TRANSVELMAR_INI_DIR", folder_.path()); }

RunResultFile::~RunResultFile() { tvs::test::UnsetEnvironment("TRANSVELMAR_INI_DIR"); }

std::optional<int> RunResultFile::Written() const {
  const std::string content = ReadBytes(Path());
  constexpr std::string_view kKey = "Transformado=";
  const size_t at = content.find(kKey);
  if (at == std::string::npos) return std::nullopt;
  // stoi reads the leading digits after the key and stops at the line end.
  return std::stoi(content.substr(at + kKey.size()));
}

void RunResultFile::Remove() const { std::filesystem::remove_all(Path()); }

bool FakeRuns::FileExists(const std::string& path) {
  return std::find(existing_files.begin(), existing_files.end(), path) != existing_files.end();
}

std::string FakeRuns::Export(const std::string& xml_path, FrameChooser& chooser, const ConservarQuestion& ask) {
  if (log) log->push_back("export:" + xml_path);
  // The default frames are "M" padded to ten characters, returned when the chooser is never asked.
  std::string frames = "M         ";
  const SauceDocument doc;
  // Each request replaces the frames, so the chooser's last answer is the one returned.
  for (int i = 0; i < frame_requests; ++i) frames = chooser.ChooseFrames(doc, xml_path);
  if (!blanked.empty()) {
    const bool yes = ask(blanked);
    if (log) log->push_back(yes ? "carry-over:yes" : "carry-over:no");
  }
  // The failure is thrown only after the chooser and the carry-over question, so the log shows
  // those steps before the error.
  if (!failure.empty()) throw Error(ErrorKind::kBadInput, failure);
  return frames;
}

void FakeRuns::Import(const std::string& xml_path) {
  if (log) log->push_back("import:" + xml_path);
  if (!failure.empty()) throw Error(ErrorKind::kBadInput, failure);
}

}  // namespace tvs::testing
