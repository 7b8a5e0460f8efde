/*
 * Streams an XML file or buffer through Reader, which turns parser events into compact records.
 * Each list, keyed by its seq attribute, gets entry records pointing into one shared salidas_
 * vector. Salida values are trimmed and stored in a single text buffer, as Windows-1252. A salida
 * that lost blanks or converted inexactly gets an Extra, referred to by a 1-based index where 0
 * means none. Read resets the document, streams into it and clears it again when the input is not
 * well formed; Load and LoadFromMemory also reset on any exception, and LoadWellFormed turns a bad
 * parse into an Error.
 */
#include "export/sauce_document.h"

#include <limits>

#include "formats/codepage.h"
#include "platform/error.h"
#include "formats/xml_stream.h"

namespace tvs {
namespace {

// Only names outside any namespace match.
bool Is(const XmlStartTag& tag, std::string_view name) { return !tag.InNamespace() && tag.LocalName() == name; }

}  // namespace

// The parser's events made into records. The levels of the document it
// follows: 1 SERVICIO, 2 SALIDAS, 3 a list (listasal with seq), 4 an entry
// (listasal), 5 a salida; inside a salida, every text down to any depth is
// its text. Elements of other names, or in a namespace, are passed over with
// all they hold, as the selection of the lists passes them over.
class SauceDocument::Reader : public XmlStreamHandler {
 public:
  Reader(SauceDocument& doc, const SauceReadPlan& plan) : doc_(doc), plan_(plan) {}

  void StartElement(const XmlStartTag& tag) override {
    // Depth is counted for every element, even those skipped or nested in a salida, so
    // EndElement's decrement stays balanced.
    ++depth_;
    if (in_salida_) return;
    switch (depth_) {
      case 1:
        // The root name is kept whatever it is, so the caller can report a wrong one.
        doc_.root_name_ = tag.Name();
        doc_.root_in_namespace_ = tag.InNamespace();
        in_servicio_ = Is(tag, "SERVICIO");
        break;
      case 2:
        in_section_ = in_servicio_ && Is(tag, "SALIDAS");
        break;
      case 3:
        list_ = nullptr;
        if (in_section_ && Is(tag, "listasal") && tag.Attribute("seq", &attribute_)) {
          // A seq seen twice appends to the same vector.
          list_ = &doc_.lists_[attribute_];
          positions_ = plan_.positions;
          for (const std::string& whole : plan_.whole_lists)
            if (whole == attribute_) positions_ = SIZE_MAX;
        }
        break;
      case 4:
        in_entry_ = list_ != nullptr && Is(tag, "listasal");
        if (in_entry_) {
          entry_first_ = doc_.salidas_.size();
          entry_count_ = 0;
        }
        break;
      case 5:
        if (in_entry_ && Is(tag, "salida")) {
          // The count grows even for dropped salidas. With positions 5, the sixth salida sees 5,
          // is not kept, and leaves the count at 6.
          if (entry_count_++ >= positions_) break;  // counted, not kept
          in_salida_ = true;
          text_.clear();
          // Dato 0 means the salida has no dato attribute.
          dato_ = tag.Attribute("dato", &attribute_) ? DatoIndex(attribute_) : 0;
        }
        break;
      default:
        break;
    }
  }

  void EndElement() override {
    if (in_salida_) {
      // Only the end of the salida itself, at depth 5, finishes it; ends of elements nested inside
      // only lower the depth.
      if (depth_ == 5) {
        FinishSalida();
        in_salida_ = false;
      }
    } else if (depth_ == 4 && in_entry_) {
      if (entry_count_ > std::numeric_limits<uint32_t>::max())
        throw Error(ErrorKind::kBadInput, "El documento tiene demasiadas salidas en una entrada");
      // The record holds the first kept salida, every salida counted, and the number actually
      // kept.
      list_->push_back({static_cast<uint32_t>(entry_first_), static_cast<uint32_t>(entry_count_),
                        static_cast<uint32_t>(doc_.salidas_.size() - entry_first_)});
      in_entry_ = false;
    }
    --depth_;
  }

  void Text(std::string_view utf8) override {
    if (in_salida_) text_.append(utf8);
  }

 private:
  uint32_t DatoIndex(const std::string& dato) {
    auto [at, added] = dato_index_.try_emplace(dato, 0);
    if (added) {
      doc_.datos_.push_back(dato);
      // Interned datos are numbered from 1 in order of first appearance, leaving 0 for none.
      at->second = static_cast<uint32_t>(doc_.datos_.size());
    }
    return at->second;
  }

  void FinishSalida() {
    // Bytes up to 32 (space and control characters) are trimmed from both ends. "  Ana\n" gives
    // b=2, e=5, "Ana".
    size_t b = 0, e = text_.size();
    while (b < e && static_cast<unsigned char>(text_[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text_[e - 1]) <= 32) --e;
    const std::string_view trimmed = std::string_view(text_).substr(b, e - b);
    Salida s;
    s.begin = Offset(doc_.text_.size());
    s.dato = dato_;
    size_t i = 0;
    while (i < trimmed.size() && static_cast<unsigned char>(trimmed[i]) < 0x80) ++i;
    size_t inexact = 0;
    if (i == trimmed.size()) {
      doc_.text_.append(trimmed);  // ASCII, as most values are
    } else {
      const Windows1252Text converted = ConvertToWindows1252(trimmed);
      doc_.text_.append(converted.bytes);
      inexact = converted.inexact;
    }
    s.length = Offset(doc_.text_.size()) - s.begin;
    const bool blanks = b > 0 || e < text_.size();
    if (blanks || inexact > 0) {
      Extra extra;
      if (blanks) {
        // The blanks are ASCII, which converts to itself.
        extra.trimmed = true;
        // `whole` is rebuilt as the leading blanks, the stored converted value and the trailing
        // blanks, so Text can give the untrimmed value in Windows-1252.
        extra.whole = text_.substr(0, b);
        extra.whole.append(doc_.text_, s.begin, s.length);
        extra.whole.append(text_, e, std::string::npos);
      }
      if (inexact > 0) {
        extra.original = std::string(trimmed);
        extra.inexact = inexact;
      }
      doc_.extras_.push_back(std::move(extra));
      s.extra = static_cast<uint32_t>(doc_.extras_.size());
    }
    // Salida indexes must fit the uint32_t fields of the entry records.
    if (doc_.salidas_.size() >= std::numeric_limits<uint32_t>::max())
      throw Error(ErrorKind::kBadInput, "El documento tiene demasiadas salidas");
    doc_.salidas_.push_back(s);
  }

  static uint32_t Offset(size_t n) {
    // Text offsets are stored as uint32_t, so a buffer past that size is refused rather than
    // wrapped.
    if (n > std::numeric_limits<uint32_t>::max())
      throw Error(ErrorKind::kBadInput, "El documento tiene demasiado texto en sus listas");
    return static_cast<uint32_t>(n);
  }

  SauceDocument& doc_;
  const SauceReadPlan& plan_;
  size_t positions_ = SIZE_MAX;  // of the list being read
  size_t entry_count_ = 0;       // salidas of the entry being read
  int depth_ = 0;
  bool in_servicio_ = false;
  bool in_section_ = false;
  std::vector<EntryRecord>* list_ = nullptr;
  bool in_entry_ = false;
  size_t entry_first_ = 0;
  bool in_salida_ = false;
  std::string text_;
  uint32_t dato_ = 0;
  std::string attribute_;
  std::unordered_map<std::string, uint32_t> dato_index_;
};

XmlLoadOptions ExportLoadOptions() {
  XmlLoadOptions options;
  options.read_only = true;
  options.text_element = "salida";
  return options;
}

SauceDocument::SauceDocument() = default;
SauceDocument::~SauceDocument() = default;
SauceDocument::SauceDocument(SauceDocument&&) noexcept = default;
SauceDocument& SauceDocument::operator=(SauceDocument&&) noexcept = default;

void SauceDocument::Reset() { *this = SauceDocument(); }

void SauceDocument::Read(const std::string& name, std::string_view* bytes, const XmlLoadOptions& options,
                         const SauceReadPlan& plan) {
  Reset();
  XmlStreamResult result;
  {
    Reader reader(*this, plan);
    result = bytes != nullptr ? StreamXmlBytes(*bytes, name, reader, options)
                              : StreamXmlFile(name, reader, options);
  }
  // A bad parse discards partial records but keeps the error position.
  if (!result.well_formed) Reset();
  well_formed_ = result.well_formed;
  parse_error_ = std::move(result.parse_error);
  parse_error_line_ = result.parse_error_line;
  parse_error_column_ = result.parse_error_column;
  salidas_.shrink_to_fit();
  text_.shrink_to_fit();
}

void SauceDocument::Load(const std::string& path, const XmlLoadOptions& options, const SauceReadPlan& plan) {
  try {
    Read(path, nullptr, options, plan);
  } catch (...) {
    Reset();
    throw;
  }
}

void SauceDocument::LoadWellFormed(const std::string& path, const XmlLoadOptions& options, const SauceReadPlan& plan) {
  Load(path, options, plan);
  if (well_formed_) return;
  // Contents the converter refuses, like any other broken document content;
  // damaged is for the working tables.
  XmlStreamResult result;
  // A result is built only to reuse its message format for the error.
  result.parse_error = parse_error_;
  result.parse_error_line = parse_error_line_;
  result.parse_error_column = parse_error_column_;
  throw Error(ErrorKind::kBadInput, result.NotWellFormedMessage(path), path);
}

void SauceDocument::LoadFromMemory(std::string_view bytes, const std::string& name,
                                   const XmlLoadOptions& options, const SauceReadPlan& plan) {
  try {
    Read(name, &bytes, options, plan);
  } catch (...) {
    Reset();
    throw;
  }
}

const std::vector<SauceDocument::EntryRecord>& SauceDocument::Entries(std::string_view name) const {
  // A static empty vector lets an unknown list return a valid reference.
  static const std::vector<EntryRecord> kNone;
  const auto list = lists_.find(std::string(name));
  return list == lists_.end() ? kNone : list->second;
}

std::string_view SauceDocument::Text(uint32_t s) const {
  const Salida& r = salidas_[s];
  if (r.extra != 0 && extras_[r.extra - 1].trimmed) return extras_[r.extra - 1].whole;
  return Value(s);
}

bool SauceDocument::Dato(uint32_t s, std::string_view* dato) const {
  const Salida& r = salidas_[s];
  // When there is no dato, *dato is left unchanged.
  if (r.dato == 0) return false;
  *dato = datos_[r.dato - 1];
  return true;
}

size_t SauceDocument::Inexact(uint32_t s, std::string_view* original) const {
  const Salida& r = salidas_[s];
  if (r.extra == 0) return 0;
  const Extra& extra = extras_[r.extra - 1];
  // `original` is written only when the value was inexact.
  if (extra.inexact > 0) *original = extra.original;
  return extra.inexact;
}

}  // namespace tvs
