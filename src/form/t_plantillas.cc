#include "form/t_plantillas.h"

#include <algorithm>

#include "export/time_frames.h"
#include "formats/codepage.h"
#include "platform/error.h"
#include "export/sauce_document.h"

namespace tvs {
namespace {

constexpr size_t kIntervalLineWidth = 20;
constexpr char kDash[] = "-";

// A code-page text for display (characters outside the code page became '?').
std::string Display(const std::string& code_page_text) { return FromWindows1252(code_page_text); }

}  // namespace

TPlantillas::TPlantillas(TPlantillasView& view, std::string archivo_xml)
    : view_(view), archivo_xml_(std::move(archivo_xml)) {}

TPlantillas::~TPlantillas() = default;

void TPlantillas::FormActivate() {
  auto doc = std::make_unique<SauceDocument>();
  try {
    doc->Load(archivo_xml_);
  } catch (const Error&) {
    // A file that cannot be read gives empty lists, as a file that does not
    // parse does; the dialog can then only be closed with its message.
  }
  XMLDocPlantillas = std::move(doc);

  const std::vector<TimeFrame> frames = ReadTimeFrames(*XMLDocPlantillas);
  if (frames.size() > 1) {
    codes_.clear();
    for (const TimeFrame& frame : frames) {
      if (frame.items < 1) continue;  // no code to list it by
      codes_.push_back(frame.code);
    }
    std::vector<std::string> shown;
    shown.reserve(codes_.size());
    for (const std::string& code : codes_) shown.push_back(Display(code));
    view_.SetFrameCodes(shown);
  }
  current_ = codes_.empty() ? -1 : 0;
  view_.SetCurrentFrame(current_);
  ComboBoxPlantillaChange();
}

void TPlantillas::ComboBoxPlantillaChange() {
  const std::string current = current_ >= 0 ? codes_[current_] : std::string();
  std::string name = kDash, extra_text = kDash;
  if (!XMLDocPlantillas) {
    view_.SetFrameDetails(name, extra_text, kDash);
    return;
  }

  const std::vector<TimeFrame> frames = ReadTimeFrames(*XMLDocPlantillas);
  if (frames.size() > 1) {
    for (const TimeFrame& frame : frames) {
      if (frame.items < 3) continue;  // no name and further text to show
      if (frame.code != current) continue;
      name = Display(frame.name);
      extra_text = Display(frame.extra);
    }
  }
  view_.SetFrameDetails(name, extra_text, kDash);

  const std::vector<Interval> intervals = ReadIntervals(*XMLDocPlantillas);
  if (intervals.size() > 1) {
    std::vector<std::string> lines;
    for (const Interval& interval : intervals) {
      // By position, as Sauce writes the items.
      const std::vector<std::string>& item = interval.salidas;
      if (item.size() < 6) continue;
      if (item[5] != current) continue;
      // ORDEN-NOMBRE-INICIO-FIN
      std::string line = item[4] + "-" + item[1] + "-" + item[2] + "-" + item[3];
      if (line.size() > kIntervalLineWidth) line.resize(kIntervalLineWidth);
      lines.push_back(Display(line));
    }
    view_.SetIntervalLines(lines);
  }
}

void TPlantillas::ListBox2Click() {
  // The focused item: the one clicked last, selected or not.
  const int focused = view_.FocusedFrame();
  current_ = focused >= 0 && focused < static_cast<int>(codes_.size()) ? focused : -1;
  view_.SetCurrentFrame(current_);
  ComboBoxPlantillaChange();
}

void TPlantillas::FormClose() {
  seleccion_valida_ = true;
  marcos_seleccionados_.clear();

  std::vector<int> selected = view_.SelectedFrames();
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  std::erase_if(selected, [&](int i) { return i < 0 || i >= static_cast<int>(codes_.size()); });

  if (selected.size() > 2) {
    view_.ShowMessage(kMessageTooManyFrames);
    seleccion_valida_ = false;
  } else if (selected.empty()) {
    view_.ShowMessage(kMessageNoFrame);
    seleccion_valida_ = false;
  }

  std::vector<std::string> codes;
  for (const int i : selected) codes.push_back(codes_[i]);
  marcos_seleccionados_ += ChosenFramesText(codes);
}

}  // namespace tvs
