/*
 * Keeps the tables one export run builds, in order of first creation, and ties every notice to the
 * entry being converted. ForEachEntry sets the current list and position around each visit, so
 * Note, NoteDistinct and the cut observer of each table record that entry with a 1-based position.
 * NoteHolder records which entry first took each short code, but only while a source is set.
 * ShortCode then uses Holder to name that entry when a code had to be changed. EntryCode prefers a
 * conserved code and reserves every old code of a table on its first call for that table, falling
 * back to ShortCode.
 */
#include "export/export_context.h"

#include "formats/codepage.h"
#include "platform/error.h"
#include "working/working_tables.h"

namespace tvs {

DbfTable& ExportContext::NewTable(std::string_view name) {
  // The new table is built before the search, so a replacement takes the old one's slot and
  // Tables() keeps the order of first creation.
  auto table = std::make_unique<DbfTable>(std::string(name), WorkingTableFields(name));
  const DbfTable* made = table.get();
  // `made` points into the table owned by tables_, so the observer stays valid while the table is
  // kept. Note attributes a cut to whichever source is set when it happens; with width 10,
  // "ABCDEFGHIJKL" is reported as saving «ABCDEFGHIJ».
  table->SetCutObserver([this, made](size_t, size_t field, std::string_view whole) {
    const DbfField& f = made->fields()[field];
    Note(NoticeKind::kValorRecortado, made->name() + "." + f.name, FromWindows1252(whole),
         "se guarda «" + FromWindows1252(whole.substr(0, f.width)) + "»: el campo tiene " +
             std::to_string(f.width) + " caracteres");
  });
  for (auto& t : tables_) {
    if (t->name() == name) {
      // The assignment destroys the table built earlier under this name.
      t = std::move(table);
      return *t;
    }
  }
  tables_.push_back(std::move(table));
  return *tables_.back();
}

DbfTable& ExportContext::Table(std::string_view name) {
  for (auto& t : tables_)
    if (t->name() == name) return *t;
  // The name is passed again as the error's detail.
  throw Error(ErrorKind::kNotFound,
              "La tabla " + std::string(name) + " no se ha construido todavía en esta exportación",
              std::string(name));
}

const DbfTable* ExportContext::FindTable(std::string_view name) const {
  for (const auto& t : tables_)
    if (t->name() == name) return t.get();
  // Unlike Table, a missing name gives nullptr instead of an Error.
  return nullptr;
}

std::vector<const DbfTable*> ExportContext::Tables() const {
  std::vector<const DbfTable*> out;
  // The pointers stay owned by this context and live until the table is replaced or the context is
  // destroyed.
  for (const auto& t : tables_) out.push_back(t.get());
  return out;
}

std::vector<DbfTable*> ExportContext::MutableTables() {
  std::vector<DbfTable*> out;
  for (const auto& t : tables_) out.push_back(t.get());
  return out;
}

void ExportContext::SetSource(std::string_view list, size_t position) {
  source_list_ = list;
  source_position_ = position;
}

void ExportContext::ForEachEntry(std::string_view list,
                                 const std::function<void(size_t, const Entry&)>& visit) {
  // A list walked again passes over the same entries, whose notices the
  // first walk gave (each of its own entry, so none equal to another).
  const bool first_walk = walked_.insert(std::string(list)).second;
  tvs::ForEachEntry(
      doc_, list, replacements_,
      [&](size_t position, const Entry& entry) {
        // The source is set before the visit so that notes and cuts made inside it name this
        // entry. It is cleared afterwards so later notes carry no entry.
        SetSource(list, position);
        visit(position, entry);
        SetSource("", 0);
      },
      [&](size_t position, const Entry& entry) {
        // On a second walk the skipped entries were already noted; returning here keeps
        // AddDistinct's promise that no two notices are equal.
        if (!first_walk) return;
        // Only entries with fewer than two salidas arrive here. A count of 1 reads "una salida",
        // and any other count reads "ninguna salida".
        const std::string salidas = entry.Count() == 1 ? "una salida" : "ninguna salida";
        notices_.AddDistinct({NoticeKind::kEntradaOmitida, std::string(list), position + 1, "",
                              entry.Count() == 0 ? "" : FromWindows1252(entry.Value(0)),
                              "la entrada tiene " + salidas + " y hacen falta al menos dos: no pasa a ninguna tabla"});
      });
}

void ExportContext::Note(NoticeKind kind, std::string field, std::string value, std::string detail) {
  // With no source set, the position is 0; otherwise position 2 is recorded as 3.
  notices_.Add({kind, source_list_, source_list_.empty() ? 0 : source_position_ + 1, std::move(field),
                std::move(value), std::move(detail)});
}

void ExportContext::NoteDistinct(NoticeKind kind, std::string field, std::string value, std::string detail) {
  notices_.AddDistinct({kind, source_list_, source_list_.empty() ? 0 : source_position_ + 1, std::move(field),
                        std::move(value), std::move(detail)});
}

std::string ExportContext::Holder(std::string_view codes_name, std::string_view code) const {
  const auto list = holders_.find(std::string(codes_name));
  if (list == holders_.end()) return "";
  // CodeList::Key normalises the code as the code lists compare it, so a lookup matches whatever
  // the list considers equal.
  const auto holder = list->second.find(CodeList::Key(code));
  if (holder == list->second.end()) return "";
  return EntryLocation(holder->second.first, holder->second.second);
}

void ExportContext::NoteHolder(std::string_view codes_name, std::string_view code) {
  if (source_list_.empty()) return;
  // emplace leaves an existing key untouched, so the first entry to take a code stays its holder.
  holders_[std::string(codes_name)].emplace(CodeList::Key(code), std::make_pair(source_list_, source_position_));
}

std::string ExportContext::ShortCode(std::string_view codes_name, std::string_view candidate, CodeList& codes,
                                     std::string_view field, const ShortCodeOptions& options) {
  // `base` is the code the candidate would get without numbering. It is checked before the code is
  // issued, so the holder found is whoever held it at that point.
  std::string base(candidate.substr(0, 10));
  if (options.trim_cut) base = std::string(TrimControls(base));
  const bool taken = codes.Contains(base);
  const std::string holder = taken ? Holder(codes_name, base) : std::string();
  std::string code = tvs::ShortCode(candidate, codes, options);
  NoteHolder(codes_name, code);
  // A code equal to its candidate gives no notice. For example, "MATEMATICAS" (11 characters) with
  // "MATEMATIC" still free is noted for the 10-character limit.
  if (code != candidate) {
    std::string detail = "el código corto es «" + FromWindows1252(code) + "»";
    if (taken)
      detail += ": «" + FromWindows1252(base) + "» ya es el código de " +
                (holder.empty() ? std::string("otra entrada") : holder);
    else
      detail += ": un código corto tiene como máximo 10 caracteres";
    Note(NoticeKind::kCodigoCambiado, std::string(field), FromWindows1252(candidate), std::move(detail));
  }
  return code;
}

std::string ExportContext::EntryCode(std::string_view table, std::string_view key, std::string_view codes_name,
                                     std::string_view candidate, CodeList& codes, std::string_view field,
                                     const ShortCodeOptions& options) {
  if (conserved_ != nullptr) {
    // Old codes are reserved once per table, before the first entry takes any, so new codes never
    // collide with them.
    if (reserved_.insert(std::string(table)).second) conserved_->ReserveCodes(table, codes, notices_);
    std::string kept = conserved_->TakeCode(table, key);
    // An empty kept code means the replaced set has no code for `key`.
    if (!kept.empty()) {
      NoteHolder(codes_name, kept);
      return kept;
    }
  }
  return ShortCode(codes_name, candidate, codes, field, options);
}

}  // namespace tvs
