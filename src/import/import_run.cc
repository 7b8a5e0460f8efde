// The import run. Every look-up of the conversion takes the first record, in
// record order, that matches exactly; the tables are read once into memory
// and each look-up goes through a hash index built once per run that maps a
// key to the first record holding it, so a run is linear in the size of the
// tables instead of scanning a table per lesson.
//
// Text read from a table is its stored text without trailing blanks (the
// table layer's Text()), so equal codes match across fields of different
// widths; leading blanks count.
#include "import/import_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/sauce_output.h"
#include "platform/ascii.h"
#include "formats/codepage.h"
#include "formats/dbf.h"
#include "platform/error.h"
#include "platform/files.h"
#include "formats/xml_document.h"
#include "working/copies.h"
#include "working/working_folder.h"
#include "working/working_set.h"
#include "working/notices.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

// ---------------------------------------------------------------------------
// Opening the tables

OpenDbf OpenExclusive(const std::string& folder, std::string_view name) {
  std::string path = FindTableFile(folder, name);
  if (path.empty()) path = JoinPath(folder, TableFileName(name));  // Open() reports it missing
  return OpenDbf::Open(path, OpenMode::kExclusive, std::string(name));
}

// One open table with the fields the run reads, resolved by name once, right
// after opening, so a missing field fails before anything is converted.
struct Table {
  OpenDbf file;
  const DbfTable& t() const { return file.table(); }
  size_t Count() const { return t().RecordCount(); }
  std::string_view Text(size_t record, size_t field) const { return t().Text(record, field); }
};

struct Soluc : Table {
  size_t prof, asig, codgrupo, tarea, dia, hora, marco, aula;
};
struct Grupost : Table {
  size_t abrev, clave, clavecurso;
};
struct Proft : Table {
  size_t abrev, x_empleado, f_tomapos;
};
struct Aulat : Table {
  size_t abrev, depcentro;
};
struct Asignomt : Table {
  size_t cod, codtarea;
};
struct Asignomt2 : Table {
  size_t cod, clavecurso, alectiva, materia;
};
struct Diashorast : Table {
  size_t diho, marco, dia, coddiho;
};
struct Asigt : Table {
  size_t casig, cgrup, clave;
};

// The nine tables, opened for exclusive use in the fixed order (which is the
// order a held or missing table is reported in) and closed in the same order.
struct ImportTables {
  Soluc soluc;
  Grupost grupost;
  Table cursost;  // opened and closed only: its lock keeps the set together
  Proft proft;
  Aulat aulat;
  Asignomt asignomt;
  Asignomt2 asignomt2;
  Diashorast diashorast;
  Asigt asigt;

  void CloseAll() {
    Table* in_order[] = {&soluc,    &grupost,   &cursost,    &proft, &aulat,
                         &asignomt, &asignomt2, &diashorast, &asigt};
    for (Table* table : in_order) table->file.Close();
  }
};

void OpenTables(const std::string& folder, ImportTables& tables) {
  // Each table in the fixed order, and the index of each field it reads.
  struct FieldSlot {
    size_t* index;
    std::string_view name;
  };
  struct TableSlot {
    Table* table;
    std::string_view name;
    std::vector<FieldSlot> fields;
  };
  Soluc& s = tables.soluc;
  const SolucFieldNames& sf = kSolucFields;
  Grupost& g = tables.grupost;
  Proft& p = tables.proft;
  Aulat& a = tables.aulat;
  Asignomt& n = tables.asignomt;
  Asignomt2& n2 = tables.asignomt2;
  Diashorast& d = tables.diashorast;
  Asigt& g2 = tables.asigt;
  const TableSlot slots[] = {
      {&s, kSoluc,
       {{&s.prof, sf.prof}, {&s.asig, sf.asig}, {&s.codgrupo, sf.codgrupo}, {&s.tarea, sf.tarea},
        {&s.dia, sf.dia}, {&s.hora, sf.hora}, {&s.marco, sf.marco}, {&s.aula, sf.aula}}},
      {&g, kGrupost, {{&g.abrev, "ABREV"}, {&g.clave, "CLAVE"}, {&g.clavecurso, "CLAVECURSO"}}},
      {&tables.cursost, kCursost, {}},
      {&p, kProft, {{&p.abrev, "ABREV"}, {&p.x_empleado, "X_EMPLEADO"}, {&p.f_tomapos, "F_TOMAPOS"}}},
      {&a, kAulat, {{&a.abrev, "ABREV"}, {&a.depcentro, "DEPCENTRO"}}},
      {&n, kAsignomt, {{&n.cod, "COD"}, {&n.codtarea, "CODTAREA"}}},
      {&n2, kAsignomt2,
       {{&n2.cod, "COD"}, {&n2.clavecurso, "CLAVECURSO"}, {&n2.alectiva, "ALECTIVA"},
        {&n2.materia, "MATERIA"}}},
      {&d, kDiashorast, {{&d.diho, "DIHO"}, {&d.marco, "MARCO"}, {&d.dia, "DIA"}, {&d.coddiho, "CODDIHO"}}},
      {&g2, kAsigt, {{&g2.casig, "CASIG"}, {&g2.cgrup, "CGRUP"}, {&g2.clave, "CLAVE"}}},
  };
  for (const TableSlot& slot : slots) {
    slot.table->file = OpenExclusive(folder, slot.name);
    for (const FieldSlot& field : slot.fields) *field.index = slot.table->t().FieldIndex(field.name);
  }
}

// ---------------------------------------------------------------------------
// Reading values

// The text of a number field as the table component gives it: a whole number
// is its decimal digits without a decimal part and without padding, whatever
// width and decimals the field was written with ("         2", "2.00" and
// "2.0000" are all "2"). Any other content (a fraction, an exponent) is the
// stored text without its padding. A character field gives its text as read.
// Appended to `out`, which a caller keeps from call to call.
void AppendFieldText(std::string& out, const DbfTable& table, size_t record, size_t field) {
  std::string_view text = table.Text(record, field);
  if (!IsNumericType(table.fields()[field].type)) {
    out += text;
    return;
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

  std::string_view sign;
  std::string_view rest = text;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    sign = rest.substr(0, 1);
    rest.remove_prefix(1);
  }
  const size_t point = rest.find('.');
  std::string_view digits = rest.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : rest.substr(point + 1);
  auto all_of = [](std::string_view s, auto pred) {
    for (char c : s)
      if (!pred(c)) return false;
    return true;
  };
  const bool whole = !digits.empty() && all_of(digits, [](char c) { return c >= '0' && c <= '9'; }) &&
                     all_of(fraction, [](char c) { return c == '0'; });
  if (!whole) {
    out += text;
    return;
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits != "0" && sign == "-") out += '-';
  out += digits;
}

std::string FieldText(const DbfTable& table, size_t record, size_t field) {
  std::string text;
  AppendFieldText(text, table, record, field);
  return text;
}

bool AllBlanks(std::string_view text) {
  for (char c : text)
    if (c != ' ') return false;
  return true;
}

// A value about to go into the document: the output refuses a control
// character XML cannot carry; saying here which record of which table holds
// it lets the user mend the table (records counted as the table layer
// counts them, deleted ones left out).
std::string_view Checked(const DbfTable& table, size_t record, size_t field,
                         std::string_view value) {
  const size_t bad = FindByteXmlCannotHold(value);
  if (bad != std::string_view::npos) {
    throw Error(ErrorKind::kBadInput,
                "La tabla " + table.name() + ", registro " + std::to_string(record + 1) + ", campo " +
                    table.fields()[field].name + ", lleva el carácter de control " +
                    ByteHex(static_cast<unsigned char>(value[bad])) + " (\"" +
                    FromWindows1252(value.substr(0, bad)) + "...\"), que un documento XML no admite",
                table.name());
  }
  return value;
}

// ---------------------------------------------------------------------------
// Indexes: key -> first record holding it, in record order

constexpr size_t kNone = static_cast<size_t>(-1);

// The first record whose `N` key fields hold a key, found without a walk.
// Open addressing over one flat array: a slot holds a record number and part
// of the key's hash, and the key itself is read back from the table to be
// compared. A look-up mostly costs one memory access, and a district's tables
// (ASIGT has a row per subject and group) need no node per record.
template <size_t N>
class FirstRecordIndex {
 public:
  using Key = std::array<std::string_view, N>;

  FirstRecordIndex(const Table& table, const std::array<size_t, N>& fields) : table_(table), fields_(fields) {
    size_t capacity = 16;
    while (capacity < 2 * table.Count()) capacity *= 2;
    slots_.assign(capacity, Slot{0, kEmpty});
    mask_ = capacity - 1;
    // The rows' hashes are taken a few rows ahead of their insertion, and
    // their slots asked for then: a large table's slots are spread over
    // megabytes.
    constexpr size_t kAhead = 16;
    std::array<uint64_t, kAhead> ahead{};
    auto hash_of = [&](size_t r) {
      Key key;
      for (size_t k = 0; k < N; ++k) key[k] = table.Text(r, fields_[k]);
      const uint64_t hash = Hash(key);
      __builtin_prefetch(&slots_[static_cast<size_t>(hash) & mask_]);
      return hash;
    };
    for (size_t r = 0; r < std::min(kAhead, table.Count()); ++r) ahead[r] = hash_of(r);
    for (size_t r = 0; r < table.Count(); ++r) {
      Key key;
      for (size_t k = 0; k < N; ++k) key[k] = table.Text(r, fields_[k]);
      const uint64_t hash = ahead[r % kAhead];
      if (r + kAhead < table.Count()) ahead[r % kAhead] = hash_of(r + kAhead);
      const auto tag = static_cast<uint32_t>(hash >> 32);
      for (size_t i = static_cast<size_t>(hash) & mask_;; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.record == kEmpty) {
          slot = {tag, static_cast<uint32_t>(r)};
          break;
        }
        if (slot.tag == tag && Holds(slot.record, key)) break;  // an earlier record has it
      }
    }
  }

  // Asks the memory for the slot where Find(key) looks first or, with
  // `row` (the slot being there already), for the row the slot names.
  void Prefetch(const Key& key, bool row) const {
    const uint64_t hash = Hash(key);
    const Slot& slot = slots_[static_cast<size_t>(hash) & mask_];
    if (!row) {
      __builtin_prefetch(&slot);
    } else if (slot.record != kEmpty) {
      const DbfTable& t = table_.t();
      __builtin_prefetch(t.RecordBytes().data() + slot.record * t.RecordLength() + t.FieldOffsets()[fields_[0]]);
    }
  }

  size_t Find(const Key& key) const {
    const uint64_t hash = Hash(key);
    const auto tag = static_cast<uint32_t>(hash >> 32);
    for (size_t i = static_cast<size_t>(hash) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.record == kEmpty) return kNone;
      if (slot.tag == tag && Holds(slot.record, key)) return slot.record;
    }
  }

 private:
  struct Slot {
    uint32_t tag;
    uint32_t record;  // kEmpty for a free slot; dBase counts records in 32 bits
  };
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;

  // 64 bits on every platform: the slot takes the low bits, the tag the high
  // ones. FNV-1a over the fields, each closed by its length, so that ("AB",
  // "C") and ("A", "BC") differ; then a final mix, since FNV-1a's low bits
  // alone spread short keys poorly.
  static uint64_t Hash(const Key& key) {
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a 64 offset basis
    auto add = [&hash](unsigned char byte) {
      hash ^= byte;
      hash *= 0x100000001b3ULL;  // FNV-1a 64 prime
    };
    for (const std::string_view field : key) {
      for (const char c : field) add(static_cast<unsigned char>(c));
      for (size_t n = field.size(), i = 0; i < sizeof(uint32_t); ++i, n >>= 8) add(static_cast<unsigned char>(n));
    }
    hash ^= hash >> 33;  // the finaliser of MurmurHash3's 64-bit mix
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
  }

  bool Holds(size_t record, const Key& key) const {
    for (size_t k = 0; k < N; ++k)
      if (table_.Text(record, fields_[k]) != key[k]) return false;
    return true;
  }

  const Table& table_;
  std::array<size_t, N> fields_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// ---------------------------------------------------------------------------
// The conversion

class Converter {
 public:
  explicit Converter(const ImportTables& t)
      : t_(t),
        asigt_(t.asigt, {t.asigt.casig, t.asigt.cgrup}),
        asignomt_(t.asignomt, {t.asignomt.cod}),
        grupost_(t.grupost, {t.grupost.abrev}),
        asignomt2_(t.asignomt2, {t.asignomt2.cod, t.asignomt2.clavecurso}),
        diashorast_(t.diashorast, {t.diashorast.diho, t.diashorast.marco}),
        aulat_(t.aulat, {t.aulat.abrev}) {}

  // The six values of the lesson in SOLUC record `s`, read from the tables.
  // The slot key and frame mark are built here and kept in members, so the
  // returned views stay valid until the next call. A look-up that finds
  // nothing for a value the record holds is noted in `notices`, naming the
  // teacher `abrev` and the lesson number `lesson`; with no `notices`, it is
  // not (a record converted again gives the notices it gave before).
  LessonValues Convert(size_t s, std::string_view abrev, size_t lesson, Notices* notices) {
    const Soluc& sol = t_.soluc;
    const std::string_view asig = sol.Text(s, sol.asig);
    const std::string_view codgrupo = sol.Text(s, sol.codgrupo);
    LessonValues v;
    // `what` is only called for a notice listed one by one: the notices
    // counted by value keep no detail, and a district's lessons may note
    // hundreds of thousands.
    auto missing = [&](std::string_view field, std::string_view value, auto what) {
      if (!notices) return;
      constexpr NoticeKind kind = NoticeKind::kValorNoEncontrado;
      if (!notices->Lists(kind)) {
        notices->CountDistinct(kind, kSoluc, field, FromWindows1252(value));
        return;
      }
      notices->AddDistinct({kind, std::string(kSoluc), s + 1, std::string(field), FromWindows1252(value),
                            "profesor «" + FromWindows1252(abrev) + "», sesión " + std::to_string(lesson) + ": " +
                                what()});
    };

    // 1. Subject key from the assignment of this subject to this group.
    std::string_view subject;
    if (size_t r = asigt_.Find({asig, codgrupo}); r != kNone)
      subject = Value(t_.asigt, r, t_.asigt.clave);

    // 2. Activity: the task's Sauce key, or the task code itself.
    const std::string_view tarea = sol.Text(s, sol.tarea);
    if (size_t r = asignomt_.Find({tarea}); r != kNone) {
      v.x_actividad = Value(t_.asignomt, r, t_.asignomt.codtarea);
    } else {
      v.x_actividad = Checked(sol.t(), s, sol.tarea, tarea);
      if (!AllBlanks(tarea))
        missing(kSolucFields.tarea, tarea, [] {
          return std::string("ninguna fila de ASIGNOMT tiene ese COD: X_ACTIVIDAD lleva el código de SOLUC");
        });
    }

    // 3. Group key and the key of its course.
    std::string_view course;
    if (size_t r = grupost_.Find({codgrupo}); r != kNone) {
      v.x_unidad = Value(t_.grupost, r, t_.grupost.clave);
      course = t_.grupost.Text(r, t_.grupost.clavecurso);
    } else if (!AllBlanks(codgrupo)) {
      missing(kSolucFields.codgrupo, codgrupo,
              [] { return std::string("ninguna fila de GRUPOST tiene esa ABREV: X_UNIDAD queda vacío"); });
    }

    // 4. No subject key from the assignment: the subject of the group's
    // course decides, and only when it is an elective does it give a key.
    if (AllBlanks(subject)) {
      if (size_t r = asignomt2_.Find({asig, course}); r != kNone) {
        const Asignomt2& n2 = t_.asignomt2;
        subject = AllBlanks(n2.Text(r, n2.alectiva)) ? std::string_view()
                                                      : Value(n2, r, n2.materia);
      } else if (!AllBlanks(asig)) {
        missing(kSolucFields.asig, asig, [&] {
          return "ni ASIGT (con el grupo «" + FromWindows1252(codgrupo) +
                 "») ni ASIGNOMT2 (con su curso) tienen esa asignatura: X_MATERIAOMC queda vacío";
        });
      }
    }
    v.x_materiaomc = subject;

    // 5. Time slot: day text and hour number, within the lesson's frame.
    slot_key_.clear();
    AppendFieldText(slot_key_, sol.t(), s, sol.dia);
    char hour[24];
    const auto hour_end = std::to_chars(hour, hour + sizeof hour, sol.t().Integer(s, sol.hora)).ptr;
    slot_key_.append(hour, hour_end);
    frame_mark_.clear();
    AppendFieldText(frame_mark_, sol.t(), s, sol.marco);
    if (frame_mark_.size() > 1) frame_mark_.resize(1);
    if (size_t r = diashorast_.Find({slot_key_, frame_mark_}); r != kNone) {
      v.n_diasemana = Value(t_.diashorast, r, t_.diashorast.dia);
      v.x_tramo = Value(t_.diashorast, r, t_.diashorast.coddiho);
    } else {
      missing(kSolucFields.hora, FieldText(sol.t(), s, sol.hora), [&] {
        return "ninguna fila de DIASHORAST tiene DIHO «" + FromWindows1252(slot_key_) + "» con MARCO «" +
               FromWindows1252(frame_mark_) + "»: N_DIASEMANA y X_TRAMO quedan vacíos";
      });
    }

    // 6. Room.
    const std::string_view aula = sol.Text(s, sol.aula);
    if (size_t r = aulat_.Find({aula}); r != kNone)
      v.x_depcentro = Value(t_.aulat, r, t_.aulat.depcentro);
    else if (!AllBlanks(aula))
      missing(kSolucFields.aula, aula,
              [] { return std::string("ninguna fila de AULAT tiene esa ABREV: X_DEPCENTRO queda vacío"); });
    return v;
  }

  // The indexes, for LessonPlan.
  const FirstRecordIndex<2>& asigt() const { return asigt_; }
  const FirstRecordIndex<1>& asignomt() const { return asignomt_; }
  const FirstRecordIndex<1>& grupost() const { return grupost_; }
  const FirstRecordIndex<2>& asignomt2() const { return asignomt2_; }
  const FirstRecordIndex<2>& diashorast() const { return diashorast_; }
  const FirstRecordIndex<1>& aulat() const { return aulat_; }

 private:
  static std::string_view Value(const Table& table, size_t record, size_t field) {
    return Checked(table.t(), record, field, table.Text(record, field));
  }

  const ImportTables& t_;
  FirstRecordIndex<2> asigt_;
  FirstRecordIndex<1> asignomt_;
  FirstRecordIndex<1> grupost_;
  FirstRecordIndex<2> asignomt2_;
  FirstRecordIndex<2> diashorast_;
  FirstRecordIndex<1> aulat_;
  std::string slot_key_;
  std::string frame_mark_;
};

// ---------------------------------------------------------------------------
// The lessons resolved in one pass over SOLUC
//
// SOLUC is read once in record order, and each of a lesson's look-ups is
// done once per distinct value of the SOLUC fields it depends on: a
// district's 200 000 lessons hold some 50 000 pairs of subject and group,
// a thousand rooms and fifty slots. The lessons are then written per
// teacher from compact records, without going back to SOLUC or to the
// tables (whose rows a teacher's lessons would reach anywhere). A value
// that would stop the run (a control character, a number that is none)
// sends its lesson back to Converter::Convert, which then stops it at the
// same lesson and with the same message as it always did; so does a lesson
// with a notice while the notices are still listed one by one.

// Numbers for distinct byte strings, 0, 1, 2... in the order first given.
// Open addressing over one flat array. A key of up to eight bytes (most of
// them: a code, a pair of codes, a slot) is held in its slot, so that a
// look-up mostly costs one memory access; a longer one is kept in one
// string with the others.
class KeyNumbers {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  // The number of `key`; a new one, and `*added` true, when it was not
  // given before.
  uint32_t Insert(std::string_view key, bool* added) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    const uint64_t word = Word(key);
    for (size_t i = Start(word); ; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.number == kNone) {
        slot = {word, static_cast<uint32_t>(count_), static_cast<uint32_t>(key.size())};
        if (key.size() > sizeof word) long_keys_.emplace(slot.number, key);
        *added = true;
        return static_cast<uint32_t>(count_++);
      }
      if (Holds(slot, word, key)) {
        *added = false;
        return slot.number;
      }
    }
  }

  // The number of `key`, or kNone when it was never given.
  uint32_t Find(std::string_view key) const {
    if (slots_.empty()) return kNone;
    const uint64_t word = Word(key);
    for (size_t i = Start(word); ; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.number == kNone) return kNone;
      if (Holds(slot, word, key)) return slot.number;
    }
  }

  size_t size() const { return count_; }

  // Asks the memory for the slot where `key` is looked for first: a run
  // that knows its next keys ahead keeps several look-ups in flight.
  void Prefetch(std::string_view key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Start(Word(key))]);
  }

 private:
  struct Slot {
    uint64_t word;    // the key's bytes, or a hash of a longer key
    uint32_t number;  // kNone for a free slot
    uint32_t size;    // the key's
  };

  // A key of up to eight bytes as a number (its size tells "A" from
  // "A\0"); a longer one by a hash of its bytes.
  static uint64_t Word(std::string_view key) {
    const char* p = key.data();
    const size_t n = key.size();
    auto load = [p](size_t at, auto word) {
      std::memcpy(&word, p + at, sizeof word);
      return static_cast<uint64_t>(word);
    };
    if (n >= 4 && n <= 8)  // two loads that overlap
      return load(0, uint32_t{}) | load(n - 4, uint32_t{}) << (8 * (n - 4));
    if (n < 4) {
      uint64_t word = 0;
      for (size_t i = 0; i < n; ++i) word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      return word;
    }
    // Eight bytes at a time, the last eight (overlapping) for the rest.
    uint64_t hash = 0x9E3779B97F4A7C15ULL ^ n;
    auto mix = [&hash](uint64_t word) {
      hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
      hash ^= hash >> 32;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) mix(load(i, uint64_t{}));
    if (i < n) mix(load(n - 8, uint64_t{}));
    return hash;
  }

  // The first slot to try for a key's word: MurmurHash3's 64-bit finaliser.
  size_t Start(uint64_t word) const {
    word ^= word >> 33;
    word *= 0xff51afd7ed558ccdULL;
    word ^= word >> 33;
    word *= 0xc4ceb9fe1a85ec53ULL;
    word ^= word >> 33;
    return static_cast<size_t>(word) & mask_;
  }

  bool Holds(const Slot& slot, uint64_t word, std::string_view key) const {
    if (slot.word != word || slot.size != key.size()) return false;
    return key.size() <= sizeof word || long_keys_.at(slot.number) == key;
  }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : 2 * slots_.size(), Slot{0, kNone, 0});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.number == kNone) continue;
      size_t i = Start(slot.word);
      while (slots_[i].number != kNone) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  std::unordered_map<uint32_t, std::string> long_keys_;  // the keys longer than eight bytes, by number
};

// A record's field as stored, blanks and all. Fields of fixed widths
// joined one after another tell their records apart without separators.
std::string_view StoredBytes(const DbfTable& table, size_t record, size_t field) {
  return std::string_view(table.RecordBytes())
      .substr(record * table.RecordLength() + table.FieldOffsets()[field], table.fields()[field].width);
}

bool HoldsByteXmlCannotHold(std::string_view value) {
  return FindByteXmlCannotHold(value) != std::string_view::npos;
}

class LessonPlan {
 public:
  // A text kept in the plan's own memory.
  struct Kept {
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  // A value of SOLUC that a look-up did not find, as its notice names it.
  struct Missing {
    Kept value;  // UTF-8
    Notices::Tally tally;
    bool noted = false;
  };
  // What a pair of ASIG and CODGRUPO gives: steps 1, 3 and 4 of Convert,
  // the salidas X_MATERIAOMC and X_UNIDAD as the output writes them.
  struct SubjectAndGroup {
    bool exact = false;  // a value Convert refuses: the lesson goes to Convert
    Kept materiaomc, unidad;
    Missing codgrupo, asig;
  };
  // TAREA: step 2, X_ACTIVIDAD.
  struct Task {
    bool exact = false;
    Kept salidas;
    Missing tarea;
  };
  // DIA, HORA and MARCO: the day-zero test and step 5, N_DIASEMANA and
  // X_TRAMO.
  struct Slot {
    bool day_unread = false;  // DIA is no number: the run stops at the lesson
    bool day_zero = false;
    bool exact = false;
    Kept salidas;
    Missing hora;
  };
  // AULA: step 6, X_DEPCENTRO.
  struct Room {
    bool exact = false;
    Kept salidas;
    Missing aula;
  };
  // A SOLUC record, by the numbers of its values.
  struct Lesson {
    uint32_t record;
    uint32_t subject_and_group, task, slot, room;
  };

  // Reads SOLUC once, resolving each distinct value through `t` and
  // `converter`'s indexes.
  LessonPlan(const ImportTables& t, Converter& converter) : t_(t), converter_(converter) {
    const Soluc& sol = t.soluc;
    const size_t count = sol.Count();
    // Each record's teacher, numbered in the order first met, then the
    // records of each teacher one after another, in record order.
    std::vector<uint32_t> teacher_of(count);
    for (size_t r = 0; r < count; ++r) {
      bool added = false;
      teacher_of[r] = teachers_.Insert(sol.Text(r, sol.prof), &added);
    }
    starts_.assign(teachers_.size() + 1, 0);
    for (const uint32_t teacher : teacher_of) ++starts_[teacher + 1];
    for (size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
    lessons_.resize(count);
    KeyNumbers subject_and_group_keys, task_keys, slot_keys, room_keys;
    std::vector<uint32_t> first_of_pair;  // the first record of each pair of ASIG and CODGRUPO
    std::string key;
    // The pairs of subject and group are many (one a lesson in ten or so,
    // spread over megabytes): their slots are asked for a few records ahead.
    constexpr size_t kAhead = 16;
    auto pair_key = [&sol](std::string& key, size_t r) {
      key = StoredBytes(sol.t(), r, sol.asig);
      key += StoredBytes(sol.t(), r, sol.codgrupo);
    };
    std::string ahead;
    for (size_t r = 0; r < count; ++r) {
      if (r + kAhead < count) {
        pair_key(ahead, r + kAhead);
        subject_and_group_keys.Prefetch(ahead);
        __builtin_prefetch(&lessons_[next[teacher_of[r + kAhead]]], 1);
      }
      Lesson& lesson = lessons_[next[teacher_of[r]]++];
      lesson.record = static_cast<uint32_t>(r);
      bool added = false;
      pair_key(key, r);
      lesson.subject_and_group = subject_and_group_keys.Insert(key, &added);
      if (added) first_of_pair.push_back(static_cast<uint32_t>(r));
      lesson.task = task_keys.Insert(StoredBytes(sol.t(), r, sol.tarea), &added);
      if (added) tasks_.push_back(ResolveTask(r));
      key = StoredBytes(sol.t(), r, sol.dia);
      key += StoredBytes(sol.t(), r, sol.hora);
      key += StoredBytes(sol.t(), r, sol.marco);
      lesson.slot = slot_keys.Insert(key, &added);
      if (added) slots_.push_back(ResolveSlot(r));
      lesson.room = room_keys.Insert(StoredBytes(sol.t(), r, sol.aula), &added);
      if (added) rooms_.push_back(ResolveRoom(r));
    }
    // Each pair looks its subject up in ASIGT, a large table reached
    // anywhere: the index's slots, then the rows they name, are asked for
    // a few pairs ahead.
    subjects_and_groups_.reserve(first_of_pair.size());
    for (size_t i = 0; i < first_of_pair.size(); ++i) {
      if (i + 2 * kAhead < first_of_pair.size()) PrefetchSubject(first_of_pair[i + 2 * kAhead], false);
      if (i + kAhead < first_of_pair.size()) PrefetchSubject(first_of_pair[i + kAhead], true);
      subjects_and_groups_.push_back(ResolveSubjectAndGroup(first_of_pair[i]));
    }
  }

  // The teachers of SOLUC, numbered in the order of their first record.
  size_t TeacherCount() const { return teachers_.size(); }
  // The number of the teacher with code `abrev`; KeyNumbers::kNone when
  // SOLUC has none of its records.
  uint32_t TeacherOf(std::string_view abrev) const { return teachers_.Find(abrev); }
  // The records of teacher `teacher`, in record order.
  std::span<const Lesson> LessonsOf(uint32_t teacher) const {
    return std::span<const Lesson>(lessons_).subspan(starts_[teacher], starts_[teacher + 1] - starts_[teacher]);
  }

  // Converts the lesson `lesson` of teacher `abrev`, record `lesson.record`,
  // as Converter::Convert does, adding it to `teacher` in `output` as lesson
  // number `number`: the same values, the same notices in the same order
  // (none without `notices`), the same errors.
  void AddLesson(const Lesson& lesson, std::string_view abrev, size_t number, Notices* notices,
                 SauceOutput& output, SauceOutput::Teacher teacher) {
    SubjectAndGroup& sg = subjects_and_groups_[lesson.subject_and_group];
    Task& task = tasks_[lesson.task];
    Slot& slot = slots_[lesson.slot];
    Room& room = rooms_[lesson.room];
    const bool noted = notices && (task.tarea.noted || sg.codgrupo.noted || sg.asig.noted || slot.hora.noted ||
                                   room.aula.noted);
    if (sg.exact || task.exact || slot.exact || room.exact ||
        (noted && notices->Lists(NoticeKind::kValorNoEncontrado))) {
      output.AddLesson(teacher, number, converter_.Convert(lesson.record, abrev, number, notices));
      return;
    }
    if (noted) {
      Note(*notices, kSolucFields.tarea, task.tarea);
      Note(*notices, kSolucFields.codgrupo, sg.codgrupo);
      Note(*notices, kSolucFields.asig, sg.asig);
      Note(*notices, kSolucFields.hora, slot.hora);
      Note(*notices, kSolucFields.aula, room.aula);
    }
    output.AddLessonSalidas(teacher, number,
                            {View(task.salidas), View(slot.salidas), View(room.salidas), View(sg.materiaomc),
                             View(sg.unidad)});
  }

  // Asks the memory for what AddLesson reads of `lesson`'s pair of subject
  // and group (spread over megabytes). A writer calls it a few lessons
  // ahead.
  void PrefetchEntry(const Lesson& lesson) const { __builtin_prefetch(&subjects_and_groups_[lesson.subject_and_group]); }

  // Whether the lesson is passed over for its DIA 0. Throws the table's
  // error when its DIA is no number.
  bool DayZero(const Lesson& lesson) const {
    const Slot& slot = slots_[lesson.slot];
    if (slot.day_unread) return t_.soluc.t().Integer(lesson.record, t_.soluc.dia) == 0;
    return slot.day_zero;
  }

 private:
  Kept Keep(std::string_view text) {
    Kept kept{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())};
    text_ += text;
    return kept;
  }
  std::string_view View(Kept kept) const { return std::string_view(text_).substr(kept.offset, kept.size); }

  // A table's value as Convert::Value reads it; a value Convert refuses
  // marks the lesson for Convert.
  static std::string_view Value(const Table& table, size_t record, size_t field, bool* exact) {
    const std::string_view value = table.Text(record, field);
    if (HoldsByteXmlCannotHold(value)) *exact = true;
    return value;
  }

  // Keeps the salidas of `values` as the output writes them, once for all
  // the entries that write the same (a few thousand subjects and groups
  // for 50 000 pairs); nothing when a value is refused (`exact`), the
  // lesson then going to Convert.
  Kept KeepSalidas(std::initializer_list<std::pair<SauceOutput::LessonField, std::string_view>> values,
                   bool exact) {
    if (exact) return {};
    salida_.clear();
    for (const auto& [field, value] : values) SauceOutput::AppendLessonSalida(salida_, field, value);
    bool added = false;
    const uint32_t number = salida_numbers_.Insert(salida_, &added);
    if (added) salidas_kept_.push_back(Keep(salida_));
    return salidas_kept_[number];
  }

  void NoteMissing(Missing& missing, std::string_view value_utf8) {
    missing.noted = true;
    missing.value = Keep(value_utf8);
  }

  void Note(Notices& notices, std::string_view field, Missing& missing) const {
    if (missing.noted)
      notices.CountDistinct(NoticeKind::kValorNoEncontrado, kSoluc, field, View(missing.value), missing.tally);
  }

  // Asks the memory for what ResolveSubjectAndGroup(s) reads of ASIGT's
  // index: its slot, or, with `row`, the row the slot names.
  void PrefetchSubject(size_t s, bool row) const {
    const Soluc& sol = t_.soluc;
    converter_.asigt().Prefetch({sol.Text(s, sol.asig), sol.Text(s, sol.codgrupo)}, row);
  }

  SubjectAndGroup ResolveSubjectAndGroup(size_t s) {
    const Soluc& sol = t_.soluc;
    const std::string_view asig = sol.Text(s, sol.asig);
    const std::string_view codgrupo = sol.Text(s, sol.codgrupo);
    SubjectAndGroup sg;
    std::string_view subject;
    if (size_t r = converter_.asigt().Find({asig, codgrupo}); r != kNone) {
      subject = t_.asigt.Text(r, t_.asigt.clave);
      if (HoldsByteXmlCannotHold(subject)) sg.exact = true;
    }
    std::string_view course;
    std::string_view unidad;
    if (size_t r = converter_.grupost().Find({codgrupo}); r != kNone) {
      unidad = Value(t_.grupost, r, t_.grupost.clave, &sg.exact);
      course = t_.grupost.Text(r, t_.grupost.clavecurso);
    } else if (!AllBlanks(codgrupo)) {
      NoteMissing(sg.codgrupo, FromWindows1252(codgrupo));
    }
    if (AllBlanks(subject)) {
      subject = {};
      if (size_t r = converter_.asignomt2().Find({asig, course}); r != kNone) {
        const Asignomt2& n2 = t_.asignomt2;
        if (!AllBlanks(n2.Text(r, n2.alectiva))) {
          subject = n2.Text(r, n2.materia);
          if (HoldsByteXmlCannotHold(subject)) sg.exact = true;
        }
      } else if (!AllBlanks(asig)) {
        NoteMissing(sg.asig, FromWindows1252(asig));
      }
    }
    sg.materiaomc = KeepSalidas({{SauceOutput::LessonField::kMateriaomc, subject}}, sg.exact);
    sg.unidad = KeepSalidas({{SauceOutput::LessonField::kUnidad, unidad}}, sg.exact);
    return sg;
  }

  Task ResolveTask(size_t s) {
    const Soluc& sol = t_.soluc;
    const std::string_view tarea = sol.Text(s, sol.tarea);
    Task task;
    std::string_view actividad;
    if (size_t r = converter_.asignomt().Find({tarea}); r != kNone) {
      actividad = Value(t_.asignomt, r, t_.asignomt.codtarea, &task.exact);
    } else {
      actividad = Value(sol, s, sol.tarea, &task.exact);
      if (!AllBlanks(tarea)) NoteMissing(task.tarea, FromWindows1252(tarea));
    }
    task.salidas = KeepSalidas({{SauceOutput::LessonField::kActividad, actividad}}, task.exact);
    return task;
  }

  Slot ResolveSlot(size_t s) {
    const Soluc& sol = t_.soluc;
    Slot slot;
    try {
      slot.day_zero = sol.t().Integer(s, sol.dia) == 0;
    } catch (const Error&) {
      slot.day_unread = true;
      slot.exact = true;
      return slot;
    }
    std::string slot_key;
    AppendFieldText(slot_key, sol.t(), s, sol.dia);
    try {
      char hour[24];
      slot_key.append(hour, std::to_chars(hour, hour + sizeof hour, sol.t().Integer(s, sol.hora)).ptr);
    } catch (const Error&) {
      slot.exact = true;
      return slot;
    }
    std::string frame_mark;
    AppendFieldText(frame_mark, sol.t(), s, sol.marco);
    if (frame_mark.size() > 1) frame_mark.resize(1);
    std::string_view diasemana, tramo;
    if (size_t r = converter_.diashorast().Find({slot_key, frame_mark}); r != kNone) {
      diasemana = Value(t_.diashorast, r, t_.diashorast.dia, &slot.exact);
      tramo = Value(t_.diashorast, r, t_.diashorast.coddiho, &slot.exact);
    } else {
      NoteMissing(slot.hora, FieldText(sol.t(), s, sol.hora));
    }
    slot.salidas = KeepSalidas({{SauceOutput::LessonField::kDiasemana, diasemana},
                                {SauceOutput::LessonField::kTramo, tramo}},
                               slot.exact);
    return slot;
  }

  Room ResolveRoom(size_t s) {
    const Soluc& sol = t_.soluc;
    const std::string_view aula = sol.Text(s, sol.aula);
    Room room;
    std::string_view depcentro;
    if (size_t r = converter_.aulat().Find({aula}); r != kNone)
      depcentro = Value(t_.aulat, r, t_.aulat.depcentro, &room.exact);
    else if (!AllBlanks(aula))
      NoteMissing(room.aula, FromWindows1252(aula));
    room.salidas = KeepSalidas({{SauceOutput::LessonField::kDepcentro, depcentro}}, room.exact);
    return room;
  }

  const ImportTables& t_;
  Converter& converter_;
  KeyNumbers teachers_;
  std::vector<uint32_t> starts_;  // teacher n's lessons are lessons_[starts_[n], starts_[n + 1])
  std::vector<Lesson> lessons_;
  std::vector<SubjectAndGroup> subjects_and_groups_;
  std::vector<Task> tasks_;
  std::vector<Slot> slots_;
  std::vector<Room> rooms_;
  std::string text_;  // the texts kept, one after another
  KeyNumbers salida_numbers_;        // the salidas kept, by their text
  std::vector<Kept> salidas_kept_;  // where each is in text_
  std::string salida_;              // KeepSalidas's, kept from call to call
};

}  // namespace

ImportSummary ImportRun(const std::string& xml_path, const std::string& working_folder) {
  // No export replaces the tables while they are read: the folder is held
  // until the end of the run. An export killed in the middle of replacing the
  // working set is finished first, so the tables read below belong to one
  // export.
  const WorkingFolderLock lock(working_folder);
  RecoverWorkingSet(lock);

  ImportTables tables;
  OpenTables(working_folder, tables);
  // A timetable solved before the last export may name, by short code, the
  // entries of the set before it.
  const std::vector<Notice> older = SolucOlderThanExport(working_folder);

  XmlDocument doc;
  doc.LoadWellFormed(xml_path, OutputLoadOptions());

  const Proft& proft = tables.proft;
  const Soluc& soluc = tables.soluc;
  // The output is written beside the chosen file as it grows, under a
  // temporary name until the end. The file is opened with the first bytes,
  // once the output has found the document fit to write into, so a document
  // without its section is reported as such and leaves nothing behind.
  const std::string output_path = SauceOutputPath(xml_path);
  std::optional<AtomicFileWriter> file;
  SauceOutput output(doc, proft.Count(), [&file, &output_path](std::string_view bytes) {
    if (!file) file.emplace(output_path);
    file->Write(bytes);
  });

  ImportSummary summary;
  Notices notices;
  // Legal, but most likely not the table the user meant to bring back.
  if (soluc.Count() == 0)
    notices.Add({NoticeKind::kSolucVacia, std::string(kSoluc), 0, "", "",
                 "la tabla SOLUC no tiene registros: el documento no lleva ninguna sesión"});
  Converter converter(tables);
  LessonPlan plan(tables, converter);
  std::vector<bool> walked(plan.TeacherCount());  // teachers of SOLUC already counted
  for (size_t p = 0; p < proft.Count(); ++p) {
    const std::string_view abrev = proft.Text(p, proft.abrev);
    const SauceOutput::Teacher teacher = output.AddTeacher(
        p + 1, Checked(proft.t(), p, proft.x_empleado, proft.Text(p, proft.x_empleado)),
        Checked(proft.t(), p, proft.f_tomapos, proft.Text(p, proft.f_tomapos)));
    ++summary.teachers;

    // Teachers sharing a code each list all the records of that code; the
    // records passed over are counted once, and the notices of the records
    // are noted once: a second walk converts the same records into the same
    // lesson numbers, so its notices would equal the first walk's.
    const uint32_t code = plan.TeacherOf(abrev);
    if (code == KeyNumbers::kNone) continue;
    const bool first_walk = !walked[code];
    walked[code] = true;
    size_t lesson = 1;
    const std::span<const LessonPlan::Lesson> lessons = plan.LessonsOf(code);
    for (size_t i = 0; i < lessons.size(); ++i) {
      const LessonPlan::Lesson& l = lessons[i];
      if (i + 8 < lessons.size()) plan.PrefetchEntry(lessons[i + 8]);
      if (plan.DayZero(l)) {
        if (first_walk) {
          ++summary.skipped_day_zero;
          notices.AddDistinct({NoticeKind::kDiaCero, std::string(kSoluc), l.record + 1u,
                               std::string(kSolucFields.dia), "0",
                               "profesor «" + FromWindows1252(abrev) + "»: el registro no se escribe"});
        }
        continue;
      }
      plan.AddLesson(l, abrev, lesson, first_walk ? &notices : nullptr, output, teacher);
      ++lesson;
      ++summary.lessons;
    }
  }
  // Unknown teachers, each once, in the order of their first record.
  for (uint32_t code = 0; code < plan.TeacherCount(); ++code) {
    if (walked[code]) continue;
    const std::span<const LessonPlan::Lesson> records = plan.LessonsOf(code);
    const size_t r = records.front().record;
    const std::string_view prof = soluc.Text(r, soluc.prof);
    const size_t count = records.size();
    summary.unknown_teacher += count;
    notices.AddDistinct({NoticeKind::kProfesorDesconocido, std::string(kSoluc), r + 1, std::string(kSolucFields.prof),
                         FromWindows1252(prof),
                         std::to_string(count) + (count == 1 ? " registro" : " registros") +
                             " de SOLUC con este profesor, que no está en PROFT: no se escriben"});
  }

  tables.CloseAll();
  output.Finish();
  file->Commit();
  summary.output_path = output_path;
  for (const Notice& n : older) notices.Add(n);
  summary.notices = std::move(notices);
  return summary;
}

}  // namespace tvs
