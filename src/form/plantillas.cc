#include "form/plantillas.h"

#include <algorithm>

#include "export/sauce_lists.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/xml_document.h"

namespace tvs {
namespace {

constexpr std::string_view kFrameList = "JORNADAS";
constexpr std::string_view kIntervalList = "INTERVALOS";
// Width of each code in MarcosSeleccionados.
constexpr size_t kCodeWidth = 10;
constexpr size_t kIntervalLineWidth = 20;
constexpr char kDash[] = "-";

// Text of a node as the document gives it (untrimmed), in the 8-bit code page.
std::string CodePageText(const XmlNode& node) { return ToWindows1252(node.Text()); }

// A code-page text for display (characters outside the code page became '?').
std::string Display(const std::string& code_page_text) { return FromWindows1252(code_page_text); }

}  // namespace

TPlantillasForm::TPlantillasForm(PlantillasView& view, std::string archivo_xml)
    : view_(view), archivo_xml_(std::move(archivo_xml)) {}

TPlantillasForm::~TPlantillasForm() = default;

void TPlantillasForm::FormActivate() {
  auto doc = std::make_unique<XmlDocument>();
  try {
    doc->Load(archivo_xml_);
  } catch (const Error&) {
    // A file that cannot be read gives empty lists, as a file that does not
    // parse does; the dialog can then only be closed with its message.
  }
  XMLDocPlantillas = std::move(doc);

  const XmlNodeList frames = SelectEntries(*XMLDocPlantillas, kFrameList);
  if (frames.Count() > 1) {
    codes_.clear();
    for (size_t i = 0; i < frames.Count(); ++i) {
      const Entry frame(frames.Item(i));
      if (frame.Count() < 1) continue;  // no code to list it by
      codes_.push_back(CodePageText(frame.Salida(0)));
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

void TPlantillasForm::ComboBoxPlantillaChange() {
  const std::string current = current_ >= 0 ? codes_[current_] : std::string();
  std::string nombre = kDash, fec1 = kDash;
  const std::string fec2 = kDash;
  if (!XMLDocPlantillas) {
    view_.SetFrameDetails(nombre, fec1, fec2);
    return;
  }

  const XmlNodeList frames = SelectEntries(*XMLDocPlantillas, kFrameList);
  if (frames.Count() > 1) {
    for (size_t i = 0; i < frames.Count(); ++i) {
      const Entry frame(frames.Item(i));
      if (frame.Count() < 3) continue;  // no name and further text to show
      if (CodePageText(frame.Salida(0)) != current) continue;
      nombre = Display(CodePageText(frame.Salida(1)));
      fec1 = Display(CodePageText(frame.Salida(2)));
    }
  }
  view_.SetFrameDetails(nombre, fec1, fec2);

  const XmlNodeList intervals = SelectEntries(*XMLDocPlantillas, kIntervalList);
  if (intervals.Count() > 1) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < intervals.Count(); ++i) {
      const Entry interval(intervals.Item(i));
      if (interval.Count() < 6) continue;
      if (CodePageText(interval.Salida(5)) != current) continue;
      // ORDEN-NOMBRE-INICIO-FIN
      std::string line = CodePageText(interval.Salida(4)) + "-" + CodePageText(interval.Salida(1)) +
                         "-" + CodePageText(interval.Salida(2)) + "-" +
                         CodePageText(interval.Salida(3));
      if (line.size() > kIntervalLineWidth) line.resize(kIntervalLineWidth);
      lines.push_back(Display(line));
    }
    view_.SetIntervalLines(lines);
  }
}

void TPlantillasForm::ListBox2Click() {
  // The focused item: the one clicked last, selected or not.
  const int focused = view_.FocusedFrame();
  current_ = focused >= 0 && focused < static_cast<int>(codes_.size()) ? focused : -1;
  view_.SetCurrentFrame(current_);
  ComboBoxPlantillaChange();
}

void TPlantillasForm::FormClose() {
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

  for (const int i : selected) {
    std::string code = codes_[i];
    code.resize(kCodeWidth, ' ');
    marcos_seleccionados_ += code;
  }
}

}  // namespace tvs
