// What the files of the XML layer share, and nothing outside the layer may
// include: the libxml2 types behind the public handles, the capture of
// libxml2's messages, the loading filter and the document's saved form.
//
//   xml_document.cc        handles, load, save, selection
//   xml_loading.cc         reading a file or memory; what a lighter load leaves out
//   xml_content_writer.cc  a document written with content that never becomes nodes
//   xml_messages.cc        libxml2's messages: captured, and said in Spanish
//
// libxml2 is a C library: no C++ exception may unwind through its frames.
// Every function of this layer that libxml2 calls back (input, output, error,
// the loading filter) catches what it throws and keeps it (CallbackFailure);
// the input, output and filter then make libxml2 stop, and the caller throws
// it again once libxml2 has returned.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "formats/xml_document.h"

namespace tvs {

// The state behind an XmlDocument. Its address is kept in the libxml2
// document (`_private`, the field libxml2 leaves to its users), so that a
// node leads back to it.
struct XmlDocument::Impl {
  xmlDocPtr doc = nullptr;
  bool well_formed = false;
  std::string parse_error;
  int parse_error_line = 0;
  int parse_error_column = 0;
  std::string source_name;
  // The loaded XML declaration as the file wrote it, written back on save;
  // "" when the file had none (or wrote it in a 16-bit encoding).
  std::string declaration;
  // The file began with a UTF-8 byte order mark, written back on save.
  bool byte_order_mark = false;
  bool read_only = false;
  std::string skipped_root_child;
  // Elements made by CreateElement() wait under this element, outside the
  // tree, until they are appended; it is freed, with whatever still waits
  // under it, before the document. Null until the first CreateElement().
  xmlNodePtr nursery = nullptr;

  // Frees the tree and forgets what was loaded.
  void Reset();
  // Throws Error when the document holds no tree or was loaded read only.
  void CheckSavable() const;
  // The document as Save() writes it.
  std::string Serialized() const;
};

namespace xml_internal {

// The one way between the public handles and libxml2's pointers.
class Access {
 public:
  using DocumentState = XmlDocument::Impl;
  static DocumentState& Of(XmlDocument& doc) { return doc.MutableState(); }
  static const DocumentState& Of(const XmlDocument& doc) { return doc.State(); }
  static xmlNodePtr Node(const XmlNode& node) { return static_cast<xmlNodePtr>(node.node_); }
  static XmlNode Wrap(xmlNodePtr node) { return XmlNode(node); }
  static XmlNodeList List(std::vector<XmlNode> nodes) { return XmlNodeList(std::move(nodes)); }
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

inline const xmlChar* Chars(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

inline std::string FromChars(const xmlChar* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// Makes libxml2 ready and refuses every external entity, for the whole
// process, on first call; later calls do nothing. Loads and ErrorCapture call
// it; every other use of libxml2 acts on a node or document a load made.
void InitLibxml();

// An exception thrown inside a callback, kept until libxml2 has returned.
class CallbackFailure {
 public:
  // Inside a callback's catch (...).
  void Keep() {
    if (!failure_) failure_ = std::current_exception();
  }
  bool Failed() const { return static_cast<bool>(failure_); }
  // After libxml2 has returned: throws what a callback threw, if anything.
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
};

// One message of libxml2, made fit to show to the user.
struct ParserMessage {
  std::string reason;  // Spanish for the parser's errors; "" for none
  int line = 0;        // 0 when unknown
  int column = 0;      // 0 when unknown
};

// What libxml2 reported while an ErrorCapture was open: the first fatal error
// (the one that made a document not well formed) and the first error of any
// kind.
struct CapturedErrors {
  bool have_fatal = false;
  ParserMessage fatal;
  bool have_error = false;
  ParserMessage error;
  CallbackFailure failure;  // the capture itself failed (out of memory)

  bool Any() const { return have_fatal || have_error; }
  const ParserMessage& First() const { return have_fatal ? fatal : error; }
  // The reason of First(), for messages that give no place.
  const std::string& Message() const { return First().reason; }
};

// While it lives, every message of libxml2 on this thread goes to `errors`
// instead of stderr. The previous handlers are put back at the end, so other
// users of the library in the process are not disturbed. libxml2 keeps these
// handlers per thread.
class ErrorCapture {
 public:
  explicit ErrorCapture(CapturedErrors* errors);
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
  xmlGenericErrorFunc generic_;
  void* generic_context_;
};

// libxml2's text made fit to show: whole UTF-8 characters only ('?' for the
// rest), without the line break and blanks around it.
std::string TrimMessage(const char* message);

// The parser's error said in Spanish, from its code and the names and
// numbers that came with it; libxml2's own text only for a code not known
// here, in parentheses. An error of another part of libxml2 (XPath, saving)
// keeps libxml2's text: the caller's sentence says what was asked.
ParserMessage DescribeParserError(const xmlError& error);

// True when the encoding writes ASCII characters as single ASCII bytes, so
// that a declaration kept as ASCII text fits in front of the body.
bool AsciiCompatible(const char* encoding);

// Loads the file at `path`, or `bytes` standing for the file `name`, into
// `state`, as XmlDocument::Load() and LoadFromMemory() say.
void LoadFile(Access::DocumentState& state, const std::string& path, const XmlLoadOptions& options);
void LoadBytes(Access::DocumentState& state, std::string_view bytes, const std::string& name,
               const XmlLoadOptions& options);

// What a parse in one pass (StreamFile, StreamBytes) found.
struct StreamedParse {
  bool well_formed = false;
  std::string parse_error;  // as XmlDocument::ParseError() gives it
  int parse_error_line = 0;
  int parse_error_column = 0;
};

// What the handlers of a parse in one pass report back: what they threw (they
// stop the parser), or a refusal of the document that the tree builder of a
// load would have made, said as the parser says its errors (they stop the
// parser there too).
struct StreamHandlerState {
  CallbackFailure failure;
  bool refused = false;
  ParserMessage refusal;
};

// Parses the file at `path`, or `bytes` standing for the file `name`, in one
// pass, the parser's events going to `handlers` instead of the tree builder:
// the same parser, options and refusals as LoadFile() and LoadBytes() (a
// document that declares entities is refused), so that a document is well
// formed here exactly when it loads. The handlers are called with the
// parser's context, whose `_private` is `user`; those of the prolog and the
// DTD should stay libxml2's own (xmlSAX2...), for the refusal of entities.
// What the handlers threw (`handlers_state`) is thrown again once libxml2 has
// returned; a refusal makes the document not well formed, for that reason.
// Throws Error as LoadFile() does when the file cannot be read.
StreamedParse StreamFile(const std::string& path, xmlSAXHandler& handlers, void* user,
                         const StreamHandlerState& handlers_state);
StreamedParse StreamBytes(std::string_view bytes, const std::string& name, xmlSAXHandler& handlers, void* user,
                          const StreamHandlerState& handlers_state);

// The message of a file that is not well formed: "El archivo «path» no es un
// documento XML válido (línea 3, columna 7: reason)".
std::string NotWellFormedMessage(const std::string& path, const std::string& reason, int line, int column);

// The nodes of a well-formed fragment in UTF-8, belonging to `doc` and not
// yet linked anywhere; null for an empty fragment. Throws Error, with the
// parser's reason, for a fragment that is not well formed.
xmlNodePtr ParseFragment(xmlDocPtr doc, std::string_view utf8_markup);

// A chain of sibling nodes linked after an element's children by hand:
// xmlAddChild would merge adjacent text nodes, after which the tree could
// not be put back as it was. At destruction the nodes are unlinked and freed
// again, unless Keep() was called.
class LinkedChildren {
 public:
  LinkedChildren(xmlNodePtr parent, xmlNodePtr first);
  ~LinkedChildren();
  LinkedChildren(const LinkedChildren&) = delete;
  LinkedChildren& operator=(const LinkedChildren&) = delete;
  void Keep() { kept_ = true; }

 private:
  xmlNodePtr parent_;
  xmlNodePtr before_;
  xmlNodePtr first_;
  bool kept_ = false;
};

// An output of libxml2 (xmlSaveToIO, xmlOutputBufferCreateIO) that hands
// the bytes to a sink. What the sink throws waits in `failure`, the write
// reports an error to libxml2, and the caller throws it again once libxml2
// has returned. `context` is the SinkOutput.
struct SinkOutput {
  const XmlSink* sink;
  CallbackFailure failure;
  static int Write(void* context, const char* buffer, int length);
  static int Close(void*) { return 0; }
};

// Stands between the parser and libxml2's tree builder (its SAX2 handlers)
// and keeps from the tree what the load options leave out. Every event of
// the parser passes through it in document order; what it drops never
// reaches the builder, so the tree is the one a document without those parts
// would give.
class LoadFilter {
 public:
  explicit LoadFilter(const XmlLoadOptions& options);
  LoadFilter(const LoadFilter&) = delete;
  LoadFilter& operator=(const LoadFilter&) = delete;

  // False when the options ask for the whole tree as the file holds it: the
  // parser then needs no filter.
  bool Needed() const { return needed_; }
  // The handlers to create the parser's context with (the builder's, with
  // the filter in front). REQUIRES: Needed().
  xmlSAXHandler* Handlers() { return &handlers_; }
  // Connects the filter to the context made with Handlers(), before parsing.
  void Attach(xmlParserCtxtPtr context);
  // After the parse: the root child the options name was left out.
  bool Skipped() const { return skipped_; }
  // After the parse: what a filter callback threw (it stopped the parser).
  const CallbackFailure& failure() const { return failure_; }

 private:
  friend struct LoadFilterEvents;  // the callbacks, in xml_loading.cc

  bool needed_ = false;
  xmlSAXHandler tree_{};      // the tree builder's handlers
  xmlSAXHandler handlers_{};  // the ones the parser calls
  bool drop_blanks_ = false;
  std::string text_element_;
  std::string skip_name_;

  int depth_ = 0;         // elements open in the tree being built
  int skip_depth_ = 0;    // elements open inside the one left out
  int text_depth_ = 0;    // text elements open
  bool skipped_ = false;
  // Text that is not blank was passed on since the last markup, so the rest
  // of that text belongs to the same node and passes too.
  bool in_text_ = false;
  std::string blanks_;    // blank text held back until it is known what follows
  CallbackFailure failure_;
};

}  // namespace xml_internal
}  // namespace tvs
