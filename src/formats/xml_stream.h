// Reading an XML document in one pass, without building its tree: the
// parser's events (elements opened and closed, text) go to a handler as the
// file is read, so that what a reader keeps is only what it needs.
//
// The parser, its options and its refusals are those of XmlDocument::Load():
// no network, no DTD loaded, no entity substituted, the same depth limit, and
// a document that declares entities is refused. A document is well formed
// here exactly when it loads, with the same reason, line and column when it
// does not; the events it gave until then are to be thrown away.
//
// The events describe what the loaded tree would hold: the text of an element
// and its descendants is the concatenation of the Text() events between its
// start and its end; comments and processing instructions give none, and
// neither does a reference to an entity (which a load leaves unexpanded).
#pragma once

#include <string>
#include <string_view>

#include "formats/xml_document.h"

namespace tvs {

// An element's start tag, valid during the StartElement() call.
class XmlStartTag {
 public:
  // The name without its prefix.
  std::string_view LocalName() const;
  // The element is in a namespace (a prefix, or a default xmlns): an XPath
  // step without prefix does not select it.
  bool InNamespace() const;
  // The name with its prefix, as XmlNode::Name() gives it.
  std::string Name() const;
  // The value of the attribute without namespace named `name`, as
  // XmlNode::Attribute() gives it; false when the element has none.
  bool Attribute(std::string_view name, std::string* value) const;

 private:
  friend struct XmlStreamEvents;  // xml_stream.cc
  const unsigned char* local_name_ = nullptr;
  const unsigned char* prefix_ = nullptr;
  const unsigned char* uri_ = nullptr;
  int attribute_count_ = 0;  // those the document writes, not DTD defaults
  const unsigned char** attributes_ = nullptr;
};

class XmlStreamHandler {
 public:
  virtual ~XmlStreamHandler() = default;
  virtual void StartElement(const XmlStartTag& tag) = 0;
  virtual void EndElement() = 0;
  // A piece of text or CDATA content, UTF-8, in document order.
  virtual void Text(std::string_view utf8) = 0;
};

// What the read found: as XmlDocument's WellFormed(), ParseError(),
// ParseErrorLine() and ParseErrorColumn() after a load.
struct XmlStreamResult {
  bool well_formed = false;
  std::string parse_error;
  int parse_error_line = 0;
  int parse_error_column = 0;

  // The message XmlDocument::LoadWellFormed() throws for the file at `path`.
  std::string NotWellFormedMessage(const std::string& path) const;
};

// Reads the file at `path` once, from its start, the events going to
// `handler`. The result is that of XmlDocument::Load(path, options): the
// options say which text the tree would hold, for the limit on the length of
// one text (a tree's text node of more than 10 MB is refused, blanks a
// read-only load leaves out are not counted). `options.skip_root_child` must
// be empty. Throws Error only when the file cannot be read at all, with the
// message XmlDocument::Load() gives, and what `handler` throws (which stops
// the read).
XmlStreamResult StreamXmlFile(const std::string& path, XmlStreamHandler& handler,
                              const XmlLoadOptions& options = {});
// The same on `bytes`, which stand for the file `name` in messages.
XmlStreamResult StreamXmlBytes(std::string_view bytes, const std::string& name, XmlStreamHandler& handler,
                               const XmlLoadOptions& options = {});

}  // namespace tvs
