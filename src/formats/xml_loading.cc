// Loading: the document read a chunk at a time from a file or memory, and
// the loading filter, which decides event by event between the parser and
// the tree builder what a lighter load (XmlLoadOptions) leaves out.
#include <libxml/SAX2.h>
#include <libxml/hash.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "os_file.h"
#include "xml_internal.h"

namespace tvs::xml_internal {

struct LoadFilterEvents {
  static LoadFilter& Of(void* context) {
    return *static_cast<LoadFilter*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  }

  // Runs one event; an exception stops the parser and waits in the filter
  // until the parser has returned (none may unwind through libxml2).
  template <typename Event>
  static void Guarded(void* context, Event&& event) {
    LoadFilter& f = Of(context);
    if (f.failure_.Failed()) return;
    try {
      event(f);
    } catch (...) {
      f.failure_.Keep();
      xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
  }

  static bool IsNamed(const std::string& name, const xmlChar* local_name) {
    return !name.empty() && name == reinterpret_cast<const char*>(local_name);
  }

  static bool AllBlanks(const xmlChar* text, int length) {
    for (int i = 0; i < length; ++i)
      if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
    return true;
  }

  // Markup follows: blank text held back stood between markup and is dropped.
  static void EndOfText(LoadFilter& f) {
    f.blanks_.clear();
    f.in_text_ = false;
  }

  static void StartElement(void* context, const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri,
                           int namespace_count, const xmlChar** namespaces, int attribute_count,
                           int defaulted_count, const xmlChar** attributes) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) {
        ++f.skip_depth_;
        return;
      }
      EndOfText(f);
      if (f.depth_ == 1 && !f.skipped_ && prefix == nullptr && uri == nullptr &&
          IsNamed(f.skip_name_, local_name)) {
        f.skipped_ = true;
        f.skip_depth_ = 1;
        return;
      }
      ++f.depth_;
      if (IsNamed(f.text_element_, local_name)) ++f.text_depth_;
      f.tree_.startElementNs(context, local_name, prefix, uri, namespace_count, namespaces, attribute_count,
                             defaulted_count, attributes);
    });
  }

  static void EndElement(void* context, const xmlChar* local_name, const xmlChar* prefix, const xmlChar* uri) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) {
        --f.skip_depth_;
        return;
      }
      EndOfText(f);
      --f.depth_;
      if (f.text_depth_ > 0 && IsNamed(f.text_element_, local_name)) --f.text_depth_;
      f.tree_.endElementNs(context, local_name, prefix, uri);
    });
  }

  static void Characters(void* context, const xmlChar* text, int length) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) return;
      if (f.drop_blanks_ && f.text_depth_ == 0 && !f.in_text_) {
        if (AllBlanks(text, length)) {
          f.blanks_.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
          return;
        }
        f.in_text_ = true;
        if (!f.blanks_.empty()) {
          f.tree_.characters(context, reinterpret_cast<const xmlChar*>(f.blanks_.data()),
                             static_cast<int>(f.blanks_.size()));
          f.blanks_.clear();
        }
      }
      f.tree_.characters(context, text, length);
    });
  }

  static void CData(void* context, const xmlChar* text, int length) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) return;
      EndOfText(f);
      if (f.tree_.cdataBlock != nullptr) f.tree_.cdataBlock(context, text, length);
    });
  }

  static void Comment(void* context, const xmlChar* text) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) return;
      EndOfText(f);
      if (f.tree_.comment != nullptr) f.tree_.comment(context, text);
    });
  }

  static void ProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) return;
      EndOfText(f);
      if (f.tree_.processingInstruction != nullptr) f.tree_.processingInstruction(context, target, data);
    });
  }

  static void Reference(void* context, const xmlChar* name) {
    Guarded(context, [&](LoadFilter& f) {
      if (f.skip_depth_ > 0) return;
      EndOfText(f);
      if (f.tree_.reference != nullptr) f.tree_.reference(context, name);
    });
  }
};

namespace {

bool HashHoldsEntries(void* table) {
  return table != nullptr && xmlHashSize(static_cast<xmlHashTablePtr>(table)) > 0;
}

bool DeclaresEntities(xmlDocPtr doc) {
  const xmlDtdPtr subset = doc->intSubset;
  return subset != nullptr && (HashHoldsEntries(subset->entities) || HashHoldsEntries(subset->pentities));
}

// The line of the first entity declaration, for the message; 0 when the text
// is not found (a document in UTF-16, for one).
int LineOfFirstEntityDeclaration(std::string_view bytes) {
  const size_t at = bytes.find("<!ENTITY");
  if (at == std::string_view::npos) return 0;
  int line = 1;
  for (size_t i = 0; i < at; ++i)
    if (bytes[i] == '\n') ++line;
  return line;
}

// The XML declaration exactly as the file wrote it, when the file is in an
// encoding that writes it in ASCII bytes; "" otherwise (no declaration, or a
// 16-bit encoding). A UTF-8 byte order mark in front is skipped.
std::string VerbatimDeclaration(std::string_view bytes) {
  if (bytes.substr(0, 3) == kUtf8ByteOrderMark) bytes.remove_prefix(3);
  if (bytes.size() < 6 || bytes.substr(0, 5) != "<?xml") return "";
  const char next = bytes[5];
  if (next != ' ' && next != '\t' && next != '\r' && next != '\n') return "";
  const size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return "";
  const std::string_view declaration = bytes.substr(0, end + 2);
  for (char c : declaration)
    if (static_cast<unsigned char>(c) >= 0x80) return "";
  return std::string(declaration);
}

// --- Inputs --------------------------------------------------------------------

// The parser reads the document a chunk at a time, so that neither a copy of
// a whole file nor libxml2's own copy of the bytes is ever held. The first
// bytes are kept, as far as the XML declaration, which a save writes back as
// it stood.
class XmlInput {
 public:
  virtual ~XmlInput() = default;
  // Up to `length` bytes into `buffer`; 0 at the end, -1 on a read error.
  virtual int Read(char* buffer, int length) = 0;
  // The whole size; the parser refuses what an int cannot count.
  virtual size_t Size() const = 0;
  // All the bytes, for the line of a refused entity declaration; "" when
  // they cannot be had again.
  virtual std::string AllBytes() const = 0;

  // libxml2's read callback; what it throws stops the parse and waits in
  // failure() until the parser has returned.
  static int ReadCallback(void* context, char* buffer, int length) {
    auto* input = static_cast<XmlInput*>(context);
    if (input->failure_.Failed()) return -1;
    try {
      const int n = input->Read(buffer, length);
      if (n > 0 && !input->head_done_) {
        input->head_.append(buffer, static_cast<size_t>(n));
        input->head_done_ = input->head_.find("?>") != std::string::npos || input->head_.size() >= kHeadLimit;
      }
      return n;
    } catch (...) {
      input->failure_.Keep();
      return -1;
    }
  }
  // The input is closed by its owner, not by libxml2.
  static int CloseCallback(void*) { return 0; }
  // The bytes read first, far enough to hold the XML declaration.
  const std::string& Head() const { return head_; }
  const CallbackFailure& failure() const { return failure_; }

 private:
  static constexpr size_t kHeadLimit = 1 << 16;
  std::string head_;
  bool head_done_ = false;
  CallbackFailure failure_;
};

class MemoryInput : public XmlInput {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  int Read(char* buffer, int length) override {
    const size_t n = std::min(static_cast<size_t>(length), bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }
  size_t Size() const override { return bytes_.size(); }
  std::string AllBytes() const override { return std::string(bytes_); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// An open file, closed at destruction. error() is the system's code of a
// failed read.
class FileInput : public XmlInput {
 public:
  explicit FileInput(const std::string& path) : path_(path) {
    if (!file_.Open(path, OsFile::Mode::kRead))
      throw Error(OsErrorKind(file_.error()), "No se puede leer el archivo " + path + ": " + OsErrorText(file_.error()),
                  path);
    size_ = static_cast<size_t>(file_.Size());
  }

  // The parser asks for a few kilobytes at a time; the file is read in
  // larger blocks, kept here, so that a large document costs a few hundred
  // calls to the system rather than thousands (each one dear under Wine).
  int Read(char* buffer, int length) override {
    if (at_ == end_) {
      if (block_.empty()) block_.resize(kBlock);
      const long n = file_.Read(block_.data(), block_.size());
      if (n < 0) {
        error_ = file_.error();
        return -1;
      }
      at_ = 0;
      end_ = static_cast<size_t>(n);
      if (n == 0) return 0;
    }
    const size_t n = std::min(static_cast<size_t>(length), end_ - at_);
    std::memcpy(buffer, block_.data() + at_, n);
    at_ += n;
    return static_cast<int>(n);
  }
  size_t Size() const override { return size_; }
  std::string AllBytes() const override {
    try {
      return ReadFile(path_);
    } catch (const Error&) {
      return "";
    }
  }
  int error() const { return error_; }

 private:
  static constexpr size_t kBlock = 256 * 1024;
  std::string path_;
  OsFile file_;
  size_t size_ = 0;
  int error_ = 0;
  std::vector<char> block_;
  size_t at_ = 0;
  size_t end_ = 0;
};

// Parses `input` into `state`, which was reset.
void Parse(Access::DocumentState& state, XmlInput& input, const std::string& name, const XmlLoadOptions& options) {
  state.source_name = name;
  state.read_only = options.read_only;
  if (input.Size() > static_cast<size_t>(INT_MAX)) {
    state.parse_error = "el documento es demasiado grande";
    return;
  }
  CapturedErrors errors;
  xmlDocPtr doc = nullptr;
  LoadFilter filter(options);
  {
    ErrorCapture capture(&errors);
    xmlParserCtxtPtr context =
        xmlCreateIOParserCtxt(filter.Needed() ? filter.Handlers() : nullptr, nullptr, &XmlInput::ReadCallback,
                              &XmlInput::CloseCallback, &input, XML_CHAR_ENCODING_NONE);
    if (context == nullptr) {
      state.parse_error = "no queda memoria para leer el documento";
      return;
    }
    if (filter.Needed()) filter.Attach(context);
    // No network, no DTD loaded, no entity substituted; the external entity
    // loader refuses every other file anyway.
    int parse_options = XML_PARSE_NONET | XML_PARSE_BIG_LINES;
    if (options.read_only) parse_options |= XML_PARSE_COMPACT;
    xmlCtxtUseOptions(context, parse_options);
    if (context->input != nullptr && context->input->filename == nullptr)
      context->input->filename = reinterpret_cast<char*>(xmlStrdup(Chars(name)));
    xmlParseDocument(context);
    doc = context->myDoc;
    context->myDoc = nullptr;
    if (doc != nullptr && !context->wellFormed) {
      xmlFreeDoc(doc);
      doc = nullptr;
    }
    xmlFreeParserCtxt(context);
  }
  if (input.failure().Failed() || filter.failure().Failed() || errors.failure.Failed()) {
    if (doc != nullptr) xmlFreeDoc(doc);
    input.failure().Rethrow();
    filter.failure().Rethrow();
    errors.failure.Rethrow();
  }
  if (doc == nullptr) {
    if (errors.Any()) {
      const ParserMessage& first = errors.First();
      state.parse_error = first.reason;
      state.parse_error_line = first.line;
      state.parse_error_column = first.column;
    } else {
      state.parse_error = "el documento no está bien formado";
    }
    return;
  }
  if (DeclaresEntities(doc)) {
    xmlFreeDoc(doc);
    state.parse_error = "el documento declara entidades, que no se admiten";
    state.parse_error_line = LineOfFirstEntityDeclaration(input.AllBytes());
    return;
  }
  // Numbers the elements in document order, so that sorting a selection
  // compares two numbers instead of walking the tree.
  xmlXPathOrderDocElems(doc);
  doc->_private = &state;
  state.doc = doc;
  state.well_formed = true;
  state.declaration = VerbatimDeclaration(input.Head());
  state.byte_order_mark = std::string_view(input.Head()).substr(0, 3) == kUtf8ByteOrderMark;
  if (filter.Skipped()) state.skipped_root_child = options.skip_root_child;
}

// Parses `input` in one pass with `handlers`, the parser's context made as
// Parse() makes it, with the same options; nothing is kept but what the
// handlers keep, and libxml2's document (its prolog and DTD only) is freed.
StreamedParse Stream(XmlInput& input, const std::string& name, xmlSAXHandler& handlers, void* user,
                     const StreamHandlerState& handlers_state) {
  StreamedParse result;
  if (input.Size() > static_cast<size_t>(INT_MAX)) {
    result.parse_error = "el documento es demasiado grande";
    return result;
  }
  CapturedErrors errors;
  xmlDocPtr doc = nullptr;
  bool well_formed = false;
  {
    ErrorCapture capture(&errors);
    xmlParserCtxtPtr context = xmlCreateIOParserCtxt(&handlers, nullptr, &XmlInput::ReadCallback,
                                                     &XmlInput::CloseCallback, &input, XML_CHAR_ENCODING_NONE);
    if (context == nullptr) {
      result.parse_error = "no queda memoria para leer el documento";
      return result;
    }
    context->_private = user;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_BIG_LINES);
    if (context->input != nullptr && context->input->filename == nullptr)
      context->input->filename = reinterpret_cast<char*>(xmlStrdup(Chars(name)));
    xmlParseDocument(context);
    doc = context->myDoc;
    context->myDoc = nullptr;
    well_formed = doc != nullptr && context->wellFormed;
    xmlFreeParserCtxt(context);
  }
  const bool declares_entities = well_formed && DeclaresEntities(doc);
  if (doc != nullptr) xmlFreeDoc(doc);
  input.failure().Rethrow();
  handlers_state.failure.Rethrow();
  errors.failure.Rethrow();
  if (handlers_state.refused) {
    // Where the tree builder would have raised it: the first fatal error,
    // the parser stopped there.
    result.parse_error = handlers_state.refusal.reason;
    result.parse_error_line = handlers_state.refusal.line;
    result.parse_error_column = handlers_state.refusal.column;
    return result;
  }
  if (!well_formed) {
    if (errors.Any()) {
      const ParserMessage& first = errors.First();
      result.parse_error = first.reason;
      result.parse_error_line = first.line;
      result.parse_error_column = first.column;
    } else {
      result.parse_error = "el documento no está bien formado";
    }
    return result;
  }
  if (declares_entities) {
    result.parse_error = "el documento declara entidades, que no se admiten";
    result.parse_error_line = LineOfFirstEntityDeclaration(input.AllBytes());
    return result;
  }
  result.well_formed = true;
  return result;
}

}  // namespace

void LoadFile(Access::DocumentState& state, const std::string& path, const XmlLoadOptions& options) {
  FileInput input(path);  // throws naming the path and the reason
  state.Reset();
  Parse(state, input, path, options);
  // A file that opened but could not be read to its end is not a document
  // that does not parse.
  if (input.error() != 0) {
    state.Reset();
    throw Error(OsErrorKind(input.error()), "No se puede leer el archivo " + path + ": " + OsErrorText(input.error()),
                path);
  }
}

void LoadBytes(Access::DocumentState& state, std::string_view bytes, const std::string& name,
               const XmlLoadOptions& options) {
  state.Reset();
  MemoryInput input(bytes);
  Parse(state, input, name, options);
}

StreamedParse StreamFile(const std::string& path, xmlSAXHandler& handlers, void* user,
                         const StreamHandlerState& handlers_state) {
  FileInput input(path);  // throws naming the path and the reason
  StreamedParse result = Stream(input, path, handlers, user, handlers_state);
  if (input.error() != 0)
    throw Error(OsErrorKind(input.error()), "No se puede leer el archivo " + path + ": " + OsErrorText(input.error()),
                path);
  return result;
}

StreamedParse StreamBytes(std::string_view bytes, const std::string& name, xmlSAXHandler& handlers, void* user,
                          const StreamHandlerState& handlers_state) {
  MemoryInput input(bytes);
  return Stream(input, name, handlers, user, handlers_state);
}

LoadFilter::LoadFilter(const XmlLoadOptions& options)
    : needed_(options.read_only || !options.skip_root_child.empty()),
      drop_blanks_(options.read_only),
      text_element_(options.text_element),
      skip_name_(options.skip_root_child) {
  // The tree builder's handlers with the filter in front of those that build
  // content. Characters and ignorable whitespace share one handler, so the
  // parser never guesses which blanks are ignorable.
  xmlSAXVersion(&tree_, 2);
  handlers_ = tree_;
  handlers_.startElementNs = &LoadFilterEvents::StartElement;
  handlers_.endElementNs = &LoadFilterEvents::EndElement;
  handlers_.characters = &LoadFilterEvents::Characters;
  handlers_.ignorableWhitespace = &LoadFilterEvents::Characters;
  handlers_.cdataBlock = &LoadFilterEvents::CData;
  handlers_.comment = &LoadFilterEvents::Comment;
  handlers_.processingInstruction = &LoadFilterEvents::ProcessingInstruction;
  handlers_.reference = &LoadFilterEvents::Reference;
}

void LoadFilter::Attach(xmlParserCtxtPtr context) { context->_private = this; }

}  // namespace tvs::xml_internal
