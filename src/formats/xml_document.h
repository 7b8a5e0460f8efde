// The XML document layer, over libxml2: everything the export, the time-frame
// dialog and the import do with an XML file goes through these types.
//
// Loading never touches the network, never loads a DTD, never substitutes
// entities and never reads an external entity. A document whose internal
// subset declares entities is refused as not well formed (a Sauce export never
// declares any, and entity amplification could otherwise build gigabytes of
// text from a small file).
//
// XmlNode and XmlNodeList are light handles into an XmlDocument; they stay
// valid while the document lives and the node is not removed. A handle that
// names no node ("null") is safe to use: every getter documents what it gives
// then. Text crosses this interface as UTF-8.
//
// A document that is only read can be loaded lighter (XmlLoadOptions), and a
// large generated part can be written as text without ever becoming nodes
// (XmlContentWriter).
//
// No libxml2 type shows here: the handles carry libxml2's pointers opaquely,
// and only the layer's own files (internal/xml_internal.h) look inside. The
// layer sets two things of libxml2 once for the whole process: it initialises
// the library and installs an external-entity loader that refuses every
// entity.
//
// Not thread-safe; one document is used by one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvs {

class XmlNodeList;
namespace xml_internal {
class Access;  // the layer's own files: from a handle to libxml2 and back
}

// What a node is; kNone for a null node.
enum class XmlNodeKind {
  kNone,
  kElement,
  kAttribute,
  kText,
  kCData,
  kComment,
  kProcessingInstruction,
  kOther,  // entity references and what a document type declares
};

class XmlNode {
 public:
  XmlNode() = default;

  bool IsNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }

  // kNone for a null node.
  XmlNodeKind Kind() const;
  // Element or attribute name, with its prefix; "" for other nodes and a
  // null node.
  std::string Name() const;
  // Text of the node and all its descendants; "" for a null node.
  std::string Text() const;
  // Value of the attribute `name`; "" when there is none or the node is null.
  std::string Attribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // The names of the element's attributes, in document order, with their
  // prefixes; empty for other nodes and a null node.
  std::vector<std::string> AttributeNames() const;
  // Every child node of any kind (text, comments too), in document order;
  // empty for a null node.
  XmlNodeList Children() const;

  // Nodes selected by an XPath expression relative to this node, in document
  // order; empty for a null node or when nothing matches. Throws Error for an
  // expression that does not compile or that gives no node set ("count(a)").
  XmlNodeList Select(std::string_view xpath) const;
  // The child elements named `name`, in document order: the same nodes as the
  // relative expression `name`, without the cost of an XPath evaluation.
  XmlNodeList ChildElements(std::string_view name) const;
  // First node of Select(xpath); null when nothing matches (not a failure).
  XmlNode SelectFirst(std::string_view xpath) const;

  // REQUIRES: this and `child` belong to the same document.
  // Throws Error when this node is null, or `child` is null or not a child of
  // this node. The removed node is released.
  void RemoveChild(XmlNode child);
  // Appends `child` (created by the same document, without a parent) as this
  // element's last child. Throws Error when either node is null.
  void AppendChild(XmlNode child);
  // Throws Error when the node is null.
  void SetAttribute(std::string_view name, std::string_view value);
  // Replaces the element's whole content by `text` (escaped on save). Throws
  // Error when the node is null.
  void SetText(std::string_view text);
  // Parses `utf8_markup`, an XML fragment (elements, text, character
  // references; the predefined entities only), and appends its nodes after
  // the element's children. Throws Error, with the parser's message, when the
  // node is null or not an element, or the fragment is not well formed.
  void AppendMarkup(std::string_view utf8_markup);

  bool operator==(const XmlNode& other) const { return node_ == other.node_; }

 private:
  friend class xml_internal::Access;
  explicit XmlNode(void* node) : node_(node) {}
  void* node_ = nullptr;  // libxml2's node
};

class XmlNodeList {
 public:
  XmlNodeList() = default;

  size_t Count() const { return nodes_.size(); }
  // The node at `index`, counted from 0; a null node at or beyond the end.
  XmlNode Item(size_t index) const { return index < nodes_.size() ? nodes_[index] : XmlNode(); }

 private:
  friend class xml_internal::Access;
  explicit XmlNodeList(std::vector<XmlNode> nodes) : nodes_(std::move(nodes)) {}
  std::vector<XmlNode> nodes_;
};

// How a document is loaded. The default builds the whole tree as the file
// holds it.
struct XmlLoadOptions {
  // For a document that is only read: short texts are kept inside their
  // nodes, and text made only of blanks (space, tab, line feed, carriage
  // return) between markup is left out of the tree, except inside elements
  // whose name is `text_element`: their Text() is exactly what a full load
  // gives, while the Text() of other elements may lack blanks. The document
  // can then be neither changed nor saved (those calls throw Error).
  bool read_only = false;
  std::string text_element;
  // When not empty: the root's first child element of this name (without
  // namespace or prefix) is left out of the tree with everything it holds,
  // as if it had been removed after loading (the text around it stays), and
  // SkippedRootChild() gives the name. It is still parsed, so a document
  // that is not well formed inside it is refused all the same.
  std::string skip_root_child;
};

class XmlDocument {
 public:
  // An empty document: no nodes, WellFormed() false, ParseError() empty.
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;
  // A moved-from document is empty.
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Loads the file at `path`, replacing what the document held. Does not throw
  // for a file that does not parse: the document is then left without nodes,
  // WellFormed() is false and ParseError(), ParseErrorLine() and
  // ParseErrorColumn() tell why. Throws Error only when the file cannot be
  // read at all.
  void Load(const std::string& path, const XmlLoadOptions& options = {});
  // Loads from memory; `name` stands for the file in messages.
  void LoadFromMemory(std::string_view bytes, const std::string& name,
                      const XmlLoadOptions& options = {});

  // Load(), then throws Error naming the file, the line, the column and the
  // reason when the file is not well formed.
  void LoadWellFormed(const std::string& path, const XmlLoadOptions& options = {});

  bool WellFormed() const;
  // Why the last load failed, in Spanish ("falta la etiqueta de cierre de
  // <SALIDAS>, abierta en la línea 2"); "" after a load that succeeded.
  const std::string& ParseError() const;
  // Where the parser stopped, counted from 1; 0 when not known.
  int ParseErrorLine() const;
  int ParseErrorColumn() const;
  // The file name given at load, for messages.
  const std::string& SourceName() const;
  // The loaded document was asked to be read only (XmlLoadOptions).
  bool ReadOnly() const;
  // The name of the root's child that the load left out; "" when the load
  // was not asked to leave one out or the root had no such child.
  const std::string& SkippedRootChild() const;

  // Root element; null when the document has none.
  XmlNode Root() const;
  // Nodes selected by an absolute XPath expression, in document order; empty
  // for a document without nodes. Throws Error for a bad expression.
  XmlNodeList Select(std::string_view xpath) const;

  // A new element without namespace, not yet in the tree: AppendChild() puts
  // it there, and one never appended is freed with the document. Throws Error
  // when the document holds no tree.
  XmlNode CreateElement(std::string_view name);

  // Writes the whole document to `path`: the loaded prolog (a UTF-8 byte
  // order mark, the XML declaration, processing instructions, comments)
  // kept, encoded as the declaration names (UTF-8 when there is none).
  // Written to a temporary file in the same folder, flushed and renamed into
  // place: a failed save leaves no partial file and no earlier file of that
  // name destroyed. Throws Error naming the path and the system's reason.
  void Save(const std::string& path) const;
  // The bytes Save() would write.
  std::string SaveToString() const;

 private:
  friend class xml_internal::Access;
  struct Impl;  // defined in xml_internal.h
  const Impl& State() const;
  Impl& MutableState();

  std::unique_ptr<Impl> impl_;  // null for an empty or moved-from document
};

// Where written bytes go, in order: an open file, a string in a test.
using XmlSink = std::function<void(std::string_view)>;

// Writes a document as if the fragment given to Write(), one piece after
// another, had been parsed and appended after the children of `element`
// (see AppendMarkup), without ever building its nodes, so that a large
// content need never be held whole: the constructor writes the document up
// to the element's end tag, Write() encodes each piece into the document's
// encoding (a character that encoding cannot hold becomes a character
// reference), and Finish() writes the rest. The bytes are those Save()
// would write for the document with the fragment appended. A document in an
// encoding that does not write ASCII as single bytes (UTF-16, UCS-4) has the
// pieces gathered and parsed into the tree for the time of Finish() instead.
// The document must not change while the writer lives; the tree is left as
// it was. A writer destroyed without Finish() writes nothing more.
// REQUIRES: the pieces together are a well-formed fragment in UTF-8 whose
// characters XML admits, each piece ends between two characters, and
// non-ASCII characters stand only in text and attribute values (not in
// names, comments or processing instructions).
// Throws Error as Save() does, when `element` is not an element of the
// document, and what `sink` throws.
class XmlContentWriter {
 public:
  XmlContentWriter(const XmlDocument& doc, XmlNode element, XmlSink sink);
  ~XmlContentWriter();
  XmlContentWriter(const XmlContentWriter&) = delete;
  XmlContentWriter& operator=(const XmlContentWriter&) = delete;

  void Write(std::string_view utf8_markup);
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tvs
