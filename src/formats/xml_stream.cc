// Reading in one pass: libxml2's SAX2 events, those of the content handed to
// an XmlStreamHandler, those of the prolog and the DTD to libxml2's own
// handlers (so that declared entities are seen and refused as by a load).
#include "formats/xml_stream.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <cstring>

#include "xml_internal.h"

namespace tvs {

using xml_internal::CallbackFailure;

namespace {

const char* Chars(const unsigned char* s) { return reinterpret_cast<const char*>(s); }

void AppendUtf8(std::string* out, unsigned long cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// An attribute value as the parser hands it over with entities left
// unsubstituted: an ampersand written as "&#38;" and references to declared
// entities as "&name;", to be made into nodes by the tree builder. The value
// the attribute's nodes give: the characters, and nothing for an entity (a
// document that declares one is refused anyway).
void DecodeAttributeValue(std::string_view raw, std::string* value) {
  value->clear();
  size_t i = 0;
  while (i < raw.size()) {
    const size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      value->append(raw.substr(i));
      break;
    }
    value->append(raw.substr(i, amp - i));
    const size_t semicolon = raw.find(';', amp);
    if (semicolon == std::string_view::npos) {  // not from the parser; kept as it stands
      value->append(raw.substr(amp));
      break;
    }
    const std::string_view ref = raw.substr(amp + 1, semicolon - amp - 1);
    if (!ref.empty() && ref[0] == '#') {
      unsigned long cp = 0;
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      for (size_t k = hex ? 2 : 1; k < ref.size(); ++k) {
        const char c = ref[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : 0;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        if (cp > 0x10FFFF) break;
      }
      AppendUtf8(value, cp);
    }
    i = semicolon + 1;
  }
}

}  // namespace

std::string_view XmlStartTag::LocalName() const { return Chars(local_name_); }

bool XmlStartTag::InNamespace() const { return uri_ != nullptr; }

std::string XmlStartTag::Name() const {
  std::string name;
  if (prefix_ != nullptr) name = std::string(Chars(prefix_)) + ":";
  return name + Chars(local_name_);
}

bool XmlStartTag::Attribute(std::string_view name, std::string* value) const {
  for (int i = 0; i < attribute_count_; ++i) {
    const unsigned char* const* a = attributes_ + 5 * i;  // local name, prefix, URI, value, end
    if (a[1] != nullptr || a[2] != nullptr || name != Chars(a[0])) continue;
    const std::string_view raw(Chars(a[3]), static_cast<size_t>(a[4] - a[3]));
    // A value that held a reference was copied by the parser (and ends in
    // NUL there); one that did not is the document's text as it stands.
    if (*a[4] == 0 && raw.find('&') != std::string_view::npos)
      DecodeAttributeValue(raw, value);
    else
      value->assign(raw);
    return true;
  }
  return false;
}

std::string XmlStreamResult::NotWellFormedMessage(const std::string& path) const {
  return xml_internal::NotWellFormedMessage(path, parse_error, parse_error_line, parse_error_column);
}

// The parser's callbacks. A handler that throws stops the parser; what it
// threw waits in `state.failure` until the parser has returned.
//
// They also follow the text nodes the tree builder of a load would make, to
// refuse, as it does, a text node longer than libxml2 admits: a run of text
// between two pieces of markup (an element's start or end, a comment, a
// processing instruction, an entity reference, a CDATA section) is one node,
// and so are adjacent CDATA sections. A read-only load leaves out a run of
// blanks outside the text elements (the loading filter), which then counts
// for nothing.
struct XmlStreamEvents {
  XmlStreamHandler* handler = nullptr;
  void* document = nullptr;  // the parser's context of the document
  xml_internal::StreamHandlerState state;
  // An entity was declared: the document will be refused, and the parser
  // may hand over the events of the entity's text out of place.
  bool entities = false;

  bool drop_blanks = false;
  std::string text_element;
  int text_depth = 0;         // text elements open
  bool in_text = false;       // the run holds more than blanks
  size_t held_blanks = 0;     // blanks of the run so far, while it holds only blanks
  enum class Run { kNone, kText, kCData } run = Run::kNone;
  size_t run_length = 0;      // bytes of the node the run makes

  static XmlStreamEvents& Of(void* context) {
    return *static_cast<XmlStreamEvents*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  }

  // The document's own events: neither after a failure or a refusal, nor
  // those of the text of an entity, which the parser reads with a context
  // of its own (and a load into a tree of its own).
  static bool Live(void* context) {
    const XmlStreamEvents& e = Of(context);
    return context == e.document && !e.state.failure.Failed() && !e.state.refused;
  }
  // The handler is told nothing more once an entity is declared: the
  // document will be refused (unless a text is refused first, as by a load).
  bool Tells() const { return !entities; }

  static void StartDocument(void* context) {
    xmlSAX2StartDocument(context);
    Of(context).document = context;
  }

  template <typename Event>
  static void Guarded(void* context, Event&& event) {
    XmlStreamEvents& e = Of(context);
    try {
      event(e);
    } catch (...) {
      e.state.failure.Keep();
      xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
  }

  void EndOfRun() {
    run = Run::kNone;
    run_length = 0;
    in_text = false;
    held_blanks = 0;
  }

  static bool AllBlanks(const xmlChar* text, int length) {
    for (int i = 0; i < length; ++i)
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
    return true;
  }

  // `length` more bytes of a node of kind `kind`, as the tree builder adds
  // them: to the node before when it is of the same kind (refused past the
  // limit), to a new node otherwise.
  void Add(void* context, Run kind, size_t length) {
    if (run != kind) {
      run = kind;
      run_length = length;
      return;
    }
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (run_length + length > XML_MAX_TEXT_LENGTH && (parser->options & XML_PARSE_HUGE) == 0) {
      // The tree builder's own error, where the parser stands.
      xmlError error{};
      error.domain = XML_FROM_PARSER;
      error.code = XML_ERR_NO_MEMORY;
      error.level = XML_ERR_FATAL;
      error.message = const_cast<char*>("xmlSAX2Characters: huge text node");
      if (parser->input != nullptr) {
        error.line = parser->input->line;
        error.int2 = parser->input->col;
      }
      state.refusal = xml_internal::DescribeParserError(error);
      state.refused = true;
      xmlStopParser(parser);
      return;
    }
    run_length += length;
  }

  static void StartElement(void* context, const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri,
                           int, const xmlChar**, int attribute_count, int defaulted_count,
                           const xmlChar** attributes) {
    if (!Live(context)) return;
    Guarded(context, [&](XmlStreamEvents& e) {
      e.EndOfRun();
      if (!e.text_element.empty() && e.text_element == Chars(local_name)) ++e.text_depth;
      XmlStartTag tag;
      tag.local_name_ = local_name;
      tag.prefix_ = prefix;
      tag.uri_ = uri;
      // The tree builder leaves out the defaults a DTD declares (they come
      // last), unless asked to complete attributes, which a load never is.
      tag.attribute_count_ = attribute_count - defaulted_count;
      tag.attributes_ = attributes;
      if (e.Tells()) e.handler->StartElement(tag);
    });
  }

  static void EndElement(void* context, const xmlChar* local_name, const xmlChar*, const xmlChar*) {
    if (!Live(context)) return;
    Guarded(context, [&](XmlStreamEvents& e) {
      e.EndOfRun();
      if (e.text_depth > 0 && e.text_element == Chars(local_name)) --e.text_depth;
      if (e.Tells()) e.handler->EndElement();
    });
  }

  static void Characters(void* context, const xmlChar* text, int length) {
    if (!Live(context)) return;
    Guarded(context, [&](XmlStreamEvents& e) {
      if (e.drop_blanks && e.text_depth == 0 && !e.in_text) {
        if (AllBlanks(text, length)) {
          e.held_blanks += static_cast<size_t>(length);
          return;
        }
        e.in_text = true;
        if (e.held_blanks > 0) e.Add(context, Run::kText, e.held_blanks);
        e.held_blanks = 0;
      }
      e.Add(context, Run::kText, static_cast<size_t>(length));
      if (e.state.refused || !e.Tells()) return;
      e.handler->Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    });
  }

  static void CData(void* context, const xmlChar* text, int length) {
    if (!Live(context)) return;
    Guarded(context, [&](XmlStreamEvents& e) {
      // Text held back ends; a CDATA section goes on the node of the one
      // just before it.
      e.in_text = false;
      e.held_blanks = 0;
      e.Add(context, Run::kCData, static_cast<size_t>(length));
      if (e.state.refused || !e.Tells()) return;
      e.handler->Text(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    });
  }

  // Markup that is a node of its own: the run of text before it ends.
  static void Comment(void* context, const xmlChar*) {
    if (Live(context)) Of(context).EndOfRun();
  }
  static void ProcessingInstruction(void* context, const xmlChar*, const xmlChar*) {
    if (Live(context)) Of(context).EndOfRun();
  }
  static void Reference(void* context, const xmlChar*) {
    if (Live(context)) Of(context).EndOfRun();
  }

  static void EntityDecl(void* context, const xmlChar* name, int type, const xmlChar* public_id,
                         const xmlChar* system_id, xmlChar* content) {
    xmlSAX2EntityDecl(context, name, type, public_id, system_id, content);
    Of(context).entities = true;
  }
};

namespace {

xmlSAXHandler Handlers() {
  xmlSAXHandler h{};
  xmlSAXVersion(&h, 2);
  h.startDocument = &XmlStreamEvents::StartDocument;
  h.startElementNs = &XmlStreamEvents::StartElement;
  h.endElementNs = &XmlStreamEvents::EndElement;
  h.characters = &XmlStreamEvents::Characters;
  h.ignorableWhitespace = &XmlStreamEvents::Characters;
  h.cdataBlock = &XmlStreamEvents::CData;
  h.reference = &XmlStreamEvents::Reference;
  h.entityDecl = &XmlStreamEvents::EntityDecl;
  h.comment = &XmlStreamEvents::Comment;
  h.processingInstruction = &XmlStreamEvents::ProcessingInstruction;
  return h;
}

XmlStreamResult Result(const xml_internal::StreamedParse& parse) {
  XmlStreamResult r;
  r.well_formed = parse.well_formed;
  r.parse_error = parse.parse_error;
  r.parse_error_line = parse.parse_error_line;
  r.parse_error_column = parse.parse_error_column;
  return r;
}

void Prepare(XmlStreamEvents& events, XmlStreamHandler& handler, const XmlLoadOptions& options) {
  xml_internal::InitLibxml();
  events.handler = &handler;
  events.drop_blanks = options.read_only;
  events.text_element = options.text_element;
}

}  // namespace

XmlStreamResult StreamXmlFile(const std::string& path, XmlStreamHandler& handler, const XmlLoadOptions& options) {
  xmlSAXHandler handlers = Handlers();
  XmlStreamEvents events;
  Prepare(events, handler, options);
  return Result(xml_internal::StreamFile(path, handlers, &events, events.state));
}

XmlStreamResult StreamXmlBytes(std::string_view bytes, const std::string& name, XmlStreamHandler& handler,
                               const XmlLoadOptions& options) {
  xmlSAXHandler handlers = Handlers();
  XmlStreamEvents events;
  Prepare(events, handler, options);
  return Result(xml_internal::StreamBytes(bytes, name, handlers, &events, events.state));
}

}  // namespace tvs
