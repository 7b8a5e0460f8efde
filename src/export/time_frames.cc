#include "export/time_frames.h"

#include "export/sauce_lists.h"
#include "platform/codepage.h"

namespace tvs {
namespace {

std::string* IntervalItem(Interval& interval, std::string_view dato) {
  if (dato == "CODIGO_SAUCE") return &interval.codigo_sauce;
  if (dato == "NOMBRE") return &interval.nombre;
  if (dato == "INICIO") return &interval.inicio;
  if (dato == "FIN") return &interval.fin;
  if (dato == "ORDEN") return &interval.orden;
  if (dato == "CLAVE_JORNADA") return &interval.clave_jornada;
  return nullptr;
}

}  // namespace

std::vector<TimeFrame> ReadTimeFrames(const XmlDocument& doc) {
  std::vector<TimeFrame> frames;
  const XmlNodeList list = SelectEntries(doc, kFrameList);
  for (size_t i = 0; i < list.Count(); ++i) {
    const Entry entry(list.Item(i));
    auto text = [&](size_t k) { return k < entry.Count() ? ToWindows1252(entry.Salida(k).Text()) : std::string(); };
    frames.push_back({entry.Count(), text(0), text(1), text(2)});
  }
  return frames;
}

Interval ReadInterval(const XmlNode& entry) {
  Interval interval;
  const XmlNodeList salidas = entry.ChildElements("salida");
  for (size_t i = 0; i < salidas.Count(); ++i) {
    const XmlNode salida = salidas.Item(i);
    interval.salidas.push_back(ToWindows1252(salida.Text()));
    // Sauce names every item; a salida without a name cannot be placed and is
    // passed over. The name is compared as it stands, untrimmed.
    if (!salida.HasAttribute("dato")) continue;
    if (std::string* item = IntervalItem(interval, salida.Attribute("dato"))) *item = ValueRule(salida);
  }
  if (interval.clave_jornada.size() > kFrameCodeWidth) interval.clave_jornada.resize(kFrameCodeWidth);
  return interval;
}

std::vector<Interval> ReadIntervals(const XmlDocument& doc) {
  std::vector<Interval> intervals;
  const XmlNodeList list = SelectEntries(doc, kIntervalList);
  intervals.reserve(list.Count());
  for (size_t i = 0; i < list.Count(); ++i) intervals.push_back(ReadInterval(list.Item(i)));
  return intervals;
}

std::vector<std::string> ChosenFrameCodes(std::string_view chosen) {
  std::vector<std::string> codes{std::string(TrimControls(chosen.substr(0, kFrameCodeWidth)))};
  if (chosen.size() == 2 * kFrameCodeWidth)
    codes.emplace_back(TrimControls(chosen.substr(kFrameCodeWidth, kFrameCodeWidth)));
  return codes;
}

std::string ChosenFramesText(const std::vector<std::string>& codes) {
  std::string text;
  for (std::string code : codes) {
    code.resize(kFrameCodeWidth, ' ');
    text += code;
  }
  return text;
}

}  // namespace tvs
