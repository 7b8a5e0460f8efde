// Notices: what a run did quietly to the user's data. The export and the
// import go on exactly as they would without them (a notice is never an
// error); they only note, as they convert, each value they renamed, cut,
// replaced or could not carry, so that the user can be told where it came
// from and what became of it.
//
// A notice names its kind, the list or table it was read from, the entry or
// record (counted from 1), the field and the value as the user wrote it, and
// a detail in Spanish. Every text is UTF-8.
//
// Not thread-safe.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tvs {

enum class NoticeKind {
  // Export.
  kEntradaOmitida,       // an entry that gives no row (too few salidas, a long code seen before)
  kCodigoCambiado,       // a short code that differs from the value it was made from
  kAsignaturaSinGrupos,  // a subject whose course key no group has: no ASIGT row
  kGrupoSinCurso,        // a group whose course key no course has
  kValorRecortado,       // a value cut to its field's width
  kCaracterSustituido,   // a character the tables cannot hold, stored by best fit or as '?'
  kIntervaloNoElegido,   // an interval of a frame that was not chosen
  kIntervaloIncompleto,  // an interval without ORDEN or CLAVE_JORNADA
  kDatoDeTavoleno,       // a field Tavoleno fills, with values in the replaced set that the export blanks
  // Import.
  kProfesorDesconocido,  // SOLUC records whose teacher is in no PROFT row
  kValorNoEncontrado,    // a lesson value whose look-up found nothing
  kDiaCero,              // a SOLUC record passed over for its DIA 0
  kSolucAnterior,        // SOLUC written before the last export: built on the set before it, maybe
};

inline constexpr NoticeKind kAllNoticeKinds[] = {
    NoticeKind::kEntradaOmitida,      NoticeKind::kCodigoCambiado,      NoticeKind::kAsignaturaSinGrupos,
    NoticeKind::kGrupoSinCurso,       NoticeKind::kValorRecortado,      NoticeKind::kCaracterSustituido,
    NoticeKind::kIntervaloNoElegido,  NoticeKind::kIntervaloIncompleto, NoticeKind::kDatoDeTavoleno,
    NoticeKind::kProfesorDesconocido, NoticeKind::kValorNoEncontrado,   NoticeKind::kDiaCero,
    NoticeKind::kSolucAnterior};

// The kind's name in the report's `tipo` column, e.g. "codigo_cambiado".
std::string_view NoticeTag(NoticeKind kind);
// The kind's heading in the readable report, e.g. "Códigos cortos cambiados".
std::string_view NoticeTitle(NoticeKind kind);

struct Notice {
  NoticeKind kind = NoticeKind::kEntradaOmitida;
  std::string list;    // the Sauce list or the table, e.g. "MATERIAS", "SOLUC"
  size_t entry = 0;    // the entry or record, counted from 1; 0 when none
  std::string field;   // e.g. "CLAVECURSO", "PROFT.ABREV"; may be empty
  std::string value;   // the value as read
  std::string detail;  // what became of it, in Spanish

  bool operator==(const Notice&) const = default;
};

class Notices {
 public:
  // Notes `notice`; one equal to a notice already noted (the same value read
  // again by a second table) is noted once.
  void Add(Notice notice);
  // In the order first noted.
  const std::vector<Notice>& all() const { return notices_; }
  bool empty() const { return notices_.empty(); }
  size_t size() const { return notices_.size(); }

 private:
  std::vector<Notice> notices_;
  std::set<std::tuple<int, std::string, size_t, std::string, std::string, std::string>> seen_;
};

// Each kind that has notices, with how many, in the order of kAllNoticeKinds.
std::vector<std::pair<NoticeKind, size_t>> CountNotices(const std::vector<Notice>& notices);

// The report as CSV in UTF-8: a header row "tipo;lista;entrada;campo;valor;detalle",
// then one row per notice, in order. A field holding ';', '"', a carriage
// return or a line feed is quoted, its quotes doubled. Rows end in "\n".
std::string NoticesCsv(const std::vector<Notice>& notices);

// The report for a reader: a line per notice, grouped under the heading of
// its kind with the kind's count, kinds in the order of kAllNoticeKinds and
// notices in the order noted. "" when there are none. Lines end in "\n".
std::string NoticesText(const std::vector<Notice>& notices);

// One notice as a sentence: "MATERIAS, entrada 3, CODLARGO «ING»: detail".
std::string NoticeLine(const Notice& notice);

// The summary's lines, one per kind with notices: "  Códigos cortos cambiados: 2".
std::string NoticesSummary(const std::vector<Notice>& notices);

}  // namespace tvs
