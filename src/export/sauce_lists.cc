/*
 * Views over the records SauceDocument keeps. An Entry turns salida position k into document index
 * first + k: past the entry's count it answers "" or false, and for a salida counted but not kept
 * by the read plan it throws logic_error. Value also reports inexact conversions to the entry's
 * log when one is attached. VisitEntries walks a list's records in order, giving each Entry its
 * list name, position and log, and sends entries with fewer than two salidas to `passed_over`, or
 * skips them when there is none.
 */
#include "export/sauce_lists.h"

#include <stdexcept>

#include "formats/codepage.h"

namespace tvs {

// Bytes are compared as unsigned so that bytes of 128 and above are kept: "\t AB \n" gives "AB",
// and a text of only blanks gives "".
std::string_view TrimControls(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

namespace {

// A salida the entry has but the document's read plan did not keep: a
// reader asked for what it said it would not read.
[[noreturn]] void NotKept(size_t k) {
  throw std::logic_error("salida " + std::to_string(k) + " no se leyó del documento");
}

}  // namespace

std::string Entry::Value(size_t k) const {
  // The count check comes first, so asking for a salida the entry lacks gives "" and never throws;
  // only one it has but did not keep throws.
  if (k >= record_.count) return {};
  if (k >= record_.kept) NotKept(k);
  const auto s = static_cast<uint32_t>(record_.first + k);
  const std::string_view value = doc_->Value(s);
  // The note carries the UTF-8 original and the converted value together with its number of
  // inexact characters.
  if (log_ != nullptr) {
    std::string_view original;
    if (const size_t inexact = doc_->Inexact(s, &original); inexact > 0)
      log_->Note(list_, position_, k, original, Windows1252Text{std::string(value), inexact});
  }
  return std::string(value);
}

std::string Entry::Text(size_t k) const {
  if (k >= record_.count) return {};
  if (k >= record_.kept) NotKept(k);
  return std::string(doc_->Text(static_cast<uint32_t>(record_.first + k)));
}

bool Entry::Dato(size_t k, std::string_view* dato) const {
  // The kept check applies only within the count, so k past the count returns false without
  // throwing.
  if (k < record_.count && k >= record_.kept) NotKept(k);
  return k < record_.count && doc_->Dato(static_cast<uint32_t>(record_.first + k), dato);
}

EntryList SelectEntries(const SauceDocument& doc, std::string_view list_name) {
  return EntryList(doc, doc.Entries(list_name));
}

namespace {

using Visit = std::function<void(size_t, const Entry&)>;

void VisitEntries(const SauceDocument& doc, std::string_view list_name, ReplacementLog* log, const Visit& visit,
                  const Visit* passed_over) {
  const std::vector<SauceDocument::EntryRecord>& entries = doc.Entries(list_name);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry entry(doc, entries[i], list_name, i, log);
    // Entries of 0 or 1 salidas never reach `visit`.
    if (entry.Count() < 2) {
      if (passed_over != nullptr) (*passed_over)(i, entry);
      continue;
    }
    visit(i, entry);
  }
}

}  // namespace

void ForEachEntry(const SauceDocument& doc, std::string_view list_name, const Visit& visit) {
  VisitEntries(doc, list_name, nullptr, visit, nullptr);
}

void ForEachEntry(const SauceDocument& doc, std::string_view list_name, ReplacementLog& log, const Visit& visit) {
  VisitEntries(doc, list_name, &log, visit, nullptr);
}

void ForEachEntry(const SauceDocument& doc, std::string_view list_name, ReplacementLog& log, const Visit& visit,
                  const Visit& passed_over) {
  VisitEntries(doc, list_name, &log, visit, &passed_over);
}

std::string EntryLocation(std::string_view list_name, size_t position) {
  // Position 2 gives "la entrada 3 de la lista ...".
  return "la entrada " + std::to_string(position + 1) + " de la lista " + std::string(list_name);
}

}  // namespace tvs
