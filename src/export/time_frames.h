// The time frames of a Sauce export document (list JORNADAS) and their
// intervals (list INTERVALOS), read in one place for the slot builder of
// DIASHORAST, the time-frame dialog and the command-line tool.
//
// A frame's salidas are read by position: 0 the code, 1 the name, 2 a further
// text. An interval's salidas are read by the name in their `dato` attribute
// (CODIGO_SAUCE, NOMBRE, INICIO, FIN, ORDEN, CLAVE_JORNADA) with the value
// rule; the dialog shows them by position as Sauce writes them, so the texts
// by position are kept too. All texts are in Windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/sauce_document.h"
#include "export/sauce_lists.h"

namespace tvs {

inline constexpr std::string_view kFrameList = "JORNADAS";
inline constexpr std::string_view kIntervalList = "INTERVALOS";
// Width of a frame code in the chosen-frames text and in MARCOXML.
inline constexpr size_t kFrameCodeWidth = 10;

// One entry of JORNADAS, its texts as the document gives them (untrimmed).
struct TimeFrame {
  size_t items = 0;  // number of salidas; texts beyond it are ""
  std::string code;  // salida 0
  std::string name;  // salida 1
  std::string extra;  // salida 2
};

// Every entry of JORNADAS in document order, also those without salidas.
std::vector<TimeFrame> ReadTimeFrames(const SauceDocument& doc);

// One entry of INTERVALOS.
struct Interval {
  // By the `dato` names, with the value rule; the last salida of a name wins,
  // a salida without a name is passed over. CLAVE_JORNADA is cut to the
  // width of a frame code.
  std::string codigo_sauce;
  std::string nombre;
  std::string inicio;
  std::string fin;
  std::string orden;
  std::string clave_jornada;
  // The text of every salida by position, untrimmed.
  std::vector<std::string> salidas;
};

Interval ReadInterval(const Entry& entry);
// Every entry of INTERVALOS in document order.
std::vector<Interval> ReadIntervals(const SauceDocument& doc);

// The code (trimmed of blanks and control characters) of each frame listed in
// `chosen`, the chosen-frames text: one code, or two of kFrameCodeWidth
// characters each when it is exactly twice that long.
std::vector<std::string> ChosenFrameCodes(std::string_view chosen);
// The chosen-frames text of `codes`, in their order: each code padded with
// blanks (or cut) to kFrameCodeWidth characters.
std::string ChosenFramesText(const std::vector<std::string>& codes);

}  // namespace tvs
