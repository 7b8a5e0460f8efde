// libxml2's messages: kept from stderr, captured for the caller, and the
// parser's errors said in Spanish from their codes.
#include <libxml/xmlerror.h>

#include <mutex>
#include <string>
#include <string_view>

#include "formats/xml_encodings.h"
#include "xml_internal.h"

namespace tvs::xml_internal {
namespace {

// Some libxml2 messages quote a piece of the input cut at a byte count, which
// may fall inside a character ("CData section not finished" followed by 50
// bytes): every byte that does not belong to a whole UTF-8 character becomes
// '?', so that the message can be shown as it stands.
std::string WholeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if ((b & 0xF0) == 0xE0) len = 3;
    else if (b >= 0xF0 && b <= 0xF4) len = 4;
    bool whole = len > 0 && i + len <= text.size();
    for (size_t k = 1; whole && k < len; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += '?';
      ++i;
    }
  }
  return out;
}

// A name or text that came with an error, fit to quote.
std::string Quoted(const char* text) { return TrimMessage(text); }

std::string Tag(const char* name) {
  std::string tag = "<";
  tag += Quoted(name);
  tag += '>';
  return tag;
}

void CaptureError(void* data, xmlErrorPtr error) {
  auto* captured = static_cast<CapturedErrors*>(data);
  if (captured == nullptr || error == nullptr || error->level < XML_ERR_ERROR) return;
  try {
    // libxml2 reports a text or name beyond its size limits ("huge text
    // node") as an out-of-memory error of plain level, then stops parsing
    // and adds a fatal error that only describes the stop ("Extra content at
    // the end of the document"): the first one is the reason.
    const bool stops_parsing = error->level == XML_ERR_FATAL || error->code == XML_ERR_NO_MEMORY;
    if (stops_parsing && !captured->have_fatal) {
      captured->fatal = DescribeParserError(*error);
      captured->have_fatal = true;
    }
    if (!captured->have_error) {
      captured->error = DescribeParserError(*error);
      captured->have_error = true;
    }
  } catch (...) {
    captured->failure.Keep();
  }
}

void IgnoreGenericError(void*, const char*, ...) {}

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

}  // namespace

void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // Windows-1252 and ISO-8859-15 by the program's own conversion.
    RegisterXmlEncodings();
    // No document this program reads needs an external entity, and one
    // naming a local file would be read into the tree: every one is refused,
    // in the whole process.
    xmlSetExternalEntityLoader(&RefuseExternalEntity);
  });
}

std::string TrimMessage(const char* message) {
  std::string text = WholeUtf8(message ? message : "");
  const size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  const size_t start = text.find_first_not_of(" \t\r\n");
  return start == std::string::npos ? std::string() : text.substr(start);
}

ErrorCapture::ErrorCapture(CapturedErrors* errors)
    : structured_(xmlStructuredError),
      structured_context_(xmlStructuredErrorContext),
      generic_(xmlGenericError),
      generic_context_(xmlGenericErrorContext) {
  InitLibxml();
  xmlSetStructuredErrorFunc(errors, &CaptureError);
  xmlSetGenericErrorFunc(nullptr, &IgnoreGenericError);
}

ErrorCapture::~ErrorCapture() {
  xmlSetGenericErrorFunc(generic_context_, generic_);
  xmlSetStructuredErrorFunc(structured_context_, structured_);
}

ParserMessage DescribeParserError(const xmlError& error) {
  ParserMessage out;
  out.line = error.line > 0 ? error.line : 0;
  // For the parser's errors libxml2 puts the column in int2.
  out.column = error.domain == XML_FROM_PARSER && error.int2 > 0 ? error.int2 : 0;
  if (error.domain != XML_FROM_PARSER) {
    // XPath, saving, encoding: messages about the program's own requests,
    // shown inside a Spanish sentence that says what was asked.
    out.reason = TrimMessage(error.message);
    return out;
  }
  const char* s1 = error.str1;
  const int n1 = error.int1;
  std::string& r = out.reason;
  switch (error.code) {
    case XML_ERR_DOCUMENT_EMPTY:
    case XML_ERR_DOCUMENT_START:
      r = "el documento no empieza por un elemento: no es un documento XML";
      break;
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT:
      r = "hay contenido después del final del elemento raíz";
      break;
    case XML_ERR_TAG_NAME_MISMATCH:
      // str1: the element open, int1: its line; str2: the end tag found.
      r = std::string("la etiqueta de cierre </") + Quoted(error.str2) + "> no corresponde a " + Tag(s1) +
          ", abierta en la línea " + std::to_string(n1);
      break;
    case XML_ERR_TAG_NOT_FINISHED:
      r = std::string("el documento termina sin la etiqueta de cierre de ") + Tag(s1) + ", abierta en la línea " +
          std::to_string(n1);
      break;
    case XML_ERR_GT_REQUIRED:
      r = s1 != nullptr ? std::string("la etiqueta ") + Tag(s1) + ", abierta en la línea " + std::to_string(n1) +
                              ", no se cierra con «>»"
                        : "falta «>» al final de una etiqueta";
      break;
    case XML_ERR_LTSLASH_REQUIRED:
      r = "falta «</» en una etiqueta de cierre";
      break;
    case XML_ERR_NAME_REQUIRED: {
      // One code for several places a name was missing; the text tells which.
      const std::string_view said = error.message != nullptr ? error.message : "";
      if (said.find("EntityRef") != std::string_view::npos)
        r = "un «&» no empieza una referencia (un «&» suelto se escribe «&amp;»)";
      else if (said.find("StartTag") != std::string_view::npos)
        r = "un «<» no empieza una etiqueta válida (un «<» suelto se escribe «&lt;»)";
      else if (said.find("attribute") != std::string_view::npos)
        r = "una etiqueta no se cierra con «>» o lleva un atributo mal escrito";
      else
        r = "falta un nombre donde se esperaba";
      break;
    }
    case XML_ERR_SPACE_REQUIRED:
      r = "una etiqueta no se cierra con «>» o le falta un espacio entre atributos";
      break;
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      r = "una referencia que empieza por «&» no termina en «;» (un «&» suelto se escribe «&amp;»)";
      break;
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
      r = std::string("la entidad «&") + Quoted(s1) + ";» no está declarada";
      break;
    case XML_ERR_INVALID_CHAR:
      // The same code for bytes that are not text in the document's encoding
      // ("Input is not proper UTF-8", with the bytes in str1) and for a
      // character that XML does not admit (its code in int1).
      if (s1 != nullptr && std::string_view(s1).rfind("Bytes:", 0) == 0) {
        r = "hay bytes que no son texto en la codificación del documento (UTF-8 si no declara otra): " +
            Quoted(s1 + 6);
      } else {
        r = std::string("hay un carácter que XML no admite (código ") + std::to_string(n1) + ")";
      }
      break;
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_CHARREF:
      r = "una referencia de carácter («&#...;») no es válida";
      break;
    case XML_ERR_UNSUPPORTED_ENCODING:
    case XML_ERR_UNKNOWN_ENCODING:
      r = std::string("el documento declara la codificación «") + Quoted(s1) + "», que no se conoce";
      break;
    case XML_ERR_INVALID_ENCODING:
      r = "el texto no está en la codificación que el documento declara";
      break;
    case XML_ERR_LT_IN_ATTRIBUTE:
      r = "un valor de atributo contiene «<» (se escribe «&lt;»)";
      break;
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
      r = "el valor de un atributo no va entre comillas";
      break;
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
      r = "el valor de un atributo no se cierra o es demasiado largo";
      break;
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
      r = std::string("el atributo «") + Quoted(s1) + "» no tiene valor";
      break;
    case XML_ERR_ATTRIBUTE_REDEFINED:
      r = std::string("el atributo «") + Quoted(s1) + "» aparece dos veces en la misma etiqueta";
      break;
    case XML_ERR_COMMENT_NOT_FINISHED:
      r = "un comentario («<!--») no se cierra";
      break;
    case XML_ERR_CDATA_NOT_FINISHED:
      r = "una sección CDATA no se cierra";
      break;
    case XML_ERR_PI_NOT_FINISHED:
      r = "una instrucción de proceso («<?») no se cierra";
      break;
    case XML_ERR_RESERVED_XML_NAME:
      r = "la declaración XML («<?xml ...?>») solo puede ir al principio del documento";
      break;
    case XML_ERR_XMLDECL_NOT_FINISHED:
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_VERSION_MISSING:
      r = "la declaración XML («<?xml ...?>») no es válida";
      break;
    case XML_ERR_ENTITY_LOOP:
      r = "las entidades se refieren unas a otras sin fin";
      break;
    case XML_ERR_NOT_WELL_BALANCED:
      r = "las etiquetas no se cierran en el orden en que se abrieron";
      break;
    case XML_ERR_INTERNAL_ERROR:
      // libxml2 reports its nesting limit (int1 levels) under this code.
      if (std::string_view(error.message ? error.message : "").find("depth") != std::string_view::npos)
        r = "los elementos se anidan a más de " + std::to_string(n1) + " niveles, más de lo que se admite";
      break;
    case XML_ERR_NO_MEMORY:
      r = std::string_view(error.message ? error.message : "").find("huge") != std::string_view::npos
              ? "un texto o un nombre es más largo de lo que se admite (10 MB)"
              : "no queda memoria para leer el documento";
      break;
    default:
      break;
  }
  if (r.empty()) {
    // A code not described here: libxml2's own words, as the last resort.
    const std::string original = TrimMessage(error.message);
    r = "el documento no está bien formado";
    if (!original.empty()) r += " (" + original + ")";
  }
  return out;
}

std::string NotWellFormedMessage(const std::string& path, const std::string& reason, int line, int column) {
  std::string place;
  if (line > 0) {
    place = "línea " + std::to_string(line);
    if (column > 0) place += ", columna " + std::to_string(column);
    place += ": ";
  }
  return "El archivo «" + path + "» no es un documento XML válido (" + place + reason + ")";
}

}  // namespace tvs::xml_internal
