// Reading a Sauce export document: the lists under /SERVICIO/SALIDAS, their
// entries, and the value rule by which an entry's values are read.
//
// A list is a `listasal` element whose `seq` attribute names it; its entries
// are `listasal` children holding `salida` elements, which carry the values by
// position (salida 0, 1, 2 ...). The document is read once into records
// (SauceDocument); these are the views the builders read them through.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "export/replacements.h"
#include "export/sauce_document.h"

namespace tvs {

// Removes leading and trailing bytes of code 32 and below.
std::string_view TrimControls(std::string_view text);

// The `salida` children of one entry.
//
// The value rule: the text of a salida and its descendants, without leading
// and trailing characters of code 32 and below, in Windows-1252 (as Windows
// converts it: best fit, or '?').
class Entry {
 public:
  // An entry of no salidas.
  Entry() = default;
  Entry(const SauceDocument& doc, SauceDocument::EntryRecord record) : doc_(&doc), record_(record) {}
  // An entry whose values, when a character is replaced, are noted in `log`
  // under `list` and `position`. REQUIRES: `list` outlives the entry.
  Entry(const SauceDocument& doc, SauceDocument::EntryRecord record, std::string_view list, size_t position,
        ReplacementLog* log)
      : doc_(&doc), record_(record), list_(list), position_(position), log_(log) {}

  size_t Count() const { return record_.count; }
  // Value rule of salida k; "" when the entry has no salida k.
  std::string Value(size_t k) const;
  // The whole text of salida k, untrimmed, in Windows-1252; "" when none.
  std::string Text(size_t k) const;
  // The `dato` attribute of salida k (UTF-8); false when it has none (or
  // there is no salida k).
  bool Dato(size_t k, std::string_view* dato) const;

 private:
  const SauceDocument* doc_ = nullptr;
  SauceDocument::EntryRecord record_;
  std::string_view list_;
  size_t position_ = 0;
  ReplacementLog* log_ = nullptr;
};

// The entries of one list, in document order.
class EntryList {
 public:
  EntryList(const SauceDocument& doc, const std::vector<SauceDocument::EntryRecord>& entries)
      : doc_(doc), entries_(entries) {}
  size_t Count() const { return entries_.size(); }
  // The entry at `index`; an entry of no salidas at or beyond the end.
  Entry Item(size_t index) const { return index < entries_.size() ? Entry(doc_, entries_[index]) : Entry(); }

 private:
  const SauceDocument& doc_;
  const std::vector<SauceDocument::EntryRecord>& entries_;
};

// The entries of the list, in document order (those of a second list of the
// same name after those of the first). Empty when the document lacks it.
EntryList SelectEntries(const SauceDocument& doc, std::string_view list_name);

// Calls `visit` for every entry of the list that has at least two `salida`
// children, with its position in the list counted from 0. Entries with fewer
// yield nothing.
void ForEachEntry(const SauceDocument& doc, std::string_view list_name,
                  const std::function<void(size_t position, const Entry& entry)>& visit);
// The same, the entries' values noting their replaced characters in `log`.
void ForEachEntry(const SauceDocument& doc, std::string_view list_name, ReplacementLog& log,
                  const std::function<void(size_t position, const Entry& entry)>& visit);
// The same walk noting replaced characters in `log`; `passed_over` is called,
// in document order among the visits, for each entry it passes over.
void ForEachEntry(const SauceDocument& doc, std::string_view list_name, ReplacementLog& log,
                  const std::function<void(size_t position, const Entry& entry)>& visit,
                  const std::function<void(size_t position, const Entry& entry)>& passed_over);

// "la entrada 3 de la lista MATERIAS" (the position counted from 1, as a user
// counts), for messages.
std::string EntryLocation(std::string_view list_name, size_t position);

}  // namespace tvs
