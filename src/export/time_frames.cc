/*
 * Reads JORNADAS entries by position and INTERVALOS entries by the names in their `dato`
 * attributes. It also converts between a chosen-frames text and its frame codes, each code taking
 * a fixed width of kFrameCodeWidth.
 */
#include "export/time_frames.h"

#include "export/sauce_lists.h"
#include "formats/codepage.h"

namespace tvs {
namespace {

// Exact, case-sensitive match. Any other name gives nullptr, so that salida is kept only in
// `salidas`.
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

std::vector<TimeFrame> ReadTimeFrames(const SauceDocument& doc) {
  std::vector<TimeFrame> frames;
  const EntryList list = SelectEntries(doc, kFrameList);
  for (size_t i = 0; i < list.Count(); ++i) {
    const Entry entry = list.Item(i);
    // Text past the count is "", so an entry with fewer than three salidas still yields a frame;
    // `items` tells how many of its texts are real.
    frames.push_back({entry.Count(), entry.Text(0), entry.Text(1), entry.Text(2)});
  }
  return frames;
}

Interval ReadInterval(const Entry& entry) {
  Interval interval;
  for (size_t i = 0; i < entry.Count(); ++i) {
    interval.salidas.push_back(entry.Text(i));
    // Sauce names every item; a salida without a name cannot be placed and is
    // passed over. The name is compared as it stands, untrimmed.
    std::string_view dato;
    if (!entry.Dato(i, &dato)) continue;
    // A later salida with the same name overwrites an earlier one, so the last one wins.
    if (std::string* item = IntervalItem(interval, dato)) *item = entry.Value(i);
  }
  // A 12-character key keeps its first 10 characters.
  if (interval.clave_jornada.size() > kFrameCodeWidth) interval.clave_jornada.resize(kFrameCodeWidth);
  return interval;
}

std::vector<Interval> ReadIntervals(const SauceDocument& doc) {
  std::vector<Interval> intervals;
  const EntryList list = SelectEntries(doc, kIntervalList);
  intervals.reserve(list.Count());
  for (size_t i = 0; i < list.Count(); ++i) intervals.push_back(ReadInterval(list.Item(i)));
  return intervals;
}

std::vector<std::string> ChosenFrameCodes(std::string_view chosen) {
  // The first code is always present, even for an empty text (""). A second one is read only at
  // exactly 20 characters; a 15-character text yields only its trimmed first 10.
  std::vector<std::string> codes{std::string(TrimControls(chosen.substr(0, kFrameCodeWidth)))};
  if (chosen.size() == 2 * kFrameCodeWidth)
    codes.emplace_back(TrimControls(chosen.substr(kFrameCodeWidth, kFrameCodeWidth)));
  return codes;
}

std::string ChosenFramesText(const std::vector<std::string>& codes) {
  std::string text;
  for (std::string code : codes) {
    // "AB" becomes "AB" followed by 8 blanks, so two codes give 20 characters, which
    // ChosenFrameCodes reads back as two codes.
    code.resize(kFrameCodeWidth, ' ');
    text += code;
  }
  return text;
}

}  // namespace tvs
