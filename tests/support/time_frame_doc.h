// Sauce documents for the tests of the time-frame dialog: only the lists
// JORNADAS and INTERVALOS, each element given by the texts of its `salida`
// children in order.
#pragma once

#include <string>
#include <vector>

namespace tvs::testing {

struct TimeFrameDoc {
  std::vector<std::vector<std::string>> frames;
  // Items in Sauce's order: CODIGO_SAUCE, NOMBRE, INICIO, FIN, ORDEN,
  // CLAVE_JORNADA.
  std::vector<std::vector<std::string>> intervals;
  // Whether the interval items carry their names (dato="CODIGO_SAUCE", ...;
  // "OTRO" past the sixth), as the export reads them; the dialog reads them
  // by position.
  bool named_items = true;

  std::string Xml() const;
};

// Three frames, M, T and N, with two intervals each but N (one), the
// intervals mixed and M's second with a name longer than an interval line.
TimeFrameDoc ThreeTimeFrames();

}  // namespace tvs::testing
