// What the builders of one export run share: the document, the code lists of
// the subject and task catalogue, the tables built so far (in memory, until
// the run commits them all), the frame choice and the notices of the run:
// every table made here reports the values its fields cut, as read from the
// entry being converted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "export/conservation.h"
#include "export/export_run.h"
#include "export/replacements.h"
#include "export/sauce_lists.h"
#include "export/short_codes.h"
#include "formats/dbf.h"
#include "working/notices.h"

namespace tvs {

class ExportContext {
 public:
  ExportContext(const SauceDocument& doc, std::string xml_path, FrameChooser& chooser)
      : doc_(doc), xml_path_(std::move(xml_path)), chooser_(chooser) {}

  const SauceDocument& doc() const { return doc_; }
  const std::string& xml_path() const { return xml_path_; }
  FrameChooser& chooser() { return chooser_; }

  // The short codes issued and the long codes seen for subjects and tasks.
  // They live per run, not per process: a second export in the same window
  // must issue the same codes as the first, so nothing may carry over.
  CodeList& CodigosCortos() { return codigos_cortos_; }
  CodeList& CodigosLargos() { return codigos_largos_; }

  // Creates the working table `name` empty, with its field list, replacing
  // one built earlier in this run.
  DbfTable& NewTable(std::string_view name);
  // A table built earlier in this run. Throws Error when there is none.
  DbfTable& Table(std::string_view name);
  const DbfTable* FindTable(std::string_view name) const;
  // Tables in the order they were first created.
  std::vector<const DbfTable*> Tables() const;
  std::vector<DbfTable*> MutableTables();

  // The values whose characters the tables could not hold exactly, noted as
  // the builders read entries through ForEachEntry below.
  ReplacementLog& replacements() { return replacements_; }
  // What the run noted for the user.
  Notices& notices() { return notices_; }

  // ForEachEntry over `list`, noting every entry passed over; while `visit`
  // runs, the entry is the one being converted (for the notices).
  void ForEachEntry(std::string_view list, const std::function<void(size_t position, const Entry& entry)>& visit);
  // The entry being converted, when a builder reads entries itself; an empty
  // list when none.
  void SetSource(std::string_view list, size_t position);

  // ShortCode(candidate, codes, options) for `field` (e.g. "PROFT.ABREV") of
  // the entry being converted, noting a code that differs from `candidate`
  // and, when it was numbered, which entry holds the code it avoided.
  // `codes_name` names the code list, so that entries can be found again.
  std::string ShortCode(std::string_view codes_name, std::string_view candidate, CodeList& codes,
                        std::string_view field, const ShortCodeOptions& options = {});
  // Where the code list `codes_name` took `code` first: "la entrada 2 de la
  // lista MATERIAS"; "" when unknown. Code keys as the code lists compare them.
  std::string Holder(std::string_view codes_name, std::string_view code) const;
  void NoteHolder(std::string_view codes_name, std::string_view code);

  // Notes `kind` for the entry being converted.
  void Note(NoticeKind kind, std::string field, std::string value, std::string detail);
  // The same for a notice no other can equal (Notices::AddDistinct): one the
  // builder gives at most once per entry of a list it walks once, which
  // costs no memory to look up.
  void NoteDistinct(NoticeKind kind, std::string field, std::string value, std::string detail);

  // With --conservar, the replaced set the run carries over; nullptr
  // otherwise.
  void SetConserved(ConservedSet* conserved) { conserved_ = conserved; }
  // The code `table`'s builder gives the entry whose key is `key`: its code
  // in the replaced set when the run carries one over (the first call,
  // before any entry, reserves every old code in `codes`), otherwise
  // ShortCode(codes_name, candidate, codes, field, options).
  std::string EntryCode(std::string_view table, std::string_view key, std::string_view codes_name,
                        std::string_view candidate, CodeList& codes, std::string_view field,
                        const ShortCodeOptions& options = {});
  ConservedSet* conserved() { return conserved_; }

  std::string marcos_elegidos;

 private:
  ConservedSet* conserved_ = nullptr;
  std::unordered_set<std::string> reserved_;  // tables whose old codes are reserved
  std::unordered_set<std::string> walked_;    // lists ForEachEntry walked
  const SauceDocument& doc_;
  std::string xml_path_;
  FrameChooser& chooser_;
  CodeList codigos_cortos_;
  CodeList codigos_largos_;
  ReplacementLog replacements_;
  std::vector<std::unique_ptr<DbfTable>> tables_;
  Notices notices_;
  std::string source_list_;
  size_t source_position_ = 0;
  // Code list name -> code key -> the entry that first took it.
  std::unordered_map<std::string, std::unordered_map<std::string, std::pair<std::string, size_t>>> holders_;
};

}  // namespace tvs
