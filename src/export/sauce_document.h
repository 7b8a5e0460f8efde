// A Sauce export document read in one pass into compact records: the entries
// of every list under /SERVICIO/SALIDAS (a `listasal` whose `seq` attribute
// names it, holding `listasal` entries of `salida` values), each value
// converted once into the tables' code page. No tree of the document is
// built; the rest of the document is parsed (it must be well formed) and
// left behind.
//
// What is kept of a `salida` is what the export reads of it: its text (that
// of the element and its descendants) trimmed of characters of code 32 and
// below at both ends and converted to Windows-1252 as Windows converts it
// (best fit, or '?'); the text untrimmed, where it differs; its `dato`
// attribute; and, when a character could not be stored exactly, the trimmed
// text as the document has it (UTF-8) with the number of such characters.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/xml_document.h"

namespace tvs {

// How the export run reads its document: as a read-only load of the tree
// whose text elements are the `salida` elements (for what counts as text, see
// StreamXmlFile).
XmlLoadOptions ExportLoadOptions();

// What a reader reads of the lists: the salidas of an entry from position
// `positions` on are counted but not kept, except in the lists named in
// `whole_lists`. The default keeps everything.
struct SauceReadPlan {
  size_t positions = SIZE_MAX;
  std::vector<std::string> whole_lists;
};

class SauceDocument {
 public:
  // One entry: it has `count` `salida` children, of which the first `kept`
  // are salidas first .. first + kept - 1 (see SauceReadPlan).
  struct EntryRecord {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t kept = 0;
  };

  // An empty document: no lists, WellFormed() false, ParseError() empty.
  SauceDocument();
  ~SauceDocument();
  SauceDocument(SauceDocument&&) noexcept;
  SauceDocument& operator=(SauceDocument&&) noexcept;
  SauceDocument(const SauceDocument&) = delete;
  SauceDocument& operator=(const SauceDocument&) = delete;

  // Reads the file at `path`, replacing what was read before. A file that
  // is not well formed leaves no lists, WellFormed() false and ParseError()
  // (line, column) telling why, as XmlDocument::Load(). Throws Error only when
  // the file cannot be read at all.
  // `options` as for StreamXmlFile().
  void Load(const std::string& path, const XmlLoadOptions& options = {}, const SauceReadPlan& plan = {});
  // Load(), then throws Error as XmlDocument::LoadWellFormed() does when the
  // file is not well formed.
  void LoadWellFormed(const std::string& path, const XmlLoadOptions& options = {}, const SauceReadPlan& plan = {});
  // Reads `bytes`; `name` stands for the file in messages.
  void LoadFromMemory(std::string_view bytes, const std::string& name, const XmlLoadOptions& options = {},
                      const SauceReadPlan& plan = {});

  bool WellFormed() const { return well_formed_; }
  const std::string& ParseError() const { return parse_error_; }
  int ParseErrorLine() const { return parse_error_line_; }
  int ParseErrorColumn() const { return parse_error_column_; }

  // The root element's name with its prefix ("" when none was read), and
  // whether it is in a namespace.
  const std::string& RootName() const { return root_name_; }
  bool RootInNamespace() const { return root_in_namespace_; }

  // The entries of the list `name`, in document order (those of a second
  // list of the same name after those of the first); empty when the document
  // lacks it.
  const std::vector<EntryRecord>& Entries(std::string_view name) const;

  // Salida `s` (from an EntryRecord). REQUIRES: s < the number of salidas.
  // The value rule's text: trimmed, Windows-1252.
  std::string_view Value(uint32_t s) const {
    const Salida& r = salidas_[s];
    return std::string_view(text_).substr(r.begin, r.length);
  }
  // The text untrimmed, Windows-1252.
  std::string_view Text(uint32_t s) const;
  // The `dato` attribute (UTF-8); false when the salida has none.
  bool Dato(uint32_t s, std::string_view* dato) const;
  // Characters of the trimmed text not stored exactly; when not 0,
  // `original` is that text as the document has it (UTF-8).
  size_t Inexact(uint32_t s, std::string_view* original) const;

 private:
  class Reader;

  struct Salida {
    uint32_t begin = 0;   // of the trimmed, converted text in text_
    uint32_t length = 0;
    uint32_t dato = 0;    // 1 + index in datos_; 0 for none
    uint32_t extra = 0;   // 1 + index in extras_; 0 for none
  };
  // What few salidas need beside the trimmed text.
  struct Extra {
    std::string whole;     // the untrimmed text, converted; empty when no blanks were trimmed
    bool trimmed = false;  // `whole` is it
    std::string original;  // when inexact
    size_t inexact = 0;
  };

  void Reset();
  void Read(const std::string& path, std::string_view* bytes, const XmlLoadOptions& options, const SauceReadPlan& plan);

  bool well_formed_ = false;
  std::string parse_error_;
  int parse_error_line_ = 0;
  int parse_error_column_ = 0;
  std::string root_name_;
  bool root_in_namespace_ = false;

  std::unordered_map<std::string, std::vector<EntryRecord>> lists_;
  std::vector<Salida> salidas_;
  std::string text_;
  std::vector<std::string> datos_;
  std::vector<Extra> extras_;
};

}  // namespace tvs
