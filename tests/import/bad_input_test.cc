// The catalogue of hostile and broken input, for both runs. Every case starts
// from the same scene: a working folder holding the tables of the example
// export and the example SOLUC, and a folder holding the chosen XML file.
// Each case spoils one thing, runs the export or the import, and checks that
// the run ends with a message that names what is at fault and that both
// folders are byte for byte as they were, with no file added or removed.
//
// How a run is set apart, and how another process holds a file or a folder
// is made unwritable, is the system's part: bad_input_runner.h.
#include <libxml/xmlstring.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "import/bad_input_runner.h"
#include "import/import_run.h"
#include "import/import_test_helpers.h"
#include "formats/dbf.h"
#include "platform/error.h"
#include "platform/files.h"
#include "working/working_set.h"

namespace tvs {

namespace testing {

// Relative paths make the maps of one root comparable over time; a folder is recorded by a marker
// instead of bytes, so an added or removed empty folder also shows as a difference.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(e.path(), folder).string();
    all[rel] = e.is_directory() ? "<carpeta>" : ReadBytes(e.path().string());
  }
  return all;
}

}  // namespace testing

namespace {

namespace fs = std::filesystem;
using testing::FileHolder;
using testing::OpenWatch;
using testing::Outcome;
using testing::ReadOnlyByPermissions;
using testing::Setting;
using testing::Snapshot;
using testing::ReadBytes;
using testing::WriteFile;

const std::string kExample = std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml";
const std::string kExampleSoluc = std::string(TVS_SOURCE_DIR) + "/examples/SOLUC.DBF";

// The time-frame dialog with both frames of the example selected.
class BothFrames : public FrameChooser {
 public:
  // Each frame code is padded with spaces to 10 characters, and the two are joined.
  std::string ChooseFrames(const SauceDocument&, const std::string&) override { return "JM01      JT01      "; }
};

// --- The scene -----------------------------------------------------------------

struct Scene {
  // root comes first because the members below are initialised in declaration order from it.
  testing::TempFolder root;
  std::string vtemp = root.File("vtemp");
  std::string docs = root.File("docs");
  std::string chosen = docs + "/sauce-export.xml";  // the import's chosen file

  std::string Doc(const std::string& name) const { return docs + "/" + name; }
  std::string Table(const std::string& file) const { return vtemp + "/" + file; }
};

// Replaces only the first match; when the example lacks `from`, the test is marked failed and the
// text is returned unchanged, so the case still runs.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "the example no longer holds «" << from << "»";
    return text;
  }
  return text.replace(at, from.size(), to);
}

// The example without the list `name` (a listasal with entries inside).
std::string WithoutList(std::string text, const std::string& name) {
  const size_t start = text.find("<listasal seq=\"" + name + "\">");
  // The list ends where the next listasal with a seq attribute begins, or at </SALIDAS> when it is
  // the last; min picks whichever comes first.
  const size_t next = text.find("<listasal seq=", start + 1);
  const size_t end = text.find("</SALIDAS>", start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "the example has no list " << name;
    return text;
  }
  return text.erase(start, std::min(next, end) - start);
}

// Header numbers in a dBase file are little-endian: PutU16 at 10 with 0x1234 writes 0x34, then
// 0x12.
void PutU16(std::string& b, size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}
unsigned GetU16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}

// The example SOLUC with its header changed by `damage`.
std::string DamagedSoluc(const std::function<void(std::string&)>& damage) {
  // Each call starts from a fresh copy of the example SOLUC, so damages never pile up between
  // cases.
  std::string b = ReadBytes(kExampleSoluc);
  damage(b);
  return b;
}

// A table like `original` without `field`, or with `value` in the first
// record's `field`: written by our own table layer.
void RewriteTable(const std::string& path, const std::string& name,
                  const std::function<DbfTable(const DbfTable&)>& change) {
  // The table is read, changed and written back through the converter's own DBF layer, so apart
  // from the one change it stays well formed.
  WriteFile(path, EncodeDbf(change(ParseDbf(ReadBytes(path), name))));
}

DbfTable WithoutField(const DbfTable& t, const std::string& field) {
  const size_t gone = t.FieldIndex(field);  // letter case ignored
  std::vector<DbfField> fields;
  for (size_t f = 0; f < t.fields().size(); ++f)
    if (f != gone) fields.push_back(t.fields()[f]);
  DbfTable out(t.name(), fields);
  for (size_t r = 0; r < t.RecordCount(); ++r) {
    out.Append();
    // f walks the old fields and `to` the new ones, which fall one place behind once the dropped
    // field is passed.
    for (size_t f = 0, to = 0; f < t.fields().size(); ++f)
      if (f != gone) out.SetText(r, to++, t.Text(r, f));
  }
  return out;
}

DbfTable WithValue(const DbfTable& t, const std::string& field, const std::string& value) {
  // Only record 0 changes, which the expected messages call registro 1.
  DbfTable out = t;
  out.SetText(0, out.FieldIndex(field), value);
  return out;
}

// --- The cases ----------------------------------------------------------------------------

enum class RunKind { kExport, kImport };

// What a case's preparation hands to the run.
struct Input {
  RunKind run = RunKind::kExport;
  std::string xml;                   // the file chosen
  std::vector<std::string> message;  // pieces the message must hold
  Setting setting = Setting::kPlain;
  std::string target;                // file or folder of the setting
  std::string secret;                // a file the run must never open
};

struct Case {
  const char* name;
  ErrorKind kind;  // of the Error the run ends with
  // prepare writes its damage into the scene and returns what the run and the checks need.
  std::function<Input(const Scene&)> prepare;
};

// Writes `bytes` as the chosen document `name` and exports it.
Input ExportOf(const Scene& s, const std::string& name, const std::string& bytes,
               std::vector<std::string> message) {
  // The document goes under the docs folder, so it is part of the snapshot taken before the run.
  WriteFile(s.Doc(name), bytes);
  Input in;
  in.run = RunKind::kExport;
  in.xml = s.Doc(name);
  in.message = std::move(message);
  return in;
}

// Import cases damage the tables themselves; xml stays empty because the import always reads the
// scene's chosen file.
Input ImportWith(std::vector<std::string> message) {
  Input in;
  in.run = RunKind::kImport;
  in.message = std::move(message);
  return in;
}

std::string Example() { return ReadBytes(kExample); }

// Ten entities, each but the first made of ten references to the one before: a9 would expand to
// 10^9 copies of a0, 4 × 10^9 bytes.
std::string BillionLaughs() {
  std::string dtd = "<!ENTITY a0 \"jaja\">";
  for (int i = 1; i < 10; ++i) {
    dtd += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&a" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE SERVICIO [" + dtd + "]>\n<SERVICIO>&a9;</SERVICIO>\n";
}

// One internal entity of 100 KB referenced 50 000 times: 5 GB of text if
// it were expanded.
std::string Amplification() {
  std::string refs;
  // 50 000 references of 100 000 bytes each come to 5 × 10^9 bytes, from a file of about 250 KB.
  for (int i = 0; i < 50000; ++i) refs += "&e;";
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE SERVICIO [<!ENTITY e \"" + std::string(100000, 'x') +
         "\">]>\n<SERVICIO><SALIDAS><listasal seq=\"MATERIAS\"><listasal><salida>" + refs +
         "</salida></listasal></listasal></SALIDAS></SERVICIO>\n";
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // --- The export document ---
      {"not XML", ErrorKind::kBadInput,
       [](const Scene& s) {
         return ExportOf(s, "notas.xml", "Horario provisional: lunes 8:15 matemáticas\n",
                         {"El archivo «" + s.Doc("notas.xml") + "» no es un documento XML válido", "línea 1"});
       }},
      {"truncated XML", ErrorKind::kBadInput,
       [](const Scene& s) {
         const std::string whole = Example();
         // Cut at half its bytes, so elements are still open where the file ends.
         return ExportOf(s, "cortado.xml", whole.substr(0, whole.size() / 2),
                         {"El archivo «" + s.Doc("cortado.xml") + "» no es un documento XML válido", "línea "});
       }},
      {"root other than SERVICIO", ErrorKind::kBadInput,
       [](const Scene& s) {
         return ExportOf(s, "plantilla.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLANTILLA><SALIDAS/></PLANTILLA>\n",
                         {"El archivo «" + s.Doc("plantilla.xml") +
                          "» no es una exportación de Sauce: su elemento raíz es «PLANTILLA», no SERVICIO"});
       }},
      {"external entity naming a local file", ErrorKind::kBadInput,
       [](const Scene& s) {
         // The secret lies under root but outside both folders: it is still in the snapshot, it
         // must never be opened, and its text must never reach the message.
         const std::string secret = s.root.File("secreto.txt");
         WriteFile(secret, "CLAVE-SECRETA-1234");
         Input in = ExportOf(s, "entidad.xml",
                             "<?xml version=\"1.0\"?>\n<!DOCTYPE SERVICIO [\n<!ENTITY robo SYSTEM \"file://" + secret +
                                 "\">\n]>\n<SERVICIO><SALIDAS><listasal seq=\"PROFESORES\"><listasal><salida>&robo;"
                                 "</salida><salida>x</salida></listasal></listasal></SALIDAS></SERVICIO>\n",
                             {"El archivo «" + s.Doc("entidad.xml") + "»", "declara entidades", "línea 3"});
         in.secret = secret;
         return in;
       }},
      {"external parameter entity naming a local file", ErrorKind::kBadInput,
       [](const Scene& s) {
         const std::string secret = s.root.File("secreto.dtd");
         WriteFile(secret, "<!ENTITY robo \"CLAVE-SECRETA-1234\">");
         // The entity that reads the secret is declared in the external file, so only the
         // parameter entity ties the document to it.
         Input in = ExportOf(s, "parametro.xml",
                             "<?xml version=\"1.0\"?>\n<!DOCTYPE SERVICIO [\n<!ENTITY % p SYSTEM \"file://" + secret +
                                 "\">\n%p;\n]>\n<SERVICIO>&robo;</SERVICIO>\n",
                             {"El archivo «" + s.Doc("parametro.xml") + "»"});
         in.secret = secret;
         return in;
       }},
      {"entity expansion bomb", ErrorKind::kBadInput,
       [](const Scene& s) {
         return ExportOf(s, "bomba.xml", BillionLaughs(), {"El archivo «" + s.Doc("bomba.xml") + "»"});
       }},
      {"entity amplification", ErrorKind::kBadInput,
       [](const Scene& s) {
         return ExportOf(s, "amplificacion.xml", Amplification(),
                         {"El archivo «" + s.Doc("amplificacion.xml") + "»", "declara entidades", "línea 2"});
       }},
      {"huge text value", ErrorKind::kBadInput,
       [](const Scene& s) {
         // Beyond libxml2's 10 MB limit for one text without XML_PARSE_HUGE.
         const std::string doc = Replaced(Example(), "<salida>Matem\xE1ticas</salida>",
                                          "<salida>" + std::string(12'000'000, 'M') + "</salida>");
         return ExportOf(s, "enorme.xml", doc, {"El archivo «" + s.Doc("enorme.xml") + "» no es un documento XML válido", "línea 10",
                                                        "más largo de lo que se admite"});
       }},
      {"elements nested too deep", ErrorKind::kBadInput,
       [](const Scene& s) {
         std::string deep;
         // 300 levels inside one <salida>, beyond the 256 the message names.
         for (int i = 0; i < 300; ++i) deep += "<a>";
         const std::string doc = Replaced(Example(), "<salida>Matem\xE1ticas</salida>", "<salida>" + deep + "</salida>");
         return ExportOf(s, "profundo.xml", doc,
                         {"El archivo «" + s.Doc("profundo.xml") + "» no es un documento XML válido", "línea 10",
                          "los elementos se anidan a más de 256 niveles, más de lo que se admite"});
       }},
      {"huge attribute value", ErrorKind::kBadInput,
       [](const Scene& s) {
         // The same 12 000 000 bytes, this time as an attribute value.
         const std::string doc =
             Replaced(Example(), "<listasal seq=\"MATERIAS\">", "<listasal seq=\"" + std::string(12'000'000, 'M') + "\">");
         return ExportOf(s, "atributo.xml", doc, {"El archivo «" + s.Doc("atributo.xml") + "» no es un documento XML válido", "línea 9"});
       }},
      {"bytes that are not UTF-8 in a UTF-8 document", ErrorKind::kBadInput,
       [](const Scene& s) {
         // The byte 0xED starts a three-byte UTF-8 sequence, and the 's' after it cannot continue
         // one.
         return ExportOf(s, "latin1.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERVICIO><SALIDAS>\n<listasal seq=\"AULAS\">"
                         "<listasal><salida>1</salida><salida>Laboratorio de F\xEDsica</salida></listasal>"
                         "</listasal></SALIDAS></SERVICIO>\n",
                         {"El archivo «" + s.Doc("latin1.xml") + "» no es un documento XML válido", "línea 3",
                          "UTF-8"});
       }},
      {"control character in a value", ErrorKind::kBadInput,
       [](const Scene& s) {
         // The byte 0x01 is not allowed in XML 1.0 text, hence código 1 in the message.
         const std::string doc = Replaced(Example(), "<salida>Matem\xE1ticas</salida>", "<salida>Mate\x01m\xE1ticas</salida>");
         return ExportOf(s, "control.xml", doc, {"El archivo «" + s.Doc("control.xml") + "» no es un documento XML válido", "línea 10",
                                                 "hay un carácter que XML no admite (código 1)"});
       }},
      {"control character as a character reference", ErrorKind::kBadInput,
       [](const Scene& s) {
         // &#1; names the same character, which XML 1.0 forbids even written as a reference.
         const std::string doc = Replaced(Example(), "<salida>Matem\xE1ticas</salida>", "<salida>Mate&#1;m\xE1ticas</salida>");
         return ExportOf(s, "referencia.xml", doc,
                         {"El archivo «" + s.Doc("referencia.xml") + "» no es un documento XML válido", "línea 10"});
       }},
      {"minutes that are not a number", ErrorKind::kBadInput,
       [](const Scene& s) {
         const std::string doc = Replaced(Example(), "<salida>240</salida>", "<salida>dos horas</salida>");
         return ExportOf(s, "minutos.xml", doc,
                         {"Los minutos «dos horas» de la entrada 1 de la lista MATERIAS no son un número entero"});
       }},
      {"start time that is not a time", ErrorKind::kBadInput,
       [](const Scene& s) {
         const std::string doc = Replaced(Example(), "<salida dato=\"INICIO\">8:15</salida>", "<salida dato=\"INICIO\">ocho</salida>");
         return ExportOf(s, "horas.xml", doc,
                         {"La hora de inicio «ocho» del intervalo 1 (código 5101) de la lista INTERVALOS no es válida"});
       }},
      {"end time that is not a time", ErrorKind::kBadInput,
       [](const Scene& s) {
         const std::string doc = Replaced(Example(), "<salida dato=\"FIN\">9:10</salida>", "<salida dato=\"FIN\">:</salida>");
         return ExportOf(s, "fin.xml", doc,
                         {"La hora de fin «:» del intervalo 1 (código 5101) de la lista INTERVALOS no es válida"});
       }},
      {"no time frames", ErrorKind::kBadInput,
       [](const Scene& s) {
         // Removes the whole JORNADAS list, so there is no frame to choose.
         return ExportOf(s, "sinmarcos.xml", WithoutList(Example(), "JORNADAS"),
                         {"El documento no contiene ningún marco horario (lista JORNADAS)"});
       }},
      {"working table held by another process", ErrorKind::kInUse,
       [](const Scene& s) {
         // The holder locks a table that the scene's export has already written.
         Input in = ExportOf(s, "sauce.xml", Example(), {"ASIGT", s.Table("ASIGT.DBF"), "en uso por otro programa"});
         in.setting = Setting::kHeldByAnotherProgram;
         in.target = s.Table("ASIGT.DBF");
         return in;
       }},
      {"read-only working folder", ErrorKind::kInputOutput,
       [](const Scene& s) {
         // Only the start of the message is fixed: the system's own reason follows the colon.
         Input in = ExportOf(s, "sauce.xml", Example(), {"la carpeta de trabajo " + s.vtemp + ": "});
         in.setting = Setting::kReadOnlyFolder;
         in.target = s.vtemp;
         return in;
       }},
      {"full disk under the working folder", ErrorKind::kNoSpace,
       [](const Scene& s) {
         // The table's name is left open, since it is whichever table the run writes when the disk
         // is full.
         Input in = ExportOf(s, "sauce.xml", Example(),
                             {"No queda espacio en el disco para escribir la tabla ", " en la carpeta de trabajo " + s.vtemp});
         in.setting = Setting::kFullDisk;
         in.target = s.vtemp;
         return in;
       }},

      // --- The solution table and the working tables ---
      {"SOLUC cut inside its header", ErrorKind::kDamaged,
       [](const Scene& s) {
         // 20 bytes stop inside the 32-byte dBase header.
         WriteFile(s.Table("SOLUC.DBF"), ReadBytes(kExampleSoluc).substr(0, 20));
         return ImportWith({"La tabla SOLUC está dañada", "20 bytes"});
       }},
      {"SOLUC cut inside its field descriptors", ErrorKind::kDamaged,
       [](const Scene& s) {
         // 100 bytes end among the field descriptors, which start at byte 32.
         WriteFile(s.Table("SOLUC.DBF"), ReadBytes(kExampleSoluc).substr(0, 100));
         return ImportWith({"La tabla SOLUC está dañada", "descriptores de campo"});
       }},
      {"SOLUC cut inside its records", ErrorKind::kDamaged,
       [](const Scene& s) {
         const std::string whole = ReadBytes(kExampleSoluc);
         // Dropping the last 200 bytes leaves fewer records than the header counts.
         WriteFile(s.Table("SOLUC.DBF"), whole.substr(0, whole.size() - 200));
         return ImportWith({"La tabla SOLUC está dañada", "registros pero el archivo solo contiene"});
       }},
      {"SOLUC header claiming more records", ErrorKind::kDamaged,
       [](const Scene& s) {
         // Bytes 4 to 7 hold the record count; 0xFFFFFFFF is the 4294967295 the message must
         // quote.
         WriteFile(s.Table("SOLUC.DBF"), DamagedSoluc([](std::string& b) { PutU32(b, 4, 0xFFFFFFFFu); }));
         return ImportWith({"La tabla SOLUC está dañada", "la cabecera dice 4294967295 registros"});
       }},
      {"SOLUC header with a record length too short for its fields", ErrorKind::kDamaged,
       [](const Scene& s) {
         // Bytes 10 and 11 hold the record length, here 3 bytes short of what the fields need.
         WriteFile(s.Table("SOLUC.DBF"), DamagedSoluc([](std::string& b) { PutU16(b, 10, GetU16(b, 10) - 3); }));
         return ImportWith({"La tabla SOLUC está dañada", "la longitud de registro", "no coincide con los campos"});
       }},
      {"SOLUC header with a record length beyond the file", ErrorKind::kDamaged,
       [](const Scene& s) {
         // A record length of 65535 makes the records the header counts outgrow the file.
         WriteFile(s.Table("SOLUC.DBF"), DamagedSoluc([](std::string& b) { PutU16(b, 10, 0xFFFF); }));
         return ImportWith({"La tabla SOLUC está dañada", "registros pero el archivo solo contiene"});
       }},
      {"SOLUC header length short of its descriptors", ErrorKind::kDamaged,
       [](const Scene& s) {
         // Bytes 8 and 9 hold the header length; 64 leaves room for the 32-byte header and a
         // single descriptor.
         WriteFile(s.Table("SOLUC.DBF"), DamagedSoluc([](std::string& b) { PutU16(b, 8, 64); }));
         return ImportWith({"La tabla SOLUC está dañada", "la longitud de cabecera 64 no alcanza"});
       }},
      {"SOLUC header length beyond the file", ErrorKind::kDamaged,
       [](const Scene& s) {
         // 65535 as the header length, more than the file holds.
         WriteFile(s.Table("SOLUC.DBF"), DamagedSoluc([](std::string& b) { PutU16(b, 8, 0xFFFF); }));
         return ImportWith({"La tabla SOLUC está dañada", "la longitud de cabecera 65535 excede el tamaño"});
       }},
      {"SOLUC lacking a field the import reads", ErrorKind::kDamaged,
       [](const Scene& s) {
         // Rewritten by the DBF layer, so the table is well formed and only lacks MARCO.
         RewriteTable(s.Table("SOLUC.DBF"), "SOLUC", [](const DbfTable& t) { return WithoutField(t, "MARCO"); });
         return ImportWith({"La tabla SOLUC no tiene el campo MARCO"});
       }},
      {"working table lacking a field the import reads", ErrorKind::kDamaged,
       [](const Scene& s) {
         RewriteTable(s.Table("PROFT.DBF"), "PROFT", [](const DbfTable& t) { return WithoutField(t, "X_EMPLEADO"); });
         // PROFT is one of the working tables the import reads, so a missing field there must be
         // refused like one in SOLUC.
         return ImportWith({"La tabla PROFT no tiene el campo X_EMPLEADO"});
       }},
      {"SOLUC day that is not a number", ErrorKind::kDamaged,
       [](const Scene& s) {
         RewriteTable(s.Table("SOLUC.DBF"), "SOLUC", [](const DbfTable& t) { return WithValue(t, "DIA", "LU"); });
         return ImportWith({"La tabla SOLUC, campo DIA, registro 1: «LU» no es un número"});
       }},
      {"control character in a working table", ErrorKind::kBadInput,
       [](const Scene& s) {
         // The two string pieces keep \x01 from taking the digits after it as more hex digits; the
         // message must show the byte as 0x01.
         RewriteTable(s.Table("PROFT.DBF"), "PROFT", [](const DbfTable& t) { return WithValue(t, "X_EMPLEADO", "70\x01" "01"); });
         return ImportWith({"La tabla PROFT, registro 1, campo X_EMPLEADO", "0x01"});
       }},
      {"chosen document that is not XML", ErrorKind::kBadInput,
       [](const Scene& s) {
         // Overwrites the scene's chosen file, which the import reads to build its output.
         WriteFile(s.chosen, "PK\x03\x04 una hoja de cálculo");
         Input in = ImportWith({"El archivo «" + s.chosen + "» no es un documento XML válido"});
         return in;
       }},
      {"SOLUC held by another process", ErrorKind::kInUse,
       [](const Scene& s) {
         Input in = ImportWith({"SOLUC", s.Table("SOLUC.DBF"), "en uso por otro programa"});
         in.setting = Setting::kHeldByAnotherProgram;
         in.target = s.Table("SOLUC.DBF");
         return in;
       }},
      {"working table held by another process, at import", ErrorKind::kInUse,
       [](const Scene& s) {
         Input in = ImportWith({"PROFT", s.Table("PROFT.DBF"), "en uso por otro programa"});
         in.setting = Setting::kHeldByAnotherProgram;
         in.target = s.Table("PROFT.DBF");
         return in;
       }},
      {"working folder held by another converter, at export", ErrorKind::kInUse,
       [](const Scene& s) {
         Input in = ExportOf(s, "sauce.xml", Example(),
                             {"La carpeta de trabajo " + s.vtemp + " está en uso por otro proceso de conversión"});
         in.setting = Setting::kHeldByAnotherConverter;
         // The holder opens the lock file without creating it, so it must already be in the
         // working folder after the scene's export.
         in.target = s.Table(kLockFileName);
         return in;
       }},
      {"working folder held by another converter, at import", ErrorKind::kInUse,
       [](const Scene& s) {
         Input in = ImportWith({"La carpeta de trabajo " + s.vtemp + " está en uso por otro proceso de conversión"});
         in.setting = Setting::kHeldByAnotherConverter;
         in.target = s.Table(kLockFileName);
         return in;
       }},
      {"read-only output folder", ErrorKind::kInputOutput,
       [](const Scene& s) {
         // The output document's name is the chosen file's name with a prefix, and the message
         // must quote its path.
         Input in = ImportWith({s.Doc("ResultadoVelmarsauce-export.xml")});
         in.setting = Setting::kReadOnlyFolder;
         in.target = s.docs;
         return in;
       }},
      {"full disk under the output folder", ErrorKind::kNoSpace,
       [](const Scene& s) {
         Input in = ImportWith({"No queda espacio en el disco", s.Doc("ResultadoVelmarsauce-export.xml")});
         in.setting = Setting::kFullDisk;
         in.target = s.docs;
         return in;
       }},
  };
  return cases;
}

// xmlCheckUTF8 returns 0 for invalid UTF-8 and reads only up to the first NUL byte.
bool IsUtf8(const std::string& text) { return xmlCheckUTF8(reinterpret_cast<const xmlChar*>(text.c_str())) != 0; }

// Generous bounds: an unbounded expansion would take minutes and gigabytes.
constexpr double kMaxSeconds = 30;
// 512 MiB of growth in peak resident size.
constexpr long kMaxGrowthKb = 512 * 1024;

class BadInputTest : public ::testing::TestWithParam<Case> {};

TEST_P(BadInputTest, GivesAClearMessageAndChangesNothing) {
  // A run waits this long for a converter that holds the working folder.
  SetFolderLockWaitForTesting(std::chrono::milliseconds(200));
  const Case& c = GetParam();
  Scene s;
  fs::create_directories(s.vtemp);
  fs::create_directories(s.docs);
  WriteFile(s.chosen, ReadBytes(kExample));
  BothFrames chooser;
  // Exporting with both frames gives the working tables every case spoils or reads.
  ExportRun(s.chosen, s.vtemp, chooser);  // the working set every case starts from
  // The example SOLUC goes beside the exported tables, ready for the import cases to read or
  // damage.
  WriteFile(s.Table("SOLUC.DBF"), ReadBytes(kExampleSoluc));

  // prepare runs after the scene is built and before the snapshot, so its damage is part of the
  // state the run must leave unchanged.
  const Input in = c.prepare(s);
  if (in.setting == Setting::kReadOnlyFolder && !testing::ReadOnlyFolderUnavailable().empty())
    GTEST_SKIP() << testing::ReadOnlyFolderUnavailable();
  // The whole root: both folders, any secret file, and anything a run might add beside them.
  const auto before = Snapshot(s.root.path());
  std::unique_ptr<FileHolder> holder;
  if (in.setting == Setting::kHeldByAnotherProgram || in.setting == Setting::kHeldByAnotherConverter) {
    holder = std::make_unique<FileHolder>(in.setting, in.target);
    // Without the lock in place the case would check nothing, so it stops here.
    ASSERT_TRUE(holder->held()) << "the other process could not hold " << in.target;
  }
  std::unique_ptr<ReadOnlyByPermissions> read_only;
  // Set before RunApart, so the run meets the permissions already in place.
  if (in.setting == Setting::kReadOnlyFolder) read_only = std::make_unique<ReadOnlyByPermissions>(in.target);
  std::unique_ptr<OpenWatch> watch;
  if (!in.secret.empty() && OpenWatch::Available()) {
    watch = std::make_unique<OpenWatch>(in.secret);
    ASSERT_TRUE(watch->Working());
  }

  // The run may happen in another process, so everything it yields comes back through Outcome.
  const Outcome out = testing::RunApart(in.setting, in.target, [&] {
    BothFrames chooser;
    if (in.run == RunKind::kExport) {
      ExportRun(in.xml, s.vtemp, chooser);
    } else {
      // The import always reads the scene's chosen document; in.xml is used by the export only.
      ImportRun(s.chosen, s.vtemp);
    }
  });

  // The permissions are restored and the lock released before the checks, so the snapshot below
  // can read every file again.
  read_only.reset();
  holder.reset();
  // 'E' means the run ended with a tvs::Error; 'X', 'N' and '?' all fail here.
  EXPECT_EQ(out.kind, 'E') << out.message;
  EXPECT_EQ(out.error_kind, static_cast<int>(c.kind))
      << "kind " << (out.error_kind < 0 ? "-" : ErrorKindName(static_cast<ErrorKind>(out.error_kind))) << ": "
      << out.message;
  // The place an Error names must appear in its message; an empty place passes, as find of an
  // empty string returns 0.
  EXPECT_NE(out.message.find(out.place), std::string::npos) << "the place «" << out.place << "» not in: " << out.message;
  for (const std::string& piece : in.message)
    EXPECT_NE(out.message.find(piece), std::string::npos) << "«" << piece << "» not in: " << out.message;
  // Messages are shown to the user as they stand, so each must be valid UTF-8.
  EXPECT_TRUE(IsUtf8(out.message)) << out.message;
  // The files the user knows, never the converter's own temporaries.
  for (const char* internal : {kStagingSuffix, ".tmp-", kLockFileName, kJournalName})
    EXPECT_EQ(out.message.find(internal), std::string::npos) << out.message;
  // The secret's content must stay out of the message, whether or not the file was read.
  EXPECT_EQ(out.message.find("CLAVE-SECRETA"), std::string::npos) << out.message;
  // Braces: EXPECT_FALSE is an if/else of its own.
  if (watch) {
    EXPECT_FALSE(watch->Opened()) << in.secret << " was opened";
  }
  // Byte for byte and entry for entry: a file or folder added, removed or changed anywhere under
  // the root fails the case.
  EXPECT_TRUE(Snapshot(s.root.path()) == before) << "the folders changed";
  // Meaningful only for the full disk; for the other settings RunApart reports true.
  EXPECT_TRUE(out.inside_unchanged) << "the full disk's folder changed";
  // Measured by RunApart around the whole run, with its setting up included.
  EXPECT_LT(out.seconds, kMaxSeconds);
  EXPECT_LT(out.rss_growth_kb, kMaxGrowthKb);
  if (in.setting == Setting::kReadOnlyFolder || in.setting == Setting::kFullDisk) {
    // How the folder was made unwritable (Outcome::mechanism).
    EXPECT_NE(out.mechanism, "-");
    // Printed so that a log shows which mechanism each unwritable-folder case used.
    std::printf("[   INFO   ] %s: %s\n", c.name, out.mechanism.c_str());
  }
}

// "SOLUC cut inside its header" as SOLUC_cut_inside_its_header.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // Keeps letters and digits, turns each run of other characters into one underscore and drops
  // underscores at either end: "read-only working folder" gives read_only_working_folder.
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    if (std::isalnum(ch)) name += static_cast<char>(ch);
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// Each case becomes its own test, named
// Catalogue/BadInputTest.GivesAClearMessageAndChangesNothing/ followed by the name from CaseName,
// so --gtest_filter can pick a single case.
INSTANTIATE_TEST_SUITE_P(Catalogue, BadInputTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace tvs
