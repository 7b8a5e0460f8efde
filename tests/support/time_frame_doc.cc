/*
 * Serialises a TimeFrameDoc into the XML that the time-frame tests feed to the code under test.
 * JORNADAS items are always plain salida elements, while INTERVALOS items are named by position
 * when named_items is set. ThreeTimeFrames fills a document with mixed intervals for those tests.
 */
#include "support/time_frame_doc.h"

namespace tvs::testing {
namespace {

// Only &, < and > are escaped, which is enough for element text; the values never go inside
// attributes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string TimeFrameDoc::Xml() const {
  static const char* const kDato[] = {"CODIGO_SAUCE", "NOMBRE", "INICIO",
                                      "FIN",          "ORDEN",  "CLAVE_JORNADA"};
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO><SALIDAS>\n";
  x += "<listasal seq=\"JORNADAS\">\n";
  for (const auto& f : frames) {
    x += "<listasal>";
    for (const auto& s : f) x += "<salida>" + Escape(s) + "</salida>";
    x += "</listasal>\n";
  }
  x += "</listasal>\n<listasal seq=\"INTERVALOS\">\n";
  for (const auto& i : intervals) {
    x += "<listasal>";
    for (size_t k = 0; k < i.size(); ++k) {
      // Index 0 gets CODIGO_SAUCE and index 5 gets CLAVE_JORNADA; a seventh item (index 6) gets
      // OTRO.
      const std::string open =
          named_items ? std::string("<salida dato=\"") + (k < 6 ? kDato[k] : "OTRO") + "\">"
                      : std::string("<salida>");
      x += open + Escape(i[k]) + "</salida>";
    }
    x += "</listasal>\n";
  }
  return x + "</listasal>\n</SALIDAS></SERVICIO>\n";
}

TimeFrameDoc ThreeTimeFrames() {
  TimeFrameDoc d;
  d.frames = {{"M", "Mañana", "Lunes a viernes"},
              {"T", "Tarde", "Lunes a jueves"},
              {"N", "Noche", "Martes"}};
  // The interval codes are out of order across frames, so a reader must group them by their last
  // item, the frame key.
  d.intervals = {{"101", "Primera", "8:00", "8:55", "1", "M"},
                 {"201", "Tarde 1", "15:00", "15:55", "1", "T"},
                 {"102", "Tercera hora", "10:30", "11:00", "3", "M"},
                 {"301", "Noche", "20:00", "21:00", "1", "N"},
                 {"202", "Recreo", "16:00", "16:30", "2", "T"}};
  return d;
}

}  // namespace tvs::testing
