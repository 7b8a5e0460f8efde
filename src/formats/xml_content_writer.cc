// The streaming content writer: a document written with a fragment spliced
// in as text after an element's children, the fragment never becoming nodes
// (unless the document's encoding leaves no other way). Also the pieces it
// shares with AppendMarkup: fragments parsed and linked in by hand.
#include <libxml/encoding.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/error.h"
#include "xml_internal.h"

namespace tvs {
namespace xml_internal {

xmlNodePtr ParseFragment(xmlDocPtr doc, std::string_view utf8_markup) {
  if (utf8_markup.empty()) return nullptr;
  const std::string text(utf8_markup);
  if (text.size() > INT_MAX || text.find('\0') != std::string::npos)
    throw Error(ErrorKind::kBadInput, "El fragmento XML que se quiere añadir no es texto válido");
  CapturedErrors errors;
  xmlNodePtr list = nullptr;
  int result = 0;
  {
    ErrorCapture capture(&errors);
    result = xmlParseBalancedChunkMemory(doc, nullptr, nullptr, 0, Chars(text), &list);
  }
  if (result != 0 || errors.failure.Failed()) {
    if (list != nullptr) xmlFreeNodeList(list);
    errors.failure.Rethrow();
    throw Error(ErrorKind::kBadInput, "El fragmento XML que se quiere añadir no está bien formado" +
                (errors.Any() ? ": " + errors.Message() : std::string()));
  }
  return list;
}

LinkedChildren::LinkedChildren(xmlNodePtr parent, xmlNodePtr first)
    : parent_(parent), before_(parent->last), first_(first) {
  if (first_ == nullptr) return;
  xmlNodePtr last = first_;
  for (xmlNodePtr n = first_; n != nullptr; n = n->next) {
    n->parent = parent_;
    last = n;
  }
  first_->prev = before_;
  if (before_ != nullptr) before_->next = first_;
  else parent_->children = first_;
  parent_->last = last;
}

LinkedChildren::~LinkedChildren() {
  if (first_ == nullptr || kept_) return;
  parent_->last = before_;
  if (before_ != nullptr) before_->next = nullptr;
  else parent_->children = nullptr;
  first_->prev = nullptr;
  for (xmlNodePtr n = first_; n != nullptr; n = n->next) n->parent = nullptr;
  xmlFreeNodeList(first_);
}

int SinkOutput::Write(void* context, const char* buffer, int length) {
  auto* target = static_cast<SinkOutput*>(context);
  if (target->failure.Failed()) return -1;
  try {
    (*target->sink)(std::string_view(buffer, static_cast<size_t>(length)));
    return length;
  } catch (...) {
    target->failure.Keep();
    return -1;
  }
}

}  // namespace xml_internal

namespace {

using xml_internal::Access;
using xml_internal::CapturedErrors;
using xml_internal::ErrorCapture;
using xml_internal::LinkedChildren;
using xml_internal::SinkOutput;

// Appends valid UTF-8 to `out` as ISO-8859-1 (`limit` 0xFF) or ASCII
// (`limit` 0x7F), a character above `limit` as a decimal character
// reference: the bytes libxml2's own encoder gives, without its cost per
// byte (an import document is mostly ASCII markup).
void AppendSingleByte(std::string& out, std::string_view piece, unsigned limit, const std::string& failed) {
  size_t i = 0;
  while (i < piece.size()) {
    size_t ascii_end = i;
    // Eight bytes at a time while none has its high bit set.
    for (uint64_t word; ascii_end + sizeof word <= piece.size(); ascii_end += sizeof word) {
      std::memcpy(&word, piece.data() + ascii_end, sizeof word);
      if (word & 0x8080808080808080ULL) break;
    }
    while (ascii_end < piece.size() && static_cast<unsigned char>(piece[ascii_end]) < 0x80) ++ascii_end;
    out.append(piece.data() + i, ascii_end - i);
    i = ascii_end;
    if (i == piece.size()) break;
    const auto b = static_cast<unsigned char>(piece[i]);
    const int length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > piece.size())
      throw Error(ErrorKind::kBadInput,
                  failed + ": el texto no es UTF-8 válido");
    unsigned cp = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(piece[i + k]);
      if ((c & 0xC0) != 0x80) throw Error(ErrorKind::kBadInput, failed + ": el texto no es UTF-8 válido");
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp <= limit) out += static_cast<char>(cp);
    else out += "&#" + std::to_string(cp) + ";";
    i += length;
  }
}

}  // namespace

struct XmlContentWriter::State {
  enum class Way {
    kUtf8,        // the pieces as they are
    kSingleByte,  // ISO-8859-1 or ASCII, converted here
    kLibxml,      // through libxml2's encoder for the encoding
    kTree,        // gathered, parsed into the tree at Finish()
  };

  const Access::DocumentState* doc = nullptr;
  xmlNodePtr parent = nullptr;
  XmlSink sink;
  Way way = Way::kUtf8;
  unsigned limit = 0x7F;        // kSingleByte
  std::string failed;           // the start of an encoding error's message
  std::string converted;        // kSingleByte: bytes not yet handed on
  xmlOutputBufferPtr out = nullptr;  // kLibxml
  SinkOutput target{nullptr, {}};
  std::string gathered;         // kTree
  std::string rest;             // what follows the content
  bool finished = false;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (out == nullptr) return;
    // Unfinished (or failed while starting): nothing more reaches the sink,
    // whose owner may be going too.
    static const XmlSink kNowhere = [](std::string_view) {};
    target.sink = &kNowhere;
    CapturedErrors errors;
    ErrorCapture capture(&errors);
    xmlOutputBufferClose(out);
  }

  void HandOnConverted() {
    if (!converted.empty()) sink(converted);
    converted.clear();
  }

  // Throws what the sink or libxml2 reported while libxml2 wrote.
  void CheckWritten(bool written, const CapturedErrors& errors) const {
    target.failure.Rethrow();
    errors.failure.Rethrow();
    if (!written || errors.Any()) {
      throw Error(ErrorKind::kInputOutput, failed + (errors.Any() ? ": " + errors.Message() : std::string()),
                  doc->source_name);
    }
  }
};

XmlContentWriter::XmlContentWriter(const XmlDocument& document, XmlNode element, XmlSink sink)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  const Access::DocumentState& doc = Access::Of(document);
  doc.CheckSavable();
  xmlDocPtr xdoc = doc.doc;
  xmlNodePtr parent = Access::Node(element);
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE || parent->doc != xdoc) {
    throw Error(ErrorKind::kBadInput, "El documento «" + doc.source_name +
                "» no se puede guardar con contenido para un elemento que no es suyo");
  }
  st.doc = &doc;
  st.parent = parent;
  st.sink = std::move(sink);
  const char* encoding = xdoc->encoding != nullptr ? reinterpret_cast<const char*>(xdoc->encoding) : "UTF-8";
  st.failed = "No se pudo escribir el documento «" + doc.source_name + "» en la codificación «" + encoding + "»";
  if (!xml_internal::AsciiCompatible(encoding)) {
    // No marker can be found in the written bytes: the content becomes
    // nodes for the time of the save, at Finish().
    st.way = State::Way::kTree;
    return;
  }
  switch (xmlParseCharEncoding(encoding)) {
    case XML_CHAR_ENCODING_UTF8: st.way = State::Way::kUtf8; break;
    case XML_CHAR_ENCODING_8859_1: st.way = State::Way::kSingleByte, st.limit = 0xFF; break;  // what Sauce writes
    case XML_CHAR_ENCODING_ASCII: st.way = State::Way::kSingleByte, st.limit = 0x7F; break;
    default: {
      st.way = State::Way::kLibxml;
      CapturedErrors errors;
      {
        ErrorCapture capture(&errors);
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
        if (handler != nullptr) {
          st.target.sink = &st.sink;
          st.out = xmlOutputBufferCreateIO(&SinkOutput::Write, &SinkOutput::Close, &st.target, handler);
          if (st.out == nullptr) xmlCharEncCloseFunc(handler);
        }
      }
      errors.failure.Rethrow();
      if (st.target.sink == nullptr) {
        throw Error(ErrorKind::kBadInput,
                    "No se puede guardar el documento «" + doc.source_name + "» en la codificación «" + encoding +
                        "», que no se conoce");
      }
      if (st.out == nullptr) throw Error(ErrorKind::kInputOutput, st.failed + ": no queda memoria");
    }
  }

  // The document is written with a processing instruction standing where
  // the content goes; its name is made unique in the written bytes (a
  // comment of the document could hold the same text).
  std::string text;
  std::string marker;
  size_t at = std::string::npos;
  for (unsigned n = 0; at == std::string::npos; ++n) {
    const std::string target = "tvs-content-" + std::to_string(n);
    marker = "<?" + target + "?>";
    xmlNodePtr pi = xmlNewDocPI(xdoc, xml_internal::Chars(target), nullptr);
    if (pi == nullptr)
      throw Error(ErrorKind::kInputOutput,
                  "No queda memoria para guardar el documento «" + doc.source_name + "»");
    {
      LinkedChildren placed(parent, pi);
      text = doc.Serialized();
    }
    const size_t found = text.find(marker);
    if (found != std::string::npos && text.find(marker, found + marker.size()) == std::string::npos) at = found;
  }
  st.rest = text.substr(at + marker.size());
  text.resize(at);
  st.sink(text);
}

XmlContentWriter::~XmlContentWriter() = default;

void XmlContentWriter::Write(std::string_view utf8_markup) {
  State& st = *state_;
  if (st.finished) throw Error(ErrorKind::kBadInput, st.failed + ": el contenido ya se había terminado");
  switch (st.way) {
    case State::Way::kUtf8:
      if (!utf8_markup.empty()) st.sink(utf8_markup);
      return;
    case State::Way::kSingleByte:
      AppendSingleByte(st.converted, utf8_markup, st.limit, st.failed);
      if (st.converted.size() >= (1 << 16)) st.HandOnConverted();
      return;
    case State::Way::kTree:
      st.gathered += utf8_markup;
      return;
    case State::Way::kLibxml: {
      CapturedErrors errors;
      bool written = true;
      {
        ErrorCapture capture(&errors);
        // Handed over in chunks that end between characters.
        constexpr size_t kChunk = 1 << 20;
        while (written && !utf8_markup.empty()) {
          size_t n = std::min(utf8_markup.size(), kChunk);
          while (n < utf8_markup.size() && n > 0 && (static_cast<unsigned char>(utf8_markup[n]) & 0xC0) == 0x80)
            --n;
          written = xmlOutputBufferWrite(st.out, static_cast<int>(n), utf8_markup.data()) >= 0;
          utf8_markup.remove_prefix(n);
        }
      }
      st.CheckWritten(written, errors);
      return;
    }
  }
}

void XmlContentWriter::Finish() {
  State& st = *state_;
  if (st.finished) throw Error(ErrorKind::kBadInput, st.failed + ": el contenido ya se había terminado");
  st.finished = true;
  switch (st.way) {
    case State::Way::kUtf8:
      break;
    case State::Way::kSingleByte:
      st.HandOnConverted();
      break;
    case State::Way::kTree: {
      std::string text;
      {
        LinkedChildren content(st.parent, xml_internal::ParseFragment(st.parent->doc, st.gathered));
        text = st.doc->Serialized();
      }
      st.sink(text);
      return;
    }
    case State::Way::kLibxml: {
      CapturedErrors errors;
      int closed = 0;
      {
        ErrorCapture capture(&errors);
        closed = xmlOutputBufferClose(st.out);  // flushes; frees the handler
        st.out = nullptr;
      }
      st.CheckWritten(closed >= 0, errors);
      break;
    }
  }
  st.sink(st.rest);
}

}  // namespace tvs
