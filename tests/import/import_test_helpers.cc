/*
 * Test helpers that build import fixtures and read back the exporter's XML output. Working tables
 * are written with the engine's own DBF encoder. Solution tables are written by a python-dbf
 * script fed a JSON spec when Linux peers are available, and otherwise by the engine's encoder
 * with its header and deletion flags patched to match. ReadSection and ReadOutputFile walk the
 * SALIDAS element, report each structural mismatch as a non-fatal gtest failure, and return
 * whatever could still be parsed.
 */
#include "import/import_test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/codepage.h"
#include "formats/dbf.h"
#include "support/test_system.h"
#include "working/working_tables.h"

namespace tvs::testing {

// --- Folders and files ---------------------------------------------------------------

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The caller's content goes verbatim into a fixed SERVICIO envelope with one entrada, so it must
// already be well-formed XML.
std::string SauceDocument(std::string_view salidas_content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SERVICIO modulo=\"HORARIOS\">\n"
         "  <ENTRADAS><dato nombre=\"X_CENTRO\">1234</dato></ENTRADAS>\n"
         "  <SALIDAS>" +
         std::string(salidas_content) + "</SALIDAS>\n</SERVICIO>\n";
}

// --- Tables ----------------------------------------------------------------------------

void WriteWorkingTable(const std::string& folder, std::string_view table,
                       const std::vector<Row>& rows, const std::vector<std::string>& omit,
                       const std::string& file_name) {
  std::vector<DbfField> fields;
  // Fields keep the order WorkingTableFields gives, minus any whose name appears in omit.
  for (const DbfField& f : WorkingTableFields(table))
    if (std::find(omit.begin(), omit.end(), f.name) == omit.end()) fields.push_back(f);
  DbfTable t{std::string(table), fields};
  for (const Row& row : rows) {
    t.Append();
    // Row entries naming a column the table lacks, including omitted ones, are skipped silently.
    for (const auto& [field, text] : row)
      if (t.FindField(field) >= 0) t.SetText(field, text);
  }
  // An empty file_name falls back to TableFileName(table).
  WriteFile(folder + "/" + (file_name.empty() ? TableFileName(table) : file_name), EncodeDbf(t));
}

namespace {

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The solution table's fields in the order Tavoleno declares them, MARCO last.
std::vector<std::pair<std::string, std::string>> SolucFields(const SolucLayout& layout) {
  std::vector<std::pair<std::string, std::string>> all = {
      {"ASIG", "C(4)"},  {"PROF", "C(4)"}, {"CODGRUPO", "C(4)"}, {"TURNO", "C(1)"},
      {"NIVEL", "C(5)"}, {"CURSO", "C(3)"}, {"GRUPO", "C(1)"},   {"AULA", "C(4)"},
      {"TAREA", "C(4)"}, {"DIA", layout.dia}, {"HORA", layout.hora}, {"SESIONES", "N(10,2)"},
      {"MARCO", layout.marco}};
  // Names in layout.omit are dropped, and the rest keep their declared order.
  std::vector<std::pair<std::string, std::string>> kept;
  for (auto& f : all)
    if (std::find(layout.omit.begin(), layout.omit.end(), f.first) == layout.omit.end())
      kept.push_back(f);
  return kept;
}

// TURNO, NIVEL, CURSO, GRUPO, SESIONES and any other name yield "", which later becomes null in a
// numeric field or an empty string in a character one.
std::string FieldValue(const SolucRecord& r, const std::string& name) {
  if (name == "ASIG") return r.asig;
  if (name == "PROF") return r.prof;
  if (name == "CODGRUPO") return r.codgrupo;
  if (name == "AULA") return r.aula;
  if (name == "TAREA") return r.tarea;
  if (name == "DIA") return r.dia;
  if (name == "HORA") return r.hora;
  if (name == "MARCO") return r.marco;
  return "";
}

// The script reads a JSON list of table specs. For each it creates a dBase III table in the given
// code page, appends each record's values as a dict keyed by field name, and marks deleted records
// after appending them.
constexpr const char* kWriter = R"(import dbf, json, sys
for spec in json.load(open(sys.argv[1], encoding='utf-8')):
    t = dbf.Table(spec['path'], spec['fields'], codepage=spec['codepage'], dbf_type='db3')
    t.open(dbf.READ_WRITE)
    for r in spec['records']:
        t.append(r['values'])
        if r['deleted']:
            dbf.delete(t[-1])
    t.close()
)";

// The fields text takes the form python-dbf expects, for example "ASIG C(4); PROF C(4); ...".
std::string SolucJson(const std::string& path, const SolucFile& file) {
  const auto fields = SolucFields(file.layout);
  std::string spec_text;
  for (const auto& [name, type] : fields) {
    if (!spec_text.empty()) spec_text += "; ";
    spec_text += name + " " + type;
  }
  std::string json = "{\"path\": " + JsonString(path) + ", \"fields\": " + JsonString(spec_text) +
                     ", \"codepage\": " + JsonString(file.layout.codepage) + ", \"records\": [";
  for (size_t i = 0; i < file.records.size(); ++i) {
    const SolucRecord& record = file.records[i];
    if (i > 0) json += ",";
    json += "{\"deleted\": " + std::string(record.deleted ? "true" : "false") + ", \"values\": {";
    bool first = true;
    for (const auto& [name, type] : fields) {
      const std::string value = FieldValue(record, name);
      std::string literal;
      // Character values are converted from Windows-1252 to UTF-8 for the JSON, and python-dbf
      // re-encodes them into the table's code page. Numeric values go in as raw literals, so they
      // must be valid JSON number text; an empty value becomes null.
      if (type[0] == 'C') literal = JsonString(FromWindows1252(value));
      else literal = value.empty() ? "null" : value;
      if (!first) json += ", ";
      first = false;
      // python-dbf names its fields in lower case.
      std::string key = name;
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      json += JsonString(key) + ": " + literal;
    }
    json += "}}";
  }
  return json + "]}";
}

}  // namespace

namespace {

// A field spec as python-dbf takes it: "C(3)", "N(10,2)", "F(19,4)".
DbfField ParseFieldSpec(const std::string& name, const std::string& spec) {
  // The first character of the spec is cast to DbfType. stoi stops at ',' or ')', so "N(10,2)"
  // gives width 10 and decimals 2, while "C(4)" gives width 4 and decimals 0.
  DbfField f{name, static_cast<DbfType>(spec.at(0)), 0, 0};
  const size_t open = spec.find('('), comma = spec.find(',');
  f.width = static_cast<uint8_t>(std::stoi(spec.substr(open + 1)));
  if (comma != std::string::npos) f.decimals = static_cast<uint8_t>(std::stoi(spec.substr(comma + 1)));
  return f;
}

// The header's language-driver mark python-dbf gives each code page used here.
char LanguageDriverMark(const std::string& codepage) {
  if (codepage == "cp437") return '\x01';
  if (codepage == "cp850") return '\x02';
  if (codepage == "cp1252") return '\x03';
  // An unknown code page records a failure but still returns a mark, so the table is written
  // anyway.
  ADD_FAILURE() << "no language-driver mark known for " << codepage;
  return '\x03';
}

// Windows-1252 text in code page `code_page` ('?' where it has no byte for a
// character).
std::string FromWindows1252To(int code_page, std::string_view text) {
  // Each byte is mapped to the character it stands for in Windows-1252. The loop then scans all
  // 256 bytes of the target page, and the first byte with the same character wins.
  if (code_page == 1252) return std::string(text);
  std::string out;
  for (char c : text) {
    const char32_t wanted = Windows1252Character(static_cast<unsigned char>(c));
    char byte = '?';
    for (int b = 0; b < 256; ++b)
      if (CodePageCharacter(code_page, static_cast<unsigned char>(b)) == wanted) {
        byte = static_cast<char>(b);
        break;
      }
    out += byte;
  }
  return out;
}

// Where python-dbf cannot run (the Windows build, under Wine), the engine's
// own writer makes the solution table in the layout python-dbf gives it:
// numbers with their decimals, the code page's mark, deleted records kept.
// The Linux pass keeps the independent writer.
void WriteSolucWithEngine(const std::string& path, const SolucFile& file) {
  std::vector<DbfField> fields;
  for (const auto& [name, spec] : SolucFields(file.layout)) fields.push_back(ParseFieldSpec(name, spec));
  // Dropping the two-letter prefix turns "cp850" into 850.
  const int code_page = std::stoi(file.layout.codepage.substr(2));
  DbfTable table{"SOLUC", fields};
  for (const SolucRecord& record : file.records) {
    table.Append();
    for (const DbfField& f : fields) {
      const std::string value = FieldValue(record, f.name);
      if (f.type == DbfType::kCharacter) {
        table.SetText(f.name, FromWindows1252To(code_page, value));
      } else if (!value.empty()) {
        char number[64];
        std::snprintf(number, sizeof number, "%.*f", f.decimals, std::strtod(value.c_str(), nullptr));
        table.SetText(f.name, number);
      }
    }
  }
  std::string bytes = EncodeDbf(table);
  // Byte 29 of a dBase header holds the language-driver mark.
  bytes[29] = LanguageDriverMark(file.layout.codepage);
  // Bytes 8–9 hold the header length and bytes 10–11 the record length, both little-endian. Record
  // i starts at header + i*length, and its first byte is the deletion flag. With header 449 and
  // length 50, record 2's flag sits at 549.
  const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const size_t length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  for (size_t i = 0; i < file.records.size(); ++i)
    if (file.records[i].deleted) bytes[header + i * length] = '*';
  WriteFile(path, bytes);
}

}  // namespace

void WriteSolucFiles(const std::string& folder, const std::vector<SolucFile>& files) {
  // Without Linux peers, the engine's writer produces every file and no Python is run.
  if (!test::HasLinuxPeers()) {
    for (const SolucFile& file : files) WriteSolucWithEngine(folder + "/" + file.file_name, file);
    return;
  }
  std::string json = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) json += ",";
    json += SolucJson(folder + "/" + files[i].file_name, files[i]);
  }
  json += "]";

  // The script and spec are written into the target folder under dot-prefixed names and removed
  // after the run, whatever its outcome.
  const std::string script = folder + "/.write_soluc.py";
  const std::string spec = folder + "/.soluc.json";
  WriteFile(script, kWriter);
  WriteFile(spec, json);
  // Paths are single-quoted for the shell, and stderr is merged into stdout so that Python errors
  // show up in the failure message.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + spec + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // If popen fails, the status is -1, which is reported like any nonzero exit.
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  std::filesystem::remove(script);
  std::filesystem::remove(spec);
  if (status != 0) ADD_FAILURE() << "python-dbf could not write SOLUC: " << output;
  // Even after a zero exit, each expected file is checked for existence.
  for (const SolucFile& file : files)
    if (!Exists(folder + "/" + file.file_name)) ADD_FAILURE() << "python-dbf wrote no " << file.file_name;
}

void WriteSoluc(const std::string& folder, const std::vector<SolucRecord>& records,
                const SolucLayout& layout, const std::string& file_name) {
  WriteSolucFiles(folder, {{records, layout, file_name}});
}

// A baseline record with every field set; tests vary one field at a time through With.
SolucRecord Lesson() {
  SolucRecord r;
  r.prof = "P1";
  r.asig = "MAT";
  r.codgrupo = "1A";
  r.aula = "A1";
  r.tarea = "T1";
  r.dia = "2";
  r.hora = "5";
  r.marco = "0";
  return r;
}

// The record is taken by value and changed through a pointer to member, as in With(Lesson(),
// &SolucRecord::aula, "B2").
SolucRecord With(SolucRecord r, std::string SolucRecord::*field, std::string value) {
  r.*field = std::move(value);
  return r;
}

// --- Reading the output section -------------------------------------------------------

namespace {

bool IsElementNamed(XmlNode n, const char* name) { return n.Kind() == XmlNodeKind::kElement && n.Name() == name; }

// The single attribute of an element, which must be `name`.
std::string OnlyAttribute(XmlNode n, const char* name) {
  // Comparing the whole name list fails on an extra attribute as well as a missing one. An empty
  // string is returned in either case.
  if (n.AttributeNames() != std::vector<std::string>{name}) {
    ADD_FAILURE() << "<" << n.Name() << "> should carry exactly the attribute " << name;
    return "";
  }
  return n.Attribute(name);
}

// A salida: exactly the dato attribute, and at most one text child.
std::pair<std::string, std::string> ReadSalida(XmlNode n) {
  if (!IsElementNamed(n, "salida")) {
    ADD_FAILURE() << "expected <salida>, found node " << n.Name();
    return {};
  }
  const std::string dato = OnlyAttribute(n, "dato");
  const XmlNodeList children = n.Children();
  // Non-text children are reported, but n.Text() is still returned.
  for (size_t i = 0; i < children.Count(); ++i)
    if (children.Item(i).Kind() != XmlNodeKind::kText) ADD_FAILURE() << "salida " << dato << " holds a non-text node";
  return {dato, n.Text()};
}

// Any child that is not an element is reported and left out of the result.
std::vector<XmlNode> Children(XmlNode n) {
  std::vector<XmlNode> out;
  const XmlNodeList children = n.Children();
  for (size_t i = 0; i < children.Count(); ++i) {
    const XmlNode c = children.Item(i);
    if (c.Kind() != XmlNodeKind::kElement) {
      ADD_FAILURE() << "<" << n.Name() << "> holds a node that is not an element (kind "
                    << static_cast<int>(c.Kind()) << ")";
      continue;
    }
    out.push_back(c);
  }
  return out;
}

constexpr const char* kLessonDatos[6] = {"X_ACTIVIDAD",  "N_DIASEMANA", "X_TRAMO",
                                         "X_DEPCENTRO", "X_MATERIAOMC", "X_UNIDAD"};

}  // namespace

// The expected layout is an attribute-free ERROR element first, then teacher listasal elements.
// Each teacher holds X_EMPLEADO and F_TOMAPOS salidas followed by lesson listasal elements, and
// each lesson holds six salidas in kLessonDatos order.
SectionOut ReadSection(XmlNode section) {
  SectionOut out;
  if (!section || section.Name() != "SALIDAS") {
    ADD_FAILURE() << "no SALIDAS section";
    return out;
  }
  if (!section.AttributeNames().empty()) ADD_FAILURE() << "SALIDAS carries attributes";
  const auto children = Children(section);
  if (children.empty() || !IsElementNamed(children[0], "ERROR")) {
    ADD_FAILURE() << "SALIDAS does not start with ERROR";
    return out;
  }
  if (!children[0].AttributeNames().empty()) ADD_FAILURE() << "ERROR carries attributes";
  // ERROR's salidas are collected in document order, and it may hold none.
  for (XmlNode s : Children(children[0])) out.error.push_back(ReadSalida(s));

  for (size_t i = 1; i < children.size(); ++i) {
    const XmlNode t = children[i];
    if (!IsElementNamed(t, "listasal")) {
      ADD_FAILURE() << "teacher entry " << i << " is <" << t.Name() << ">";
      continue;
    }
    TeacherOut teacher;
    teacher.seq = OnlyAttribute(t, "seq");
    const auto parts = Children(t);
    if (parts.size() < 2) {
      ADD_FAILURE() << teacher.seq << " lacks its two salida";
      continue;
    }
    // The first two parts are read by position. Their dato names are checked with EXPECT_EQ, but
    // the values are stored even when the names differ.
    auto [d0, v0] = ReadSalida(parts[0]);
    auto [d1, v1] = ReadSalida(parts[1]);
    EXPECT_EQ(d0, "X_EMPLEADO") << teacher.seq;
    EXPECT_EQ(d1, "F_TOMAPOS") << teacher.seq;
    teacher.x_empleado = v0;
    teacher.f_tomapos = v1;
    for (size_t k = 2; k < parts.size(); ++k) {
      LessonOut lesson;
      if (!IsElementNamed(parts[k], "listasal")) {
        ADD_FAILURE() << teacher.seq << " holds <" << parts[k].Name() << ">";
        continue;
      }
      lesson.seq = OnlyAttribute(parts[k], "seq");
      const auto salidas = Children(parts[k]);
      EXPECT_EQ(salidas.size(), 6u) << teacher.seq << "/" << lesson.seq;
      // At most six salidas are read even when the count check fails, which keeps the index inside
      // lesson.values.
      for (size_t v = 0; v < salidas.size() && v < 6; ++v) {
        auto [dato, value] = ReadSalida(salidas[v]);
        EXPECT_EQ(dato, kLessonDatos[v]) << teacher.seq << "/" << lesson.seq;
        lesson.values[v] = value;
      }
      teacher.lessons.push_back(lesson);
    }
    out.teachers.push_back(teacher);
  }
  return out;
}

SectionOut ReadOutputFile(const std::string& path) {
  XmlDocument doc;
  doc.LoadWellFormed(path);
  const XmlNodeList children = doc.Root().Children();
  // The section is the root's last element child, whatever its name, and ReadSection then checks
  // that it is SALIDAS. Separately, exactly one SALIDAS child must exist.
  XmlNode last;
  for (size_t i = 0; i < children.Count(); ++i)
    if (children.Item(i).Kind() == XmlNodeKind::kElement) last = children.Item(i);
  if (!last) {
    ADD_FAILURE() << path << ": root has no child element";
    return {};
  }
  EXPECT_EQ(doc.Root().ChildElements("SALIDAS").Count(), 1u) << path;
  return ReadSection(last);
}

std::vector<std::string> RootChildNames(const XmlDocument& doc) {
  std::vector<std::string> names;
  const XmlNodeList children = doc.Root().Children();
  for (size_t i = 0; i < children.Count(); ++i)
    if (children.Item(i).Kind() == XmlNodeKind::kElement) names.push_back(children.Item(i).Name());
  return names;
}

// A null node yields false.
bool HasNoChildNodes(XmlNode node) { return node && node.Children().Count() == 0; }

}  // namespace tvs::testing
