/*
 * Tests SauceOutput, which takes a loaded document and writes all of it to a byte sink, with the
 * root's output section replaced by a new one at the end. The new section holds an ERROR block,
 * then one listasal per teacher, with that teacher's lessons nested inside. Calls go in order:
 * AddTeacher, then AddLesson for that last teacher only, then Finish once. After Finish every call
 * throws. The tests check the bytes written, both into a string and into a file moved into place
 * on Finish. The reference is the same section built node by node and saved. They also check
 * refusals, which leave the document and the sink untouched.
 */
#include "import/sauce_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "import/import_test_helpers.h"
#include "formats/codepage.h"
#include "platform/error.h"
#include "platform/files.h"

namespace tvs {
namespace {

using testing::HasNoChildNodes;
using testing::ReadSection;
using testing::RootChildNames;

// Loads under the name HORARIO.XML, which errors quote. A malformed document fails the test but is
// still returned.
XmlDocument Loaded(std::string_view xml) {
  XmlDocument doc;
  doc.LoadFromMemory(xml, "HORARIO.XML");
  EXPECT_TRUE(doc.WellFormed()) << doc.ParseError();
  return doc;
}

// An output written into a string, as a test's sink.
class StringOutput {
 public:
  // The sink appends every chunk to bytes_. bytes_ is declared before out_, so it is built before
  // and destroyed after the output that writes into it.
  StringOutput(XmlDocument& doc, size_t teacher_count)
      : out_(doc, teacher_count, [this](std::string_view b) { bytes_.append(b); }) {}
  // Gives the tests direct access to the SauceOutput calls.
  SauceOutput* operator->() { return &out_; }
  // Finishes the output and gives all it wrote.
  const std::string& Finished() {
    // Finish may be called only once; a second call throws. Tests that need the bytes again use
    // bytes().
    out_.Finish();
    return bytes_;
  }
  // Reads what was written without finishing. It is used to check that calls after Finish add
  // nothing.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;  // declared first: the output writes into it
  SauceOutput out_;
};

// Finished and loaded again: what a reader of the file would see.
XmlDocument RoundTrip(StringOutput& out) { return Loaded(out.Finished()); }

// The root must have exactly one direct SALIDAS child, and that one is returned.
XmlNode OnlySection(const XmlDocument& doc) {
  const XmlNodeList sections = doc.Root().ChildElements("SALIDAS");
  EXPECT_EQ(sections.Count(), 1u);
  return sections.Item(0);
}

// The count is the teacher_count given to the constructor, not the number of teachers added. The
// first test passes 3 and adds none.
const std::vector<std::pair<std::string, std::string>> ErrorBlock(const std::string& count) {
  return {{"CN_ERROR", "0"},
          {"TE_ERROR", "Servicio finalizado Correctamente"},
          {"REGISTROS RECUPERADOS", count}};
}

// The old section's ERROR block and lists are dropped. The other root children keep their order
// and text, the root keeps its attribute, and SALIDAS moves to the end.
TEST(SauceOutputTest, SectionMovesToTheEndAndLosesWhatItHeld) {
  XmlDocument doc = Loaded(
      "<SERVICIO a=\"1\"><CABECERA>c</CABECERA>"
      "<SALIDAS><ERROR><salida dato=\"CN_ERROR\">7</salida></ERROR>"
      "<listasal seq=\"MATERIAS\"><listasal><salida>x</salida></listasal></listasal></SALIDAS>"
      "<ENTRADAS>e</ENTRADAS><OTRO/></SERVICIO>");
  StringOutput out(doc, 3);

  XmlDocument saved = RoundTrip(out);
  EXPECT_EQ(RootChildNames(saved),
            (std::vector<std::string>{"CABECERA", "ENTRADAS", "OTRO", "SALIDAS"}));
  EXPECT_EQ(saved.Root().Attribute("a"), "1");
  EXPECT_EQ(saved.Root().SelectFirst("CABECERA").Text(), "c");
  EXPECT_EQ(saved.Root().SelectFirst("ENTRADAS").Text(), "e");
  const auto section = ReadSection(OnlySection(saved));
  EXPECT_EQ(section.error, ErrorBlock("3"));
  EXPECT_TRUE(section.teachers.empty());
  EXPECT_EQ(saved.Select("//listasal[@seq='MATERIAS']").Count(), 0u);
}

// Twelve teachers make numbers of two digits. Only teachers 1 and 10 get lessons, so the others
// must show an empty lesson list.
TEST(SauceOutputTest, TeachersAndLessonsStandInTheOrderAdded) {
  XmlDocument doc = Loaded(testing::SauceDocument());
  StringOutput out(doc, 12);
  for (size_t n = 1; n <= 12; ++n) {
    const SauceOutput::Teacher teacher = out->AddTeacher(n, "E" + std::to_string(n), "F" + std::to_string(n));
    if (n == 1) {
      out->AddLesson(teacher, 1, {"a1", "1", "t1", "d1", "m1", "u1"});
      out->AddLesson(teacher, 2, {"a2", "3", "t3", "d3", "m3", "u3"});
    }
    if (n == 10) out->AddLesson(teacher, 1, {"a10", "2", "t2", "d2", "m2", "u2"});
  }

  const auto section = ReadSection(OnlySection(RoundTrip(out)));
  EXPECT_EQ(section.error, ErrorBlock("12"));
  ASSERT_EQ(section.teachers.size(), 12u);
  for (size_t n = 1; n <= 12; ++n) {
    const auto& t = section.teachers[n - 1];
    EXPECT_EQ(t.seq, "EMP_" + std::to_string(n));
    EXPECT_EQ(t.x_empleado, "E" + std::to_string(n));
    EXPECT_EQ(t.f_tomapos, "F" + std::to_string(n));
  }
  ASSERT_EQ(section.teachers[0].lessons.size(), 2u);
  EXPECT_EQ(section.teachers[0].lessons[0].seq, "TRAMO_1");
  EXPECT_EQ(section.teachers[0].lessons[0].values,
            (std::array<std::string, 6>{"a1", "1", "t1", "d1", "m1", "u1"}));
  EXPECT_EQ(section.teachers[0].lessons[1].seq, "TRAMO_2");
  EXPECT_EQ(section.teachers[0].lessons[1].values[0], "a2");
  ASSERT_EQ(section.teachers[9].lessons.size(), 1u);
  EXPECT_EQ(section.teachers[9].lessons[0].values[0], "a10");
  EXPECT_TRUE(section.teachers[1].lessons.empty());
}

TEST(SauceOutputTest, ValuesGoInAsUnicodeWithoutTrimming) {
  // Input is Windows-1252 and output is read back as UTF-8: leading and trailing spaces survive,
  // markup characters come back as themselves, and "&amp;" stays the literal text.
  const std::pair<std::string, std::string> cases[] = {
      {"Pe\xF1" "a", "Peña"},
      {"\x80" "100", "€100"},
      {"  X  ", "  X  "},
      {"A&B<C>\"'", "A&B<C>\"'"},
      {"&amp;", "&amp;"},
      {"\x81\x8D", "\xC2\x81\xC2\x8D"},
      {"tab\there", "tab\there"},
  };
  XmlDocument doc = Loaded(testing::SauceDocument());
  StringOutput out(doc, 1);
  for (const auto& [in, want] : cases) {
    // Every teacher is added with number 1; only the values are checked here.
    const SauceOutput::Teacher teacher = out->AddTeacher(1, in, in);
    out->AddLesson(teacher, 1, {in, in, in, in, in, in});
  }
  const auto section = ReadSection(OnlySection(RoundTrip(out)));
  ASSERT_EQ(section.teachers.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].second);
    const auto& t = section.teachers[i];
    EXPECT_EQ(t.x_empleado, cases[i].second);
    EXPECT_EQ(t.f_tomapos, cases[i].second);
    ASSERT_EQ(t.lessons.size(), 1u);
    for (const std::string& v : t.lessons[0].values) EXPECT_EQ(v, cases[i].second);
  }
}

TEST(SauceOutputTest, EmptyValueGivesASalidaWithoutContent) {
  // An empty value still gives a salida with its dato attribute, but with no child node, not even
  // an empty text node. The non-empty N_DIASEMANA keeps its "2".
  auto check = [](const XmlDocument& view) {
    const XmlNode lesson = view.Select("//listasal[@seq='TRAMO_1']").Item(0);
    ASSERT_TRUE(lesson);
    const XmlNodeList salidas = lesson.ChildElements("salida");
    ASSERT_EQ(salidas.Count(), 6u);
    for (size_t i : {0u, 2u, 3u, 4u, 5u}) {
      EXPECT_TRUE(HasNoChildNodes(salidas.Item(i))) << salidas.Item(i).Attribute("dato");
      EXPECT_TRUE(salidas.Item(i).HasAttribute("dato"));
    }
    EXPECT_EQ(salidas.Item(1).Text(), "2");
    EXPECT_TRUE(HasNoChildNodes(view.Select("//salida[@dato='X_EMPLEADO']").Item(0)));
  };
  // A document in UTF-16 has the content parsed into its tree for the time
  // of the write; the others have it written as text.
  const std::string utf8 = testing::SauceDocument();
  // UTF-16LE is built by following each ASCII byte with a zero, after an FF FE mark. The substr
  // skips the UTF-8 declaration and the one character after "?>".
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + utf8.substr(utf8.find("?>") + 3)) {
    utf16 += c;
    utf16 += '\0';
  }
  for (const std::string& xml : {utf8, utf16}) {
    SCOPED_TRACE(xml == utf8 ? "written as text" : "parsed into the tree");
    XmlDocument doc = Loaded(xml);
    StringOutput out(doc, 1);
    const SauceOutput::Teacher teacher = out->AddTeacher(1, "", "F");
    out->AddLesson(teacher, 1, {"", "2", "", "", "", ""});
    check(RoundTrip(out));
  }
}

// A refused lesson adds nothing, even when its values before the refused one
// were fine; given to a teacher whose entry is written, its value is what is
// reported.
TEST(SauceOutputTest, ControlCharacterIsRefusedNamingTheValueAndAddsNothing) {
  // Passes only if the call throws an Error whose message names the field and the byte in hex.
  auto refused = [](const std::function<void()>& add, const std::string& field, const std::string& byte) {
    try {
      add();
      ADD_FAILURE() << "a control character was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(byte), std::string::npos) << e.what();
    }
  };
  // The output written with the refused calls must match, byte for byte, the one written without
  // them. So a refused lesson leaves nothing, not even the values before the refused one. The
  // second refused call goes to a teacher that is no longer last, and still reports the bad value.
  auto write = [&refused](bool with_refused) {
    XmlDocument doc = Loaded(testing::SauceDocument());
    StringOutput out(doc, 2);
    const SauceOutput::Teacher first = out->AddTeacher(1, "E", "F");
    if (with_refused)
      refused([&] { out->AddLesson(first, 1, {"a&", "1", "t\xE9", "d", "M\x01X", "u"}); }, "X_MATERIAOMC", "0x01");
    out->AddLesson(first, 1, {"a", "1", "t", "d", "m", "u"});
    const SauceOutput::Teacher second = out->AddTeacher(2, "E", "F");
    if (with_refused)
      refused([&] { out->AddLesson(first, 2, {"a", "1", "t", "d", "m", "U\x02"}); }, "X_UNIDAD", "0x02");
    out->AddLesson(second, 1, {"a", "1", "t", "d", "m", "u"});
    return out.Finished();
  };
  EXPECT_EQ(write(true), write(false));
}

TEST(SauceOutputTest, DocumentWithoutSectionIsRefusedAndLeftAsItWas) {
  // Only a direct child of the root named exactly SALIDAS counts. Lowercase, nested, or the root
  // itself are refused.
  const char* cases[] = {
      "<SERVICIO><ENTRADAS/></SERVICIO>",
      "<SERVICIO><salidas/><X><SALIDAS/></X></SERVICIO>",  // wrong case; nested
      "<SALIDAS/>",                                         // the root itself
  };
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    XmlDocument doc = Loaded(xml);
    const std::string before = doc.SaveToString();
    std::string written;
    try {
      // The constructor itself throws. Its message names the section and the file, and the
      // document and sink stay as they were.
      SauceOutput(doc, 1, [&written](std::string_view b) { written.append(b); });
      FAIL() << "accepted a document without SALIDAS";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("SALIDAS"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("HORARIO.XML"), std::string::npos) << e.what();
    }
    EXPECT_EQ(doc.SaveToString(), before);
    EXPECT_EQ(written, "") << "nothing is written";
  }
}

TEST(SauceOutputTest, DocumentWithoutRootIsRefused) {
  XmlDocument doc;
  doc.LoadFromMemory("<SERVICIO><SALIDAS>", "ROTO.XML");
  ASSERT_FALSE(doc.WellFormed());
  // A document that is not well formed has no root, so the constructor throws.
  EXPECT_THROW(SauceOutput(doc, 0, [](std::string_view) {}), Error);
}

// With two in the loaded file, the first goes, the second keeps what it held
// and its place, and the new section appended at the end receives the output.
TEST(SauceOutputTest, WithTwoSectionsTheNewOneReceivesTheOutput) {
  // A load with OutputLoadOptions must give the same result as a full load. The first SALIDAS goes
  // with its content, the second keeps <c/> and its place after B, and a new one is appended.
  for (const bool left_out_at_load : {false, true}) {
    SCOPED_TRACE(left_out_at_load ? "left out at load" : "full load");
    XmlDocument doc;
    doc.LoadFromMemory("<R><SALIDAS><a/></SALIDAS><B/><SALIDAS><c/></SALIDAS></R>", "HORARIO.XML",
                       left_out_at_load ? OutputLoadOptions() : XmlLoadOptions());
    StringOutput out(doc, 1);
    out->AddTeacher(1, "E", "F");

    XmlDocument saved = RoundTrip(out);
    EXPECT_EQ(RootChildNames(saved), (std::vector<std::string>{"B", "SALIDAS", "SALIDAS"}));
    const XmlNodeList sections = saved.Root().ChildElements("SALIDAS");
    const XmlNode second_old = sections.Item(0);
    ASSERT_EQ(second_old.Children().Count(), 1u) << "the old one keeps only what it held";
    EXPECT_EQ(second_old.ChildElements("c").Count(), 1u);
    const auto section = ReadSection(sections.Item(1));
    EXPECT_EQ(section.error, ErrorBlock("1"));
    ASSERT_EQ(section.teachers.size(), 1u);
    EXPECT_EQ(section.teachers[0].seq, "EMP_1");
    EXPECT_EQ(saved.Select("//a").Count(), 0u);
  }
}

// A UTF-8 file that begins with a byte order mark keeps it; the bytes after
// it are those the same file without the mark gives.
TEST(SauceOutputTest, AByteOrderMarkIsKept) {
  // Adding a UTF-8 mark before the input only puts the same three bytes before the output. The
  // output of the plain input must not begin with them.
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& xml : {testing::SauceDocument(), std::string("<SERVICIO><SALIDAS/></SERVICIO>\n")}) {
    SCOPED_TRACE(xml);
    auto written = [](const std::string& input) {
      XmlDocument doc = Loaded(input);
      StringOutput out(doc, 1);
      const SauceOutput::Teacher teacher = out->AddTeacher(1, "Pe\xF1" "a", "F");
      out->AddLesson(teacher, 1, {"a", "1", "t", "d", "m", "u"});
      return out.Finished();
    };
    const std::string plain = written(xml);
    const std::string marked = written(bom + xml);
    EXPECT_NE(plain.substr(0, 3), bom);
    EXPECT_EQ(marked, bom + plain);
    // Reads the marked output back: the Windows-1252 name comes out as UTF-8.
    EXPECT_EQ(ReadSection(Loaded(marked).Root().ChildElements("SALIDAS").Item(0)).teachers.at(0).x_empleado,
              "Pe\xC3\xB1" "a");
  }
}

TEST(SauceOutputTest, OutputPathPutsThePrefixBeforeTheFileName) {
  // The prefix goes after the last '/', or at the start when there is none. Dots in folder names
  // do not matter, and the prefix is added again even when the name already starts with it.
  const std::pair<std::string, std::string> cases[] = {
      {"/work/VTEMP/SAUCE/HORARIO.XML", "/work/VTEMP/SAUCE/ResultadoVelmarHORARIO.XML"},
      {"HORARIO.XML", "ResultadoVelmarHORARIO.XML"},
      {"./horario.xml", "./ResultadoVelmarhorario.xml"},
      {"/HORARIO", "/ResultadoVelmarHORARIO"},
      {"/a.b/c.d.xml", "/a.b/ResultadoVelmarc.d.xml"},
      {"/x/ResultadoVelmarH.xml", "/x/ResultadoVelmarResultadoVelmarH.xml"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(SauceOutputPath(in), want) << in;
}

// The import run's sink: the document written to a temporary file beside
// `path`, put in place by Finish().
class FileOutput {
 public:
  // file_ is declared first, so it is built before and destroyed after the output that writes into
  // it. Finish writes the rest of the output before Commit puts the file in place. Dropping the
  // object without Finish leaves no file, as the last test checks.
  FileOutput(XmlDocument& doc, size_t teacher_count, const std::string& path)
      : file_(path), out_(doc, teacher_count, [this](std::string_view b) { file_.Write(b); }) {}
  SauceOutput* operator->() { return &out_; }
  void Finish() {
    out_.Finish();
    file_.Commit();
  }

 private:
  AtomicFileWriter file_;  // declared first: the output writes into it
  SauceOutput out_;
};

// The chosen input keeps its bytes. An earlier output under the target name is replaced, and a
// teacher count of 0 gives a count of "0" in the ERROR block.
TEST(SauceOutputTest, AFileOutputWritesBesideAndLeavesTheChosenFile) {
  testing::TempFolder folder;
  const std::string chosen = folder.File("HORARIO.XML");
  const std::string input = testing::SauceDocument();
  testing::WriteFile(chosen, input);
  testing::WriteFile(folder.File("ResultadoVelmarHORARIO.XML"), "earlier output");

  XmlDocument doc;
  doc.LoadWellFormed(chosen);
  FileOutput out(doc, 0, SauceOutputPath(chosen));
  out.Finish();

  EXPECT_EQ(testing::ReadBytes(chosen), input);
  const auto section = testing::ReadOutputFile(folder.File("ResultadoVelmarHORARIO.XML"));
  EXPECT_EQ(section.error, ErrorBlock("0"));
}

TEST(SauceOutputTest, AFileOutputThatFailsLeavesNoFileAndNamesThePath) {
  testing::TempFolder folder;
  const std::string chosen = folder.File("H.XML");
  testing::WriteFile(chosen, testing::SauceDocument());
  XmlDocument doc;
  doc.LoadWellFormed(chosen);

  // Every write fails until the hook is reset. The error must name the output path, and no file
  // may be left.
  SetWriteFaultForTesting([](const std::string&) { return false; });
  try {
    FileOutput out(doc, 0, SauceOutputPath(chosen));
    out.Finish();
    ADD_FAILURE() << "the write did not fail";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ResultadoVelmarH.XML"), std::string::npos) << e.what();
  }
  SetWriteFaultForTesting(nullptr);
  EXPECT_FALSE(testing::Exists(folder.File("ResultadoVelmarH.XML")));
}

// The section built node by node through the document, as an output that
// held its entries as nodes would build it: the reference for the markup.
std::string BuiltNodeByNode(XmlDocument& doc, const std::vector<std::array<std::string, 2>>& teachers,
                            const std::vector<std::array<std::string, 6>>& lessons) {
  // Removes the root's first SALIDAS, appends a new one and fills it through the document. Empty
  // values get no text, and the others are converted from Windows-1252. Each teacher gets every
  // lesson. SaveToString gives the bytes the output must match for that declaration.
  XmlNode root = doc.Root();
  root.RemoveChild(root.ChildElements("SALIDAS").Item(0));
  root.AppendChild(doc.CreateElement("SALIDAS"));
  // The only SALIDAS left is the one just appended.
  XmlNode section = root.ChildElements("SALIDAS").Item(0);
  auto salida = [&](XmlNode parent, const std::string& dato, const std::string& value_1252) {
    XmlNode e = doc.CreateElement("salida");
    e.SetAttribute("dato", dato);
    if (!value_1252.empty()) e.SetText(FromWindows1252(value_1252));
    parent.AppendChild(e);
  };
  XmlNode error = doc.CreateElement("ERROR");
  section.AppendChild(error);
  salida(error, "CN_ERROR", "0");
  salida(error, "TE_ERROR", "Servicio finalizado Correctamente");
  salida(error, "REGISTROS RECUPERADOS", std::to_string(teachers.size()));
  static const char* const kDatos[6] = {"X_ACTIVIDAD", "N_DIASEMANA", "X_TRAMO",
                                        "X_DEPCENTRO", "X_MATERIAOMC", "X_UNIDAD"};
  for (size_t t = 0; t < teachers.size(); ++t) {
    XmlNode entry = doc.CreateElement("listasal");
    entry.SetAttribute("seq", "EMP_" + std::to_string(t + 1));
    section.AppendChild(entry);
    salida(entry, "X_EMPLEADO", teachers[t][0]);
    salida(entry, "F_TOMAPOS", teachers[t][1]);
    for (size_t l = 0; l < lessons.size(); ++l) {
      XmlNode lesson = doc.CreateElement("listasal");
      lesson.SetAttribute("seq", "TRAMO_" + std::to_string(l + 1));
      entry.AppendChild(lesson);
      for (size_t k = 0; k < 6; ++k) salida(lesson, kDatos[k], lessons[l][k]);
    }
  }
  return doc.SaveToString();
}

TEST(SauceOutputTest, WritesTheBytesOfTheSectionBuiltNodeByNode) {
  // Values with Windows-1252 high bytes, markup characters, CR LF, a tab and outer spaces,
  // including empty ones.
  const std::vector<std::array<std::string, 2>> teachers = {
      {"E1", "01/09/2010"}, {"Pe\xF1" "a \x80", ""}, {"  X  ", "A&B<C>\"'"}};
  const std::vector<std::array<std::string, 6>> lessons = {
      {"", "2", "T25", "D&1", "M<100>", "G1"},
      {"156", "1", "\x80 \x9C \xFF", "line\r\nnext", "tab\there", "&amp;"}};
  const std::string xml_tail =
      "<SERVICIO modulo=\"HORARIOS\">\n  <CABECERA>c</CABECERA>\n  <SALIDAS>\n"
      "    <listasal seq=\"MATERIAS\"><listasal><salida>x</salida></listasal></listasal>\n"
      "  </SALIDAS>\n  <ENTRADAS/>\n</SERVICIO>\n";
  // With no declaration, ISO-8859-1, UTF-8 and UTF-8 with a mark, the output must equal the
  // node-by-node reference under both load options.
  for (const std::string declaration :
       {"", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"}) {
    SCOPED_TRACE(declaration);
    XmlDocument reference = Loaded(declaration + xml_tail);
    const std::string want = BuiltNodeByNode(reference, teachers, lessons);

    for (const bool left_out_at_load : {false, true}) {
      XmlDocument doc;
      doc.LoadFromMemory(declaration + xml_tail, "HORARIO.XML",
                         left_out_at_load ? OutputLoadOptions() : XmlLoadOptions());
      StringOutput out(doc, teachers.size());
      for (size_t t = 0; t < teachers.size(); ++t) {
        const SauceOutput::Teacher teacher = out->AddTeacher(t + 1, teachers[t][0], teachers[t][1]);
        for (size_t l = 0; l < lessons.size(); ++l) {
          const auto& v = lessons[l];
          // Lessons are numbered from 1 for each teacher, with every teacher getting every lesson,
          // as in the reference.
          out->AddLesson(teacher, l + 1, {v[0], v[1], v[2], v[3], v[4], v[5]});
        }
      }
      EXPECT_EQ(out.Finished(), want) << (left_out_at_load ? "left out at load" : "full load");
    }
  }
}

// OutputLoadOptions does not lift the need for a direct SALIDAS child. The constructor throws and
// the document keeps its bytes.
TEST(SauceOutputTest, ALoadThatLeavesTheSectionOutStillNeedsOne) {
  XmlDocument doc;
  doc.LoadFromMemory("<SERVICIO><ENTRADAS/><X><SALIDAS/></X></SERVICIO>", "HORARIO.XML", OutputLoadOptions());
  ASSERT_TRUE(doc.WellFormed());
  const std::string before = doc.SaveToString();
  EXPECT_THROW(SauceOutput(doc, 1, [](std::string_view) {}), Error);
  EXPECT_EQ(doc.SaveToString(), before);
}

TEST(SauceOutputTest, AFileOutputGivesTheBytesOfAStringOutput) {
  for (const std::string declaration : {"", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n",
                                        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"}) {
    SCOPED_TRACE(declaration);
    testing::TempFolder folder;
    const std::string standard = testing::SauceDocument();  // declares UTF-8
    // Replaces the UTF-8 declaration with the one under test; an empty declaration just removes
    // it.
    const std::string xml = declaration + standard.substr(standard.find("?>\n") + 3);
    auto fill = [](SauceOutput& out) {
      for (size_t t = 1; t <= 3; ++t) {
        const SauceOutput::Teacher teacher = out.AddTeacher(t, "E" + std::to_string(t), "Pe\xF1" "a \x80");
        for (size_t l = 1; l <= t; ++l) out.AddLesson(teacher, l, {"a", "1", "t&<>", "\x9C", "", "u"});
      }
    };
    XmlDocument kept = Loaded(xml);
    StringOutput in_string(kept, 3);
    // fill takes the SauceOutput itself, reached through operator->.
    fill(*in_string.operator->());

    XmlDocument doc = Loaded(xml);
    const std::string path = folder.File("ResultadoVelmarHORARIO.XML");
    FileOutput out(doc, 3, path);
    fill(*out.operator->());
    // Bytes go to a temporary file, so the target is absent until Finish. Afterwards the folder
    // holds only the target.
    EXPECT_FALSE(testing::Exists(path)) << "nothing in place before Finish";
    out.Finish();
    EXPECT_EQ(testing::ReadBytes(path), in_string.Finished());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary left";
  }
}

TEST(SauceOutputTest, AnOutputTakesLessonsForItsLastTeacherOnlyAndAFileIsLeftOnlyWhenFinished) {
  testing::TempFolder folder;
  const std::string path = folder.File("R.XML");
  {
    XmlDocument doc = Loaded(testing::SauceDocument());
    FileOutput out(doc, 2, path);
    // Lessons go only to the teacher added last. Once the second teacher is added, the first is
    // refused, as is a value with a control byte.
    const SauceOutput::Teacher first = out->AddTeacher(1, "E1", "F1");
    out->AddLesson(first, 1, {"a", "1", "t", "d", "m", "u"});
    const SauceOutput::Teacher second = out->AddTeacher(2, "E2", "F2");
    EXPECT_THROW(out->AddLesson(first, 2, {"a", "1", "t", "d", "m", "u"}), Error);
    out->AddLesson(second, 1, {"a", "1", "t", "d", "m", "u"});
    EXPECT_THROW(out->AddLesson(second, 2, {"a", "1", "t", "d", "M\x01X", "u"}), Error);
    XmlDocument other_doc = Loaded(testing::SauceDocument());
    StringOutput other(other_doc, 3);
    for (size_t t = 1; t <= 3; ++t) other->AddTeacher(t, "E", "F");
    const SauceOutput::Teacher foreign = other->AddTeacher(4, "E", "F");
    // A handle from another output is refused, even though its number fits no teacher here.
    EXPECT_THROW(out->AddLesson(foreign, 2, {"a", "1", "t", "d", "m", "u"}), Error) << "not of this output";
  }  // dropped without Finish
  // The FileOutput was dropped unfinished, so the folder holds no target and no temporary.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 0);

  XmlDocument doc = Loaded(testing::SauceDocument());
  StringOutput out(doc, 1);
  const SauceOutput::Teacher teacher = out->AddTeacher(1, "E", "F");
  const std::string written = out.Finished();
  // After Finish every call throws, and the bytes already written stay as they are.
  EXPECT_THROW(out->AddLesson(teacher, 1, {"a", "1", "t", "d", "m", "u"}), Error);
  EXPECT_THROW(out->AddTeacher(2, "E", "F"), Error);
  EXPECT_THROW(out->Finish(), Error);
  EXPECT_EQ(out.bytes(), written) << "nothing after Finish";
}

}  // namespace
}  // namespace tvs
