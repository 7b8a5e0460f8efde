// What the builders of one export run share: the document, the code lists of
// the subject and task catalogue, the tables built so far (in memory, until
// the run commits them all) and the frame choice.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_run.h"
#include "export/replacements.h"
#include "export/short_codes.h"
#include "platform/dbf.h"
#include "platform/xml_document.h"

namespace tvs {

class ExportContext {
 public:
  ExportContext(const XmlDocument& doc, std::string xml_path, FrameChooser& chooser)
      : doc_(doc), xml_path_(std::move(xml_path)), chooser_(chooser) {}

  const XmlDocument& doc() const { return doc_; }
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

  // The values whose characters the tables could not hold exactly. Builders
  // read entries through ForEachEntry(doc(), list, replacements(), ...).
  ReplacementLog& replacements() { return replacements_; }

  std::string marcos_elegidos;

 private:
  const XmlDocument& doc_;
  std::string xml_path_;
  FrameChooser& chooser_;
  CodeList codigos_cortos_;
  CodeList codigos_largos_;
  ReplacementLog replacements_;
  std::vector<std::unique_ptr<DbfTable>> tables_;
};

}  // namespace tvs
