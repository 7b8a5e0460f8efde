// The document: handles into the tree, load, save and selection.
#include "formats/xml_document.h"

#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <utility>

#include "formats/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "xml_internal.h"

namespace tvs {

using xml_internal::Access;
using xml_internal::CapturedErrors;
using xml_internal::Chars;
using xml_internal::ErrorCapture;
using xml_internal::FromChars;

namespace xml_internal {

// Only the wide encodings and EBCDIC give false: in them an ASCII character is not one ASCII byte,
// so a declaration kept as ASCII text, or a marker searched for in the written bytes, would not
// match. Any other value of xmlParseCharEncoding falls to default and counts as compatible,
// including a name it does not recognize; "UTF-16" gives false and "ISO-8859-1" gives true.
bool AsciiCompatible(const char* encoding) {
  switch (xmlParseCharEncoding(encoding)) {
    case XML_CHAR_ENCODING_UTF16LE:
    case XML_CHAR_ENCODING_UTF16BE:
    case XML_CHAR_ENCODING_UCS4LE:
    case XML_CHAR_ENCODING_UCS4BE:
    case XML_CHAR_ENCODING_UCS4_2143:
    case XML_CHAR_ENCODING_UCS4_3412:
    case XML_CHAR_ENCODING_UCS2:
    case XML_CHAR_ENCODING_EBCDIC:
      return false;
    default:
      return true;
  }
}

}  // namespace xml_internal

namespace {

// The first code point of `text` (valid UTF-8) that XML 1.0 does not admit
// in a document, such as most control characters; false when there is none.
bool FindCharacterNotAdmitted(std::string_view text, unsigned* found) {
  // The decoding relies on valid input: CheckStorableText runs xmlCheckUTF8 first, so the lead
  // byte alone gives the length and continuation bytes are not checked. Example: E2 82 AC gives 2,
  // then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC, which is admitted.
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned cp = 0;
    int len = 1;
    if (b < 0x80) cp = b;
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; len = 3; }
    else { cp = b & 0x07; len = 4; }
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // The Char ranges of XML 1.0. Tab, line feed and carriage return are the only codes below 0x20
    // let through, and the surrogates 0xD800–0xDFFF and 0xFFFE and 0xFFFF fall outside every
    // range. So U+0001 stops the scan with *found = 1.
    const bool admitted = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                          (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!admitted) {
      *found = cp;
      return true;
    }
  }
  return false;
}

// Refuses text that the saved document could not carry: bytes that are not
// UTF-8 (a NUL among them), and characters that XML does not admit.
void CheckStorableText(std::string_view text, const char* what) {
  // The copy gives xmlCheckUTF8 a NUL-terminated string. A NUL inside the text would end that
  // check early, which is why the text is searched for one separately. The INT_MAX bound also lets
  // SetText pass the size as an int.
  const std::string copy(text);
  if (text.size() > INT_MAX || copy.find('\0') != std::string::npos ||
      xmlCheckUTF8(reinterpret_cast<const xmlChar*>(copy.c_str())) == 0) {
    // Shown with '?' for what is not UTF-8, so that the message itself is.
    throw Error(ErrorKind::kBadInput, std::string("El ") + what + " «" + FromWindows1252(ToWindows1252(copy)) +
                "» no es texto UTF-8 válido y no se puede guardar en un documento XML");
  }
  // Reached only for valid UTF-8, which FindCharacterNotAdmitted requires.
  unsigned cp = 0;
  if (FindCharacterNotAdmitted(text, &cp)) {
    throw Error(ErrorKind::kBadInput,
                std::string("El ") + what + " «" + copy + "» contiene un carácter que XML no admite (código " +
                    std::to_string(cp) + ")");
  }
}

// `stored` (NUL-terminated) equals `name`, without measuring `stored` first.
bool NameIs(const xmlChar* stored, std::string_view name) {
  // The loop stops at the first difference or at the stored NUL, so `stored` is never read past
  // its end. Comparing "salida" with "sal" stops at i = 3, where 'i' is not the NUL, and gives
  // false.
  size_t i = 0;
  while (i < name.size() && stored[i] != '\0' && stored[i] == static_cast<unsigned char>(name[i])) ++i;
  return i == name.size() && stored[i] == '\0';
}

bool IsElement(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

// The state of the document a node belongs to; null for a node of no
// document of this layer.
const Access::DocumentState* StateOf(const xmlNode* node) {
  // A node with no document gives null, and CheckChangeable then lets it pass.
  return node != nullptr && node->doc != nullptr ? static_cast<const Access::DocumentState*>(node->doc->_private)
                                                 : nullptr;
}

// Throws only when the owning document was loaded read only; a node whose state is null passes.
void CheckChangeable(const xmlNode* node) {
  const Access::DocumentState* state = StateOf(node);
  if (state != nullptr && state->read_only)
    throw Error(ErrorKind::kBadInput, "El documento se cargó solo para leerlo y no se puede cambiar");
}

// An element made by CreateElement() and not yet appended.
bool Waiting(const xmlNode* node) {
  // A node whose parent is the nursery element was made by CreateElement and not yet appended.
  // AppendChild accepts only such a node, or one with no parent at all.
  const Access::DocumentState* state = StateOf(node);
  return state != nullptr && node->parent != nullptr && node->parent == state->nursery;
}

// The attribute without namespace named `name` that the element carries;
// defaults a DTD might declare are not looked at.
xmlAttrPtr FindAttribute(const xmlNode* node, std::string_view name) {
  // Attributes with a namespace are skipped, so "lang" never matches xml:lang. A node that is not
  // an element, null included, has no attributes here.
  if (!IsElement(node)) return nullptr;
  for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
    if (attr->ns != nullptr || attr->name == nullptr) continue;
    if (name == reinterpret_cast<const char*>(attr->name)) return attr;
  }
  return nullptr;
}

// The prefix as written, such as "xsi:type", and not the namespace URI. AttributeNames also passes
// attributes here through a cast.
std::string QualifiedName(const xmlNode* node) {
  std::string name = FromChars(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) name = FromChars(node->ns->prefix) + ":" + name;
  return name;
}

// Location paths ("/SERVICIO/SALIDAS/listasal[@seq="X"]/listasal", "salida")
// cost time in proportion to the nodes they visit. A union ("a | b") of two
// large sets does not: libxml2 2.9 checks every node of one against every
// node of the other.
XmlNodeList Evaluate(xmlDocPtr doc, xmlNodePtr context_node, std::string_view xpath) {
  // The capture is declared before the owners of the context, the compiled expression and the
  // result. It is therefore destroyed after them and still holds the handlers while libxml2 frees
  // them.
  const std::string expression(xpath);
  CapturedErrors errors;
  ErrorCapture capture(&errors);
  std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc),
                                                                          &xmlXPathFreeContext);
  if (!context)
    throw Error(ErrorKind::kInputOutput,
                "No queda memoria para evaluar la expresión XPath «" + expression + "»");
  // Relative paths start here. For XmlDocument::Select this is the document node, so "SERVICIO"
  // and "/SERVICIO" select the same elements.
  context->node = context_node;
  std::unique_ptr<xmlXPathCompExpr, decltype(&xmlXPathFreeCompExpr)> compiled(
      xmlXPathCtxtCompile(context.get(), Chars(expression)), &xmlXPathFreeCompExpr);
  // A failure kept by the capture itself is thrown before any message it gathered is used.
  errors.failure.Rethrow();
  if (!compiled) {
    throw Error(ErrorKind::kBadInput, "La expresión XPath «" + expression + "» no es válida" +
                (errors.Any() ? ": " + errors.Message() : std::string()));
  }
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathCompiledEval(compiled.get(), context.get()), &xmlXPathFreeObject);
  errors.failure.Rethrow();
  if (!result) {
    throw Error(ErrorKind::kBadInput, "No se pudo evaluar la expresión XPath «" + expression + "»" +
                (errors.Any() ? ": " + errors.Message() : std::string()));
  }
  // Expressions such as "count(salida)" compile and evaluate but give a number, and that is
  // refused here.
  if (result->type != XPATH_NODESET) {
    throw Error(ErrorKind::kBadInput, "La expresión XPath «" + expression + "» no selecciona nodos");
  }
  std::vector<XmlNode> nodes;
  xmlNodeSetPtr set = result->nodesetval;
  if (set != nullptr && set->nodeNr > 0) {
    // Sorted into document order, which makes SelectFirst give the first match in the document.
    xmlXPathNodeSetSort(set);
    nodes.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      xmlNodePtr node = set->nodeTab[i];
      // Namespace nodes of a node set are copies owned by the set, not
      // nodes of the tree: they cannot outlive this call.
      if (node == nullptr || node->type == XML_NAMESPACE_DECL) continue;
      nodes.push_back(Access::Wrap(node));
    }
  }
  return Access::List(std::move(nodes));
}


}  // namespace

// --- XmlNode ---------------------------------------------------------------

namespace {
xmlNodePtr Raw(const XmlNode& node) { return Access::Node(node); }
}  // namespace

// The document node, the DTD, entity references and the other libxml2 types all map to kOther; a
// null handle is kNone.
XmlNodeKind XmlNode::Kind() const {
  const xmlNode* n = Raw(*this);
  if (n == nullptr) return XmlNodeKind::kNone;
  switch (n->type) {
    case XML_ELEMENT_NODE: return XmlNodeKind::kElement;
    case XML_ATTRIBUTE_NODE: return XmlNodeKind::kAttribute;
    case XML_TEXT_NODE: return XmlNodeKind::kText;
    case XML_CDATA_SECTION_NODE: return XmlNodeKind::kCData;
    case XML_COMMENT_NODE: return XmlNodeKind::kComment;
    case XML_PI_NODE: return XmlNodeKind::kProcessingInstruction;
    default: return XmlNodeKind::kOther;
  }
}

std::string XmlNode::Name() const {
  const xmlNode* n = Raw(*this);
  if (n == nullptr) return "";
  // Text, comment and other nodes have no name here.
  if (n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) return "";
  return QualifiedName(n);
}

std::string XmlNode::Text() const {
  xmlNodePtr n = Raw(*this);
  if (n == nullptr) return "";
  // An element holding one text node, or nothing, as most do: its text
  // without building a buffer.
  if (n->type == XML_ELEMENT_NODE) {
    // The fast path returns the only child's content directly. Everything else goes through
    // xmlNodeGetContent, which joins the text of all descendants of an element.
    const xmlNode* child = n->children;
    if (child == nullptr) return "";
    if (child->next == nullptr && child->type == XML_TEXT_NODE) return FromChars(child->content);
  }
  xmlChar* content = xmlNodeGetContent(n);
  std::string text = FromChars(content);
  xmlFree(content);
  return text;
}

std::string XmlNode::Attribute(std::string_view name) const {
  xmlAttrPtr attr = FindAttribute(Raw(*this), name);
  // A missing attribute and an empty value both give ""; HasAttribute tells them apart.
  if (attr == nullptr) return "";
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
  std::string text = FromChars(value);
  xmlFree(value);
  return text;
}

bool XmlNode::HasAttribute(std::string_view name) const { return FindAttribute(Raw(*this), name) != nullptr; }

std::vector<std::string> XmlNode::AttributeNames() const {
  std::vector<std::string> names;
  const xmlNode* n = Raw(*this);
  if (!IsElement(n)) return names;
  // Unlike FindAttribute, this also lists attributes that have a namespace, with their prefix.
  for (xmlAttrPtr attr = n->properties; attr != nullptr; attr = attr->next)
    names.push_back(QualifiedName(reinterpret_cast<const xmlNode*>(attr)));
  return names;
}

XmlNodeList XmlNode::Children() const {
  std::vector<XmlNode> nodes;
  const xmlNode* n = Raw(*this);
  // An attribute gives an empty list, not the text nodes that hold its value.
  if (n == nullptr || n->type == XML_ATTRIBUTE_NODE) return XmlNodeList();
  for (xmlNodePtr child = n->children; child != nullptr; child = child->next) nodes.push_back(Access::Wrap(child));
  return Access::List(std::move(nodes));
}

XmlNodeList XmlNode::Select(std::string_view xpath) const {
  xmlNodePtr n = Raw(*this);
  // A node with no document cannot be evaluated against one, so it selects nothing.
  if (n == nullptr || n->doc == nullptr) return XmlNodeList();
  return Evaluate(n->doc, n, xpath);
}

XmlNodeList XmlNode::ChildElements(std::string_view name) const {
  std::vector<XmlNode> nodes;
  const xmlNode* n = Raw(*this);
  if (n == nullptr || n->type == XML_ATTRIBUTE_NODE) return XmlNodeList();
  // A direct walk that needs no XPath compilation; it keeps document order, as Select does.
  for (xmlNodePtr child = n->children; child != nullptr; child = child->next) {
    // Like the relative expression `name`: an element without namespace.
    if (child->type == XML_ELEMENT_NODE && child->ns == nullptr && child->name != nullptr &&
        NameIs(child->name, name)) {
      nodes.push_back(Access::Wrap(child));
    }
  }
  return Access::List(std::move(nodes));
}

XmlNode XmlNode::SelectFirst(std::string_view xpath) const { return Select(xpath).Item(0); }

void XmlNode::RemoveChild(XmlNode child) {
  xmlNodePtr n = Raw(*this);
  xmlNodePtr c = Raw(child);
  if (n == nullptr) throw Error(ErrorKind::kBadInput, "No se puede quitar un nodo de un elemento que no existe");
  if (c == nullptr) throw Error(ErrorKind::kBadInput, "No se puede quitar de «" + Name() + "» un nodo que no existe");
  // A namespace declaration is not a tree node, and xmlFreeNode must not be given one.
  if (c->parent != n || c->type == XML_NAMESPACE_DECL) {
    throw Error(ErrorKind::kBadInput,
                "El nodo «" + child.Name() + "» no es hijo de «" + Name() + "» y no se puede quitar de él");
  }
  // The parent and child are checked first, then the document's read-only flag; only after both
  // does the tree change.
  CheckChangeable(n);
  // Unlinking repairs the parent's children, last and sibling pointers. xmlFreeNode then frees the
  // node with its subtree, so no handle to it or to its descendants may be used afterwards.
  xmlUnlinkNode(c);
  xmlFreeNode(c);
}

void XmlNode::AppendChild(XmlNode child) {
  xmlNodePtr n = Raw(*this);
  xmlNodePtr c = Raw(child);
  if (n == nullptr) throw Error(ErrorKind::kBadInput, "No se puede añadir un nodo a un elemento que no existe");
  if (c == nullptr) throw Error(ErrorKind::kBadInput, "No se puede añadir a «" + Name() + "» un nodo que no existe");
  if (n->type != XML_ELEMENT_NODE) throw Error(ErrorKind::kBadInput, "Solo se pueden añadir nodos a un elemento");
  if (c->type != XML_ELEMENT_NODE)
    throw Error(ErrorKind::kBadInput,
                "Solo se pueden añadir elementos a «" + Name() + "»");
  // Only a fresh element may be appended: one still in the nursery, or one with no parent. An
  // element already in the tree is refused, not moved.
  const bool waiting = Waiting(c);
  if (c->parent != nullptr && !waiting) {
    throw Error(ErrorKind::kBadInput,
                "El elemento «" + child.Name() + "» ya está en el documento y no se puede añadir otra vez");
  }
  if (c->doc != n->doc) {
    throw Error(ErrorKind::kBadInput,
                "El elemento «" + child.Name() + "» es de otro documento y no se puede añadir a «" + Name() + "»");
  }
  CheckChangeable(n);
  // Taken out of the nursery first, so that it ends up linked under exactly one parent.
  if (waiting) xmlUnlinkNode(c);
  if (xmlAddChild(n, c) == nullptr)
    throw Error(ErrorKind::kBadInput,
                "No se pudo añadir «" + child.Name() + "» a «" + Name() + "»");
}

void XmlNode::SetAttribute(std::string_view name, std::string_view value) {
  xmlNodePtr n = Raw(*this);
  if (n == nullptr)
    throw Error(ErrorKind::kBadInput,
                "No se puede poner el atributo «" + std::string(name) + "» a un elemento que no existe");
  if (n->type != XML_ELEMENT_NODE) {
    throw Error(ErrorKind::kBadInput, "Solo un elemento puede llevar el atributo «" + std::string(name) + "»");
  }
  // The read-only check comes before the name is validated, so a read-only document refuses even a
  // valid change.
  CheckChangeable(n);
  const std::string name_text(name);
  // An NCName has no colon, so no prefixed attribute can be made. The attribute is always set
  // without a namespace, which is the kind FindAttribute looks up.
  if (xmlValidateNCName(Chars(name_text), 0) != 0) {
    throw Error(ErrorKind::kBadInput, "«" + name_text + "» no es un nombre de atributo válido");
  }
  CheckStorableText(value, "valor del atributo");
  const std::string value_text(value);
  // The value is stored as it is: no entity references are interpreted, and
  // the writer escapes markup characters on save.
  if (xmlSetNsProp(n, nullptr, Chars(name_text), Chars(value_text)) == nullptr) {
    throw Error(ErrorKind::kBadInput,
                "No se pudo poner el atributo «" + name_text + "» al elemento «" + Name() + "»");
  }
}

void XmlNode::SetText(std::string_view text) {
  xmlNodePtr n = Raw(*this);
  if (n == nullptr) throw Error(ErrorKind::kBadInput, "No se puede poner texto a un elemento que no existe");
  if (n->type != XML_ELEMENT_NODE) throw Error(ErrorKind::kBadInput, "Solo se puede poner texto a un elemento");
  CheckChangeable(n);
  CheckStorableText(text, "texto");
  // xmlNodeSetContent would read "&...;" in the text as entity references;
  // clearing the content and adding the text as one text node keeps it as
  // it is.
  xmlNodeSetContent(n, nullptr);
  // Empty text leaves the element with no children, which Text() reads as "". The int cast cannot
  // overflow, because CheckStorableText refused any text longer than INT_MAX.
  if (!text.empty()) {
    xmlNodeAddContentLen(n, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
  }
}

void XmlNode::AppendMarkup(std::string_view utf8_markup) {
  xmlNodePtr n = Raw(*this);
  if (n == nullptr) throw Error(ErrorKind::kBadInput, "No se puede añadir contenido a un elemento que no existe");
  if (n->type != XML_ELEMENT_NODE) throw Error(ErrorKind::kBadInput, "Solo se puede añadir contenido a un elemento");
  CheckChangeable(n);
  // The chain is linked by hand after the last child, so text at the end of the fragment is not
  // merged with text already there. Keep() leaves it linked when the temporary dies. Empty markup
  // gives null and changes nothing, and markup that is not well formed throws before anything is
  // linked.
  xml_internal::LinkedChildren(n, xml_internal::ParseFragment(n->doc, utf8_markup)).Keep();
}

// --- XmlDocument -----------------------------------------------------------

void XmlDocument::Impl::Reset() {
  // With no tree there is no nursery either; the fields are cleared below in both cases, so a
  // reused Impl starts out like a new one.
  if (doc != nullptr) {
    // Before the document: its nodes use the document's dictionary.
    if (nursery != nullptr) xmlFreeNode(nursery);
    xmlFreeDoc(doc);
  }
  *this = Impl();
}

// Serialized() uses doc without checking it, so the save paths call this first.
void XmlDocument::Impl::CheckSavable() const {
  if (doc == nullptr)
    throw Error(ErrorKind::kBadInput,
                "El documento «" + source_name + "» no tiene contenido que guardar");
  if (read_only)
    throw Error(ErrorKind::kBadInput,
                "El documento «" + source_name + "» se cargó solo para leerlo y no se puede guardar");
}

std::string XmlDocument::Impl::Serialized() const {
  // A document that declares no encoding is written as UTF-8.
  const char* encoding = doc->encoding != nullptr ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8";
  // The loaded declaration is written back as it stood. A document that had
  // none gets none (UTF-8 is the default); one in a 16-bit encoding gets the
  // declaration libxml2 writes.
  const bool keep_declaration = !declaration.empty() && xml_internal::AsciiCompatible(encoding);
  // Some worked cases. A file that declared ISO-8859-1 keeps its own declaration, and NO_DECL
  // stops libxml2 from adding a second one. A file with no declaration has a null encoding and an
  // empty declaration, so it also gets NO_DECL. A UTF-16 file has an encoding but an empty
  // declaration, so libxml2 writes one.
  const bool had_declaration = !declaration.empty() || doc->encoding != nullptr;
  int options = XML_SAVE_AS_XML;
  if (keep_declaration || !had_declaration) options |= XML_SAVE_NO_DECL;

  std::string out;
  // The mark of a file that began with it, when what follows is UTF-8.
  if (byte_order_mark && xmlParseCharEncoding(encoding) == XML_CHAR_ENCODING_UTF8)
    out = xml_internal::kUtf8ByteOrderMark;
  if (keep_declaration) out += declaration + "\n";
  // The sink appends to `out`, after the mark and the declaration already there.
  const XmlSink append = [&out](std::string_view bytes) { out.append(bytes); };
  xml_internal::SinkOutput target{&append, {}};
  CapturedErrors errors;
  // -1 means not written. -2 is set only when xmlSaveToIO gives no context, and that case is
  // reported as an encoding that is not known.
  long written = -1;
  int closed = -1;
  {
    ErrorCapture capture(&errors);
    xmlSaveCtxtPtr save =
        xmlSaveToIO(&xml_internal::SinkOutput::Write, &xml_internal::SinkOutput::Close, &target, encoding, options);
    if (save != nullptr) {
      written = xmlSaveDoc(save, doc);
      closed = xmlSaveClose(save);
    } else {
      written = -2;
    }
  }
  // The sink's failure is thrown first, then the capture's, then libxml2's results are checked.
  // Any captured message makes the save fail, even when both counts look good.
  target.failure.Rethrow();
  errors.failure.Rethrow();
  if (written == -2) {
    throw Error(ErrorKind::kBadInput,
                "No se puede guardar el documento «" + source_name + "» en la codificación «" + encoding +
                    "», que no se conoce",
                source_name);
  }
  if (written < 0 || closed < 0 || errors.Any()) {
    throw Error(ErrorKind::kInputOutput,
                "No se pudo escribir el documento «" + source_name + "» en la codificación «" + encoding + "»" +
                    (errors.Any() ? ": " + errors.Message() : std::string()),
                source_name);
  }
  return out;
}

XmlDocument::XmlDocument() = default;

// A moved-from document has no impl_ and frees nothing.
XmlDocument::~XmlDocument() {
  if (impl_) impl_->Reset();
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept : impl_(std::move(other.impl_)) {}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
  if (this != &other) {
    // The tree held so far is freed before the other's is taken. The other document is left with
    // no impl_, so its State() becomes the shared empty state.
    if (impl_) impl_->Reset();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

const XmlDocument::Impl& XmlDocument::State() const {
  // A document that was never loaded, or was moved from, reads as this empty state without
  // allocating one.
  static const Impl kEmpty;
  return impl_ ? *impl_ : kEmpty;
}

XmlDocument::Impl& XmlDocument::MutableState() {
  // Made on first need, so a load into a new document creates its state here.
  if (!impl_) impl_ = std::make_unique<Impl>();
  return *impl_;
}

bool XmlDocument::WellFormed() const { return State().well_formed; }
const std::string& XmlDocument::ParseError() const { return State().parse_error; }
int XmlDocument::ParseErrorLine() const { return State().parse_error_line; }
int XmlDocument::ParseErrorColumn() const { return State().parse_error_column; }
const std::string& XmlDocument::SourceName() const { return State().source_name; }
bool XmlDocument::ReadOnly() const { return State().read_only; }
const std::string& XmlDocument::SkippedRootChild() const { return State().skipped_root_child; }

void XmlDocument::Load(const std::string& path, const XmlLoadOptions& options) {
  // InitLibxml runs first so that external entities are already refused when the parse starts.
  xml_internal::InitLibxml();
  xml_internal::LoadFile(MutableState(), path, options);
}

void XmlDocument::LoadFromMemory(std::string_view bytes, const std::string& name, const XmlLoadOptions& options) {
  xml_internal::InitLibxml();
  xml_internal::LoadBytes(MutableState(), bytes, name, options);
}

void XmlDocument::LoadWellFormed(const std::string& path, const XmlLoadOptions& options) {
  Load(path, options);
  const Impl& state = State();
  // A load records a broken file in the state instead of throwing. Here that record becomes an
  // Error with the same reason, line and column, as in "(línea 3, columna 7: …)".
  if (state.well_formed) return;
  // Contents the converter refuses, like any other broken document content;
  // damaged is for the working tables.
  throw Error(ErrorKind::kBadInput,
              xml_internal::NotWellFormedMessage(path, state.parse_error, state.parse_error_line,
                                                 state.parse_error_column),
              path);
}

XmlNode XmlDocument::Root() const {
  const Impl& state = State();
  // An empty handle when no tree was loaded.
  return state.doc == nullptr ? XmlNode() : Access::Wrap(xmlDocGetRootElement(state.doc));
}

XmlNodeList XmlDocument::Select(std::string_view xpath) const {
  const Impl& state = State();
  if (state.doc == nullptr) return XmlNodeList();
  // The document itself is the context node, so absolute and relative paths both start from the
  // top.
  return Evaluate(state.doc, reinterpret_cast<xmlNodePtr>(state.doc), xpath);
}

XmlNode XmlDocument::CreateElement(std::string_view name) {
  const std::string text(name);
  // Read through State() first, so a document with no state gets none created just to throw.
  const Impl& seen = State();
  if (seen.doc == nullptr) {
    throw Error(ErrorKind::kBadInput,
                "No se puede crear el elemento «" + text + "»: el documento «" + seen.source_name +
                    "» no tiene contenido");
  }
  Impl& state = MutableState();
  if (state.read_only) {
    throw Error(ErrorKind::kBadInput,
                "El documento «" + state.source_name + "» se cargó solo para leerlo y no se puede cambiar");
  }
  // xmlValidateName accepts a colon, so "a:b" is created as a plain name with no namespace.
  if (xmlValidateName(Chars(text), 0) != 0)
    throw Error(ErrorKind::kBadInput,
                "«" + text + "» no es un nombre de elemento válido");
  // Elements wait under the document's nursery until they are appended, so
  // that one never appended (a run that fails between the two steps) is
  // freed with the document instead of leaking.
  if (state.nursery == nullptr) state.nursery = xmlNewDocNode(state.doc, nullptr, Chars("nursery"), nullptr);
  // If the nursery could not be made, node stays null and the call throws. The nursery is never
  // linked into the tree, so it is never saved.
  xmlNodePtr node = state.nursery == nullptr ? nullptr : xmlNewDocNode(state.doc, nullptr, Chars(text), nullptr);
  if (node == nullptr) throw Error(ErrorKind::kBadInput, "No se pudo crear el elemento «" + text + "»");
  // The node waits under the nursery until AppendChild takes it out; if it is never appended,
  // Reset frees it with the nursery.
  xmlAddChild(state.nursery, node);
  return Access::Wrap(node);
}

std::string XmlDocument::SaveToString() const {
  const Impl& state = State();
  // Refuses a document with no tree, or one loaded read only, before Serialized() uses doc.
  state.CheckSavable();
  return state.Serialized();
}

// The whole document is serialized in memory first, so a save that fails throws before
// WriteFileAtomically is called.
void XmlDocument::Save(const std::string& path) const { WriteFileAtomically(path, SaveToString()); }

}  // namespace tvs
