#include "export/sauce_lists.h"

#include "platform/codepage.h"

namespace tvs {

XmlLoadOptions ExportLoadOptions() {
  XmlLoadOptions options;
  options.read_only = true;
  options.text_element = "salida";
  return options;
}

std::string ListXPath(std::string_view list_name) {
  return "/SERVICIO/SALIDAS/listasal[@seq=\"" + std::string(list_name) + "\"]/listasal";
}

XmlNodeList SelectEntries(const XmlDocument& doc, std::string_view list_name) {
  return doc.Select(ListXPath(list_name));
}

std::string_view TrimControls(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

std::string ValueRule(const XmlNode& node) { return ValueRule(node, ValueSource{}); }

std::string ValueRule(const XmlNode& node, const ValueSource& source) {
  if (node.IsNull()) return {};
  const std::string text = node.Text();
  const std::string_view trimmed = TrimControls(text);
  Windows1252Text converted = ConvertToWindows1252(trimmed);
  if (source.log != nullptr) source.log->Note(source.list, source.entry, source.salida, trimmed, converted);
  return std::move(converted.bytes);
}

namespace {

using Visit = std::function<void(size_t, const Entry&)>;

void VisitEntries(const XmlDocument& doc, std::string_view list_name, ReplacementLog* log, const Visit& visit,
                  const Visit* passed_over) {
  const XmlNodeList entries = SelectEntries(doc, list_name);
  for (size_t i = 0; i < entries.Count(); ++i) {
    const Entry entry(entries.Item(i), list_name, i, log);
    if (entry.Count() < 2) {
      if (passed_over != nullptr) (*passed_over)(i, entry);
      continue;
    }
    visit(i, entry);
  }
}

}  // namespace

void ForEachEntry(const XmlDocument& doc, std::string_view list_name, const Visit& visit) {
  VisitEntries(doc, list_name, nullptr, visit, nullptr);
}

void ForEachEntry(const XmlDocument& doc, std::string_view list_name, ReplacementLog& log, const Visit& visit) {
  VisitEntries(doc, list_name, &log, visit, nullptr);
}

void ForEachEntry(const XmlDocument& doc, std::string_view list_name, ReplacementLog& log, const Visit& visit,
                  const Visit& passed_over) {
  VisitEntries(doc, list_name, &log, visit, &passed_over);
}

std::string EntryLocation(std::string_view list_name, size_t position) {
  return "la entrada " + std::to_string(position + 1) + " de la lista " + std::string(list_name);
}

}  // namespace tvs
