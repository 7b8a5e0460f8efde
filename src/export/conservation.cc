/*
 * Keeps Tavoleno's work across a re-export by matching old and new rows on the same key. Read
 * loads the replaced tables into old_. ReserveCodes, called per code table before any code is
 * made, puts each old code into the shared CodeList and files it in codes_ under its row's key.
 * TakeCode then hands those codes out while the builders run. CarryOver runs once the new tables
 * exist, and both it and ReserveCodes build keys through RowKeys, so both sides are compared in
 * the same stored form.
 */
#include "export/conservation.h"

#include <unordered_set>

#include "formats/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "working/copies.h"
#include "working/working_set.h"
#include "working/working_tables.h"

namespace tvs {
namespace {

// The table's key fields; for ASIGT the second one, CGRUP, stands for the
// group's CLAVE (see GroupKeys).
const std::vector<std::string_view>& KeyFields(std::string_view table) {
  // A table absent here, such as one of the other working tables, gets the empty list. RowKeys
  // then yields no keys, so nothing of it is matched or reserved.
  static const std::map<std::string_view, std::vector<std::string_view>> all = {
      {kAsignomt, {"CODLARGO"}}, {kProft, {"X_EMPLEADO"}},   {kAulat, {"DEPCENTRO"}},
      {kCursost, {"CLAVE"}},     {kGrupost, {"CLAVE"}},      {kAsigt, {"CLAVE", "CGRUP"}},
      {kDiashorast, {"CODDIHO", "DIA"}}};
  static const std::vector<std::string_view> none;
  const auto it = all.find(table);
  return it == all.end() ? none : it->second;
}

// The field holding the short code of the tables that give codes.
std::string_view CodeField(std::string_view table) {
  if (table == kAsignomt) return "COD";
  if (table == kProft || table == kAulat || table == kGrupost) return "ABREV";
  return {};
}

// `text` as a field of `width` stores it and Text() reads it back.
std::string Stored(std::string_view text, size_t width) {
  // Mirrors field storage so that a key given uncut compares equal to what the old table holds;
  // for example, with width 12 a 14-character key is compared by its first 12 characters.
  std::string s(text.substr(0, width));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// GRUPOST ABREV -> CLAVE, of one set.
std::unordered_map<std::string, std::string> GroupKeys(const DbfTable* grupos) {
  std::unordered_map<std::string, std::string> keys;
  // Without a GRUPOST in the set, every CGRUP takes the unmatched form in RowKeys.
  if (grupos == nullptr) return keys;
  const size_t abrev = grupos->FieldIndex("ABREV"), clave = grupos->FieldIndex("CLAVE");
  // emplace keeps the first row when two groups share an ABREV.
  for (size_t r = 0; r < grupos->RecordCount(); ++r)
    keys.emplace(std::string(grupos->Text(r, abrev)), std::string(grupos->Text(r, clave)));
  return keys;
}

// The key of each row of `table`, its fields joined by a tab; empty when the
// table has no key fields (or lacks one).
std::vector<std::string> RowKeys(const DbfTable& table, const DbfTable* grupos) {
  std::vector<int> fields;
  for (const std::string_view name : KeyFields(table.name())) fields.push_back(table.FindField(name));
  // One absent key field makes the whole table unkeyed rather than keyed on a subset of its
  // fields.
  for (const int f : fields)
    if (f < 0) return {};
  if (fields.empty()) return {};
  const bool asigt = table.name() == kAsigt;
  const auto group_keys = asigt ? GroupKeys(grupos) : std::unordered_map<std::string, std::string>{};
  // A table with zero rows also yields an empty vector, which CarryOver tells apart by the row
  // count.
  std::vector<std::string> keys(table.RecordCount());
  for (size_t r = 0; r < table.RecordCount(); ++r) {
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string part(table.Text(r, static_cast<size_t>(fields[i])));
      if (asigt && i == 1) {
        const auto g = group_keys.find(part);
        // The prefix keeps an unknown CGRUP from equalling a real group CLAVE, yet two rows with
        // the same unknown code still match each other.
        part = g == group_keys.end() ? "\x01" + part : g->second;  // a code no group has
      }
      // With the tab joining the parts, ASIGT key "M1" with group CLAVE "G2" reads "M1\tG2".
      keys[r] += (i == 0 ? "" : "\t") + part;
    }
  }
  return keys;
}

std::string Utf8(std::string_view w1252) { return FromWindows1252(std::string(w1252)); }

}  // namespace

ConservedSet ConservedSet::Read(const std::string& folder) {
  // A folder that does not exist gives an empty set, so nothing is reserved or carried.
  if (!FolderExists(folder)) return {};
  const WorkingFolderLock lock(folder);
  // Recovery runs before reading, so a half-finished earlier write is settled first.
  RecoverWorkingSet(lock);
  return Read(lock);
}

ConservedSet ConservedSet::Read(const WorkingFolderLock& lock) {
  ConservedSet set;
  const std::string& folder = lock.folder();
  for (const std::string_view table : WorkingTableNames()) {
    const std::string path = FindIgnoringCase(folder, TableFileName(table));
    if (path.empty() || !FileExists(path)) continue;
    try {
      set.old_.emplace(std::string(table), ParseDbf(ReadFile(path), std::string(table)));
    } catch (const Error&) {
      // A damaged table holds nothing to keep; the export replaces it.
    }
  }
  return set;
}

void ConservedSet::ReserveCodes(std::string_view table, CodeList& codes, Notices& notices) {
  const auto it = old_.find(table);
  if (it == old_.end()) return;
  const DbfTable& old = it->second;
  // ASIGNOMT, PROFT, AULAT and GRUPOST are keyed without ASIGT's group lookup, so no GRUPOST is
  // passed here.
  const int code_field = old.FindField(CodeField(table));
  const std::vector<std::string> keys = RowKeys(old, nullptr);
  if (code_field < 0 || keys.empty()) return;
  auto& by_key = codes_[std::string(table)];
  for (size_t r = 0; r < old.RecordCount(); ++r) {
    const std::string code(old.Text(r, static_cast<size_t>(code_field)));
    if (code.empty()) continue;
    // The list is shared, so a code seen in an earlier row of this table, or already in the list
    // from another call, is refused here too.
    if (codes.Contains(code)) {
      notices.Add({NoticeKind::kNoConservado, std::string(table), r + 1, std::string(CodeField(table)), Utf8(code),
                   "otra fila de la tabla sustituida ya tiene ese código: la entrada recibe un código nuevo"});
      continue;
    }
    codes.Add(code);
    // Rows sharing a key queue their codes in row order, so TakeCode hands them out first row
    // first.
    by_key[keys[r]].push_back(code);
  }
}

std::string ConservedSet::TakeCode(std::string_view table, std::string_view key) {
  const auto t = codes_.find(table);
  if (t == codes_.end()) return {};
  const auto old = old_.find(table);
  // A codes_ entry exists only after ReserveCodes found this table in old_, so this lookup always
  // succeeds.
  const DbfTable& fields = old->second;
  const size_t width = fields.fields()[fields.FieldIndex(KeyFields(table).front())].width;
  const auto k = t->second.find(Stored(key, width));
  if (k == t->second.end() || k->second.empty()) return {};
  std::string code = std::move(k->second.front());
  // Each code is given once; with codes "A1" and "A2" under one key, calls return "A1", then "A2",
  // then "".
  k->second.erase(k->second.begin());
  return code;
}

void ConservedSet::CarryOver(const std::vector<DbfTable*>& new_tables, Notices& notices) const {
  const DbfTable* new_grupos = nullptr;
  for (const DbfTable* t : new_tables)
    if (t->name() == kGrupost) new_grupos = t;
  const auto old_grupos_it = old_.find(kGrupost);
  const DbfTable* old_grupos = old_grupos_it == old_.end() ? nullptr : &old_grupos_it->second;

  for (DbfTable* table : new_tables) {
    const auto it = old_.find(table->name());
    if (it == old_.end()) continue;
    const DbfTable& old = it->second;
    const auto& tavoleno = TavolenoFields(table->name());
    const bool gives_codes = !CodeField(table->name()).empty();
    if (tavoleno.empty() && !gives_codes) continue;
    const std::vector<std::string> old_keys = RowKeys(old, old_grupos);
    const std::vector<std::string> new_keys = RowKeys(*table, new_grupos);
    // The table has rows but no usable key, so nothing can be matched or noted.
    if (old_keys.empty() && old.RecordCount() > 0) continue;

    // Key -> old rows holding it, in row order, not yet matched.
    std::unordered_map<std::string, std::vector<size_t>> old_rows;
    // Pushing rows in reverse leaves the earliest at the back: rows 2 and 5 with key K are stored
    // as 5, 2, and the first new row holding K takes row 2.
    for (size_t r = old.RecordCount(); r-- > 0;) old_rows[old_keys[r]].push_back(r);
    std::vector<bool> matched(old.RecordCount(), false);
    for (size_t r = 0; r < table->RecordCount(); ++r) {
      const auto o = old_rows.find(new_keys[r]);
      if (o == old_rows.end() || o->second.empty()) continue;
      const size_t from = o->second.back();
      o->second.pop_back();
      matched[from] = true;
      for (const std::string_view name : tavoleno) {
        const int of = old.FindField(name), nf = table->FindField(name);
        if (of < 0 || nf < 0) continue;
        const std::string_view value = old.Text(from, static_cast<size_t>(of));
        // A blank old value never overwrites what the builder wrote.
        if (value.find_first_not_of(' ') != std::string_view::npos)
          table->SetText(r, static_cast<size_t>(nf), value);
      }
    }

    for (size_t r = 0; r < old.RecordCount(); ++r) {
      if (matched[r]) continue;
      std::string held;  // the Tavoleno-side fields with a value
      for (const std::string_view name : tavoleno) {
        const int of = old.FindField(name);
        if (of >= 0 && old.Text(r, static_cast<size_t>(of)).find_first_not_of(' ') != std::string_view::npos)
          held += (held.empty() ? "" : ", ") + std::string(name);
      }
      // In a table that gives codes, an unmatched row is noted even without Tavoleno data, since
      // its code now stays reserved and unused.
      if (held.empty() && !gives_codes) continue;
      std::string key_names;
      for (const std::string_view name : KeyFields(table->name()))
        key_names += (key_names.empty() ? "" : "+") + std::string(name);
      std::string value = old_keys[r];
      for (char& c : value)
        if (c == '\t') c = ' ';
      // Tabs become spaces and the unknown-group marker is removed so the notice shows readable
      // key parts.
      std::erase(value, '\x01');
      notices.Add({NoticeKind::kNoConservado, table->name(), r + 1, key_names, Utf8(value),
                   held.empty() ? std::string("ninguna entrada del nuevo documento tiene esa clave: su código no se da a otra")
                                : "ninguna entrada del nuevo documento tiene esa clave: sus datos de Tavoleno (" + held +
                                      ") no pasan a la nueva tabla"});
    }
  }
}

}  // namespace tvs
