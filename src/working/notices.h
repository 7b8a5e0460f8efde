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

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
  kNoConservado,         // with --conservar: a replaced row matching no new row, a kept code held twice
  // Import.
  kProfesorDesconocido,  // SOLUC records whose teacher is in no PROFT row
  kValorNoEncontrado,    // a lesson value whose look-up found nothing
  kDiaCero,              // a SOLUC record passed over for its DIA 0
  kSolucVacia,           // a SOLUC with no records: a document with no lessons
  kSolucAnterior,        // SOLUC written before the last export: built on the set before it, maybe
};

inline constexpr NoticeKind kAllNoticeKinds[] = {
    NoticeKind::kEntradaOmitida,      NoticeKind::kCodigoCambiado,      NoticeKind::kAsignaturaSinGrupos,
    NoticeKind::kGrupoSinCurso,       NoticeKind::kValorRecortado,      NoticeKind::kCaracterSustituido,
    NoticeKind::kIntervaloNoElegido,  NoticeKind::kIntervaloIncompleto, NoticeKind::kDatoDeTavoleno,
    NoticeKind::kNoConservado,
    NoticeKind::kProfesorDesconocido, NoticeKind::kValorNoEncontrado,   NoticeKind::kDiaCero,
    NoticeKind::kSolucVacia,          NoticeKind::kSolucAnterior};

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

// The notices of a run, kept in memory in proportion to what a report shows
// a person, not to the records converted: every kind is counted exactly, the
// first kListedPerKind notices of each kind are kept whole (the report lists
// them one by one), and the rest of a kind are only counted per list, field
// and value (the report gives one line per value with its count). A run that
// notes a value of every one of a district's lessons keeps the same few
// thousand notices as a school's.
class Notices {
 public:
  // Notices of one kind listed one by one; a school's runs stay below it.
  static constexpr size_t kListedPerKind = 1000;
  // Values of one kind counted apart once its listed notices are full; the
  // notices of further values are counted together.
  static constexpr size_t kGroupsPerKind = 1000;

  // Notices not listed one by one: `count` notices of `kind` read from
  // `list`, `field` with the value `value`; with `other_values`, the
  // notices of every further value of the kind (list, field and value "").
  struct Group {
    NoticeKind kind = NoticeKind::kEntradaOmitida;
    std::string list;
    std::string field;
    std::string value;
    size_t count = 0;
    bool other_values = false;
  };

  Notices() = default;
  // The notices given, each added in order (Add).
  Notices(std::initializer_list<Notice> notices);
  Notices(const std::vector<Notice>& notices);  // NOLINT: a list of notices is one

  // Notes `notice`; one equal to a notice already noted (the same value read
  // again by a second table) is noted once.
  void Add(Notice notice);
  // Notes `notice` without looking for an equal one, which costs no memory
  // per notice. REQUIRES: no equal notice was noted before (a run that notes
  // each record's fields at most once).
  void AddDistinct(Notice notice);
  // Whether a notice of `kind` noted now is listed one by one, its detail
  // kept; past that, only its kind, list, field and value count.
  bool Lists(NoticeKind kind) const { return Count(kind) < kListedPerKind; }
  // AddDistinct of a notice that is not listed (Lists(kind) is false),
  // given by the parts that count: a run that notes hundreds of thousands
  // builds no notice for them. REQUIRES: as AddDistinct.
  void CountDistinct(NoticeKind kind, std::string_view list, std::string_view field, std::string_view value);
  // Where CountDistinct counted the notices of one kind, list, field and
  // value: kept by a caller that notes the same value many times, so that
  // the counter is found again without its key. Empty until first given.
  class Tally {
   private:
    friend class Notices;
    static constexpr uint32_t kUnset = 0xFFFFFFFF;
    static constexpr uint32_t kOtherValues = 0xFFFFFFFE;
    uint32_t group_ = kUnset;  // index in groups_ (a few thousand at most), or one of the two above
  };
  // CountDistinct, for a caller that gives every notice of these parts the
  // same `tally`, and no tally to notices of other parts; the first call
  // fills it. REQUIRES: as CountDistinct; `tally` belongs to this object.
  void CountDistinct(NoticeKind kind, std::string_view list, std::string_view field, std::string_view value,
                     Tally& tally);

  // All the notices noted, listed or not.
  size_t size() const { return total_; }
  bool empty() const { return total_ == 0; }
  size_t Count(NoticeKind kind) const { return counts_[static_cast<size_t>(kind)]; }
  // The notices listed one by one, in the order first noted.
  const std::vector<Notice>& listed() const { return listed_; }
  // The rest, a group per kind, list, field and value, in the order first
  // met; a kind's `other_values` group, if any, last among its groups.
  std::vector<Group> unlisted() const;

 private:
  static constexpr size_t kKinds = std::size(kAllNoticeKinds);

  std::vector<Notice> listed_;
  std::vector<Group> groups_;  // in the order first met
  std::unordered_map<std::string, size_t> group_of_;  // kind, list, field, value -> index in groups_
  std::array<size_t, kKinds> counts_{};
  std::array<size_t, kKinds> groups_per_kind_{};
  std::array<size_t, kKinds> other_values_{};
  size_t total_ = 0;
  std::unordered_set<std::string> seen_;  // every notice given to Add()
  std::string key_;  // CountDistinct's, kept from call to call
};

// Each kind that has notices, with how many, in the order of kAllNoticeKinds.
std::vector<std::pair<NoticeKind, size_t>> CountNotices(const Notices& notices);

// What a report shows, in its order: the notices listed, in the order noted,
// then for each group of notices not listed one by one a notice standing for
// the group, without entry, whose detail says how many it stands for.
std::vector<Notice> ReportedNotices(const Notices& notices);

// The report file of --informe, in the program's CSV dialect for files
// (formats/csv.h: ';', UTF-8 with a byte order mark, rows ending in CR LF):
// a header row "tipo;lista;entrada;campo;valor;detalle", then one row per
// reported notice (ReportedNotices), in order.
std::string NoticesCsv(const Notices& notices);

// The report for a reader: a line per reported notice, grouped under the
// heading of its kind with the kind's count, kinds in the order of
// kAllNoticeKinds and notices in the order reported. "" when there are none.
// Lines end in "\n".
std::string NoticesText(const Notices& notices);

// One notice as a sentence: "MATERIAS, entrada 3, CODLARGO «ING»: detail".
std::string NoticeLine(const Notice& notice);

// The summary's lines, one per kind with notices: "  Códigos cortos cambiados: 2".
std::string NoticesSummary(const Notices& notices);

}  // namespace tvs
