// The lighter ways of the XML layer: loads that leave parts out of the tree
// (a root child, the blanks of a document only read) and writes that splice a
// fragment in as text. Each is checked against the plain way it stands for:
// a full load, a removal after loading, a fragment appended as nodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "formats/xml_document.h"
#include "support/folder_test.h"
#include "support/temp_folder.h"
#include "support/test_system.h"

namespace tvs {
namespace {

using testing::ErrorMessageOf;

// Fails the test with the parse error when the text is not well formed, yet still returns the
// document, so a test that loads on purpose with special options can go on to compare what it got.
XmlDocument Parsed(std::string_view xml, const XmlLoadOptions& options = {}) {
  XmlDocument doc;
  doc.LoadFromMemory(xml, "prueba.xml", options);
  EXPECT_TRUE(doc.WellFormed()) << doc.ParseError();
  return doc;
}

// Concatenates the pieces, so one call of AppendMarkup can be compared with the content writer fed
// the same text piece by piece.
std::string Joined(const std::vector<std::string_view>& pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// The kinds of the node's children, in order: 'e' element, 't' text, 'c'
// comment and so on.
std::string ChildKinds(XmlNode node) {
  // Kinds not listed become '?', so an unexpected node shows up in the string instead of being
  // skipped.
  std::string kinds;
  const XmlNodeList children = node.Children();
  for (size_t i = 0; i < children.Count(); ++i) {
    switch (children.Item(i).Kind()) {
      case XmlNodeKind::kElement: kinds += 'e'; break;
      case XmlNodeKind::kText: kinds += 't'; break;
      case XmlNodeKind::kComment: kinds += 'c'; break;
      case XmlNodeKind::kCData: kinds += 'd'; break;
      case XmlNodeKind::kProcessingInstruction: kinds += 'p'; break;
      default: kinds += '?';
    }
  }
  return kinds;
}

// The document written with `pieces` appended to `element` as text, through
// the content writer into a string.
std::string WrittenWith(const XmlDocument& doc, XmlNode element, const std::vector<std::string_view>& pieces) {
  std::string out;
  // The sink appends to `out` by reference; Finish must run before `out` is returned, or the end
  // of the document never reaches it.
  XmlContentWriter writer(doc, element, [&out](std::string_view bytes) { out.append(bytes); });
  for (std::string_view piece : pieces) writer.Write(piece);
  writer.Finish();
  return out;
}

// UTF-8 (of the Basic Multilingual Plane) as UTF-16 little endian with a
// byte order mark.
std::string Utf16(std::string_view utf8) {
  // FF FE is the byte order mark for little endian.
  std::string out = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned cp = b;
    int length = 1;
    // A lead byte from E0 keeps its low four bits and starts three bytes, from C0 its low five
    // bits and two bytes; anything lower is taken as one byte. For example, C3 B1 gives (0x03 <<
    // 6) | 0x31 = 0xF1, and E2 82 AC gives 0x20AC.
    if (b >= 0xE0) cp = b & 0x0F, length = 3;
    else if (b >= 0xC0) cp = b & 0x1F, length = 2;
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Low byte first, then high byte: 0x20AC is written AC 20.
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

// ---- leaving a root child out --------------------------------------------------

XmlLoadOptions Skipping(const std::string& name) {
  XmlLoadOptions options;
  options.skip_root_child = name;
  return options;
}

// The reference for each case is a full load with the first SALIDAS child of the root removed.
// Loading with that child skipped must save exactly the same bytes and report the skipped name, or
// an empty name when no root child matches.
TEST(XmlLoadSaveTest, LeavingTheRootChildOutSavesWhatRemovingItAfterLoadingSaves) {
  const struct {
    const char* label;
    const char* xml;
    bool has_one;
  } cases[] = {
      {"between other children, indented",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!-- c -->\n<SERVICIO a=\"1\">\n  <CABECERA>c\xE1</CABECERA>\n"
       "  <SALIDAS>\n    <listasal seq=\"M\"><salida>x</salida></listasal>\n  </SALIDAS>\n  <ENTRADAS/>\n</SERVICIO>\n",
       true},
      {"text, comments and sections inside and around",
       "<R>a<SALIDAS>t<!--c--><?p d?><![CDATA[<z>]]>&amp;&#65;<i><SALIDAS/></i></SALIDAS>b<!--after--></R>", true},
      {"the second of two stays", "<R><SALIDAS><a/></SALIDAS> <B/> <SALIDAS><c/></SALIDAS></R>", true},
      {"a deeper one first", "<R><A><SALIDAS/></A>\n<SALIDAS><b/></SALIDAS></R>", true},
      {"prefixed or in a namespace: not it",
       "<R xmlns:p=\"urn:p\"><p:SALIDAS/><SALIDAS xmlns=\"urn:q\"/><SALIDAS>x</SALIDAS></R>", true},
      {"the root's own name", "<SALIDAS>\n<SALIDAS>in</SALIDAS>\n</SALIDAS>", true},
      {"an empty element", "<R>\n<SALIDAS/>\n</R>", true},
      {"none", "<R><salidas/><X><SALIDAS/></X></R>", false},
      {"all in a namespace", "<R xmlns=\"urn:r\"><SALIDAS/></R>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XmlDocument full = Parsed(c.xml);
    // Only a direct child of the root, with no prefix and no namespace, counts as a match. A
    // deeper SALIDAS, the root itself or a prefixed one is not taken. Item(0) gives an empty node
    // when nothing matches, which the check below turns into false.
    const XmlNode first = full.Root().ChildElements("SALIDAS").Item(0);
    ASSERT_EQ(static_cast<bool>(first), c.has_one);
    // Removed only when found, so the "none" cases compare two unchanged documents.
    if (first) full.Root().RemoveChild(first);

    const XmlDocument skipped = Parsed(c.xml, Skipping("SALIDAS"));
    EXPECT_EQ(skipped.SaveToString(), full.SaveToString());
    EXPECT_EQ(skipped.SkippedRootChild(), c.has_one ? "SALIDAS" : "");
  }
}

TEST(XmlLoadSaveTest, WhatIsLeftOutMustStillBeWellFormed) {
  XmlDocument doc;
  doc.LoadFromMemory("<R>\n<SALIDAS>\n<a></b>\n</SALIDAS>\n</R>", "roto.xml", Skipping("SALIDAS"));
  EXPECT_FALSE(doc.WellFormed());
  EXPECT_EQ(doc.ParseErrorLine(), 3);
  EXPECT_FALSE(doc.Root());
  EXPECT_EQ(doc.SkippedRootChild(), "");

  // The same document object is loaded again; an internal entity declaration is refused even
  // though the entity is used only inside the child being skipped.
  doc.LoadFromMemory("<!DOCTYPE R [<!ENTITY e \"x\">]><R><SALIDAS>&e;</SALIDAS></R>", "entidad.xml",
                     Skipping("SALIDAS"));
  EXPECT_FALSE(doc.WellFormed()) << "entity declarations are refused all the same";
}

// ---- read-only loads --------------------------------------------------------------

XmlLoadOptions ReadOnly() {
  // A read-only load that treats `salida` as the element whose text is kept.
  XmlLoadOptions options;
  options.read_only = true;
  options.text_element = "salida";
  return options;
}

// The salida values cover surrounding blanks, only blanks, empty, child elements, references,
// CDATA, a comment, a nested salida, a long value, and a CRLF and a tab before an element.
constexpr const char kEntries[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<SERVICIO>\n  <SALIDAS>\n    <listasal seq=\"L\">\n      <listasal>\n"
    "        <salida>  Espa\xF1" "a  </salida>\n"
    "        <salida> </salida>\n"
    "        <salida></salida>\n"
    "        <salida>\n  <b>x</b> <b>y</b>\n  </salida>\n"
    "        <salida>p &#32; q &amp; &#x41;<![CDATA[ c ]]> <!-- n --> r</salida>\n"
    "        <salida><salida> in </salida> out </salida>\n"
    "      </listasal>\n"
    "      <listasal>\r\n\t<salida>a very long value that the compact load cannot keep inside its node</salida>"
    "</listasal>\n    </listasal>\n  </SALIDAS>\n</SERVICIO>\n";

// Every salida is compared in document order with the full load's text. Path queries with
// attribute tests in both quote styles must also work on the light tree.
TEST(XmlLoadSaveTest, ReadOnlyLoadGivesTheTextOfEveryTextElementAsAFullLoadDoes) {
  const XmlDocument full = Parsed(kEntries);
  const XmlDocument light = Parsed(kEntries, ReadOnly());
  EXPECT_TRUE(light.ReadOnly());
  const XmlNodeList want = full.Select("//salida");
  const XmlNodeList got = light.Select("//salida");
  ASSERT_EQ(got.Count(), want.Count());
  for (size_t i = 0; i < want.Count(); ++i)
    EXPECT_EQ(got.Item(i).Text(), want.Item(i).Text()) << "salida " << i;
  EXPECT_EQ(light.Select("//listasal[@seq='L']/listasal").Count(), 2u);
  // The second inner listasal, whose content begins with CRLF and a tab, still holds exactly one
  // salida element.
  EXPECT_EQ(light.Select("/SERVICIO/SALIDAS/listasal[@seq=\"L\"]/listasal").Item(1).ChildElements("salida").Count(),
            1u);
}

// Text made only of blanks between markup is dropped, so the root shows four elements and `vacio`
// has no children. Text with anything else in it keeps its blanks, and a character reference joins
// the blanks around it into " A " instead of splitting them into separate nodes.
TEST(XmlLoadSaveTest, ReadOnlyLoadLeavesOutOnlyBlanksBetweenMarkup) {
  const XmlDocument doc = Parsed(
      "<R>\n  <a>\n    <salida/>\n  </a>\n  <nota>  x  <i/>  </nota>\n  <ref> &#65; </ref>\n  <vacio>   </vacio>\n</R>",
      ReadOnly());
  EXPECT_EQ(ChildKinds(doc.Root()), "eeee");
  EXPECT_EQ(ChildKinds(doc.Root().SelectFirst("a")), "e");
  EXPECT_EQ(doc.Root().SelectFirst("nota").Text(), "  x  ") << "text that is not blank stays whole";
  EXPECT_EQ(doc.Root().SelectFirst("ref").Text(), " A ") << "a reference does not cut the text";
  EXPECT_EQ(ChildKinds(doc.Root().SelectFirst("vacio")), "");
}

// Saving, the content writer and every kind of change must each throw. Afterwards S still reads
// "t" and T is still there, so a refused call has left the tree as it was.
TEST(XmlLoadSaveTest, ReadOnlyDocumentRefusesChangesAndSaves) {
  XmlDocument doc = Parsed("<R><S>t</S><T/></R>", ReadOnly());
  XmlNode s = doc.Root().SelectFirst("S");
  XmlNode t = doc.Root().SelectFirst("T");
  const std::vector<std::pair<const char*, std::function<void()>>> refused = {
      {"SaveToString", [&] { doc.SaveToString(); }},
      {"XmlContentWriter", [&] { WrittenWith(doc, s, {"<x/>"}); }},
      {"CreateElement", [&] { doc.CreateElement("x"); }},
      {"SetText", [&] { s.SetText("u"); }},
      {"SetAttribute", [&] { s.SetAttribute("a", "1"); }},
      {"RemoveChild", [&] { doc.Root().RemoveChild(t); }},
      {"AppendMarkup", [&] { s.AppendMarkup("<x/>"); }},
  };
  for (const auto& [what, call] : refused) EXPECT_NE(ErrorMessageOf(call), "") << what;
  EXPECT_EQ(doc.Root().SelectFirst("S").Text(), "t");
  EXPECT_EQ(doc.Root().ChildElements("T").Count(), 1u);
}

// ---- writing with content ------------------------------------------------------------

constexpr const char kBody[] = "<R><!-- <?tvs-content-0?> --><S><k/>before</S><T/></R>";
// Markup characters, a carriage return, Latin-1, a character Latin-1 lacks
// (€) and one that Windows-1252 lacks too.
const std::vector<std::string_view> kPieces = {
    "<e a=\"x &amp; \xC3\xB1\">Pe\xC3\xB1" "a \xE2\x82\xAC",
    " \xE6\x97\xA5 &amp; &lt;b&gt; &#13;</e>",
    "", "tail<f/>"};

// The expected bytes come from appending all the pieces at once and saving. The writer receives
// the same pieces one by one, split inside an element and including an empty piece, and must give
// identical bytes for each encoding, the UTF-16 input included, without touching the tree.
TEST(XmlLoadSaveTest, ContentWriterWritesWhatAppendingTheMarkupWrites) {
  const struct {
    const char* label;
    std::string document;
  } cases[] = {
      {"no declaration: UTF-8", kBody},
      {"UTF-8", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + kBody},
      {"ISO-8859-1", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") + kBody},
      {"windows-1252", std::string("<?xml version='1.0' encoding='windows-1252'?>\n") + kBody},
      {"US-ASCII", std::string("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n") + kBody},
      {"UTF-16: parsed into the tree", Utf16(std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + kBody)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    XmlDocument appended = Parsed(c.document);
    appended.Root().SelectFirst("S").AppendMarkup(Joined(kPieces));
    const std::string want = appended.SaveToString();

    const XmlDocument doc = Parsed(c.document);
    const std::string before = doc.SaveToString();
    EXPECT_EQ(WrittenWith(doc, doc.Root().SelectFirst("S"), kPieces), want);
    EXPECT_EQ(doc.SaveToString(), before) << "the tree is left as it was";

    const XmlDocument back = Parsed(want);
    // Reading the output back gives the same text in every encoding, US-ASCII included: &#13;
    // returns as a carriage return and the characters outside the encoding survive. S then holds
    // k, "before", e, "tail" and f, which is "etete".
    EXPECT_EQ(back.Root().SelectFirst("S/e").Text(), "Pe\xC3\xB1" "a \xE2\x82\xAC \xE6\x97\xA5 & <b> \r");
    EXPECT_EQ(back.Root().SelectFirst("S/e").Attribute("a"), "x & \xC3\xB1");
    EXPECT_EQ(ChildKinds(back.Root().SelectFirst("S")), "etete");
  }
}

// No pieces leave the self-closed S with no children. Text and an element fill it, and the sibling
// T after it is written unchanged.
TEST(XmlLoadSaveTest, ContentWriterFillsAnEmptyElement) {
  const XmlDocument doc = Parsed("<R><S/><T>t</T></R>");
  const XmlNode s = doc.Root().SelectFirst("S");
  EXPECT_EQ(ChildKinds(Parsed(WrittenWith(doc, s, {})).Root().SelectFirst("S")), "");
  const XmlDocument back = Parsed(WrittenWith(doc, s, {"x", "<y/>"}));
  EXPECT_EQ(back.Root().SelectFirst("S").Text(), "x");
  EXPECT_EQ(back.Root().SelectFirst("S/y").Name(), "y");
  EXPECT_EQ(back.Root().SelectFirst("T").Text(), "t");
}

// The writer throws for an element from another document, for an empty node and for an empty
// document.
TEST(XmlLoadSaveTest, ContentWriterRefusesAnElementThatIsNotTheDocuments) {
  const XmlDocument doc = Parsed("<R><S/></R>");
  const XmlDocument other = Parsed("<R><S/></R>");
  EXPECT_NE(ErrorMessageOf([&] { WrittenWith(doc, other.Root(), {"x"}); }), "");
  EXPECT_NE(ErrorMessageOf([&] { WrittenWith(doc, XmlNode(), {"x"}); }), "");
  EXPECT_NE(ErrorMessageOf([&] { WrittenWith(XmlDocument(), XmlNode(), {"x"}); }), "");
}

// The program's sink: an atomic file writer, committed after Finish().
void WriteWithContentToFile(const std::string& path, const XmlDocument& doc, XmlNode element,
                            const std::vector<std::string_view>& pieces) {
  // Commit runs only after Finish returns, so a Write or Finish that throws leaves the target file
  // unreplaced.
  AtomicFileWriter file(path);
  XmlContentWriter writer(doc, element, [&file](std::string_view bytes) { file.Write(bytes); });
  for (std::string_view piece : pieces) writer.Write(piece);
  writer.Finish();
  file.Commit();
}

TEST(XmlLoadSaveTest, ContentWriterIntoAFileReplacesItWhole) {
  // The guard clears the write fault at the end of the test, so the failing hook set below cannot
  // reach other tests if an assertion stops this one early.
  const testing::ClearWriteFaultAtEnd clear_fault;
  testing::TempFolder folder;
  const std::string path = folder.File("salida.xml");
  const XmlDocument doc = Parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><S/></R>");
  const XmlNode s = doc.Root().SelectFirst("S");
  // The old content "antes" must be replaced whole, and the folder must hold only the target
  // afterwards, with no other file left beside it.
  std::ofstream(path) << "antes";
  WriteWithContentToFile(path, doc, s, kPieces);
  EXPECT_EQ(testing::ReadBytes(path), WrittenWith(doc, s, kPieces));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"salida.xml"});

  // With every write made to fail, the error names the target path. No otra.xml and no other new
  // file is left in the folder.
  SetWriteFaultForTesting([](const std::string&) { return false; });
  const std::string message = ErrorMessageOf([&] { WriteWithContentToFile(folder.File("otra.xml"), doc, s, kPieces); });
  EXPECT_NE(message.find(folder.File("otra.xml")), std::string::npos) << message;
  SetWriteFaultForTesting(nullptr);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"salida.xml"});
}

// A sink that fails is called from inside libxml2 when the document's
// encoding is converted there (windows-1252): its exception comes out of the
// writer's call as it was thrown, after libxml2 has returned.
TEST(XmlLoadSaveTest, ContentWriterGivesBackWhatTheSinkThrows) {
  // A type of its own, so EXPECT_THROW shows the sink's exception arriving unchanged instead of
  // turned into another error.
  struct Full : std::runtime_error {
    Full() : std::runtime_error("disco lleno") {}
  };
  for (const char* encoding : {"windows-1252", "ISO-8859-1", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    const XmlDocument doc =
        Parsed(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<R><S/><T/></R>");
    size_t calls = 0;
    XmlContentWriter writer(doc, doc.Root().SelectFirst("S"), [&calls](std::string_view) {
      // The first call, made when the writer is built, succeeds; every later call throws.
      if (++calls > 1) throw Full();
    });
    // 128 KiB of text pushes the output through more than one buffer, so the sink is called again.
    const std::string big(1 << 17, 'x');
    EXPECT_THROW(
        {
          writer.Write("<a>" + big + "</a>");
          writer.Finish();
        },
        Full);
  }
}

// "a" and "b" stay two separate text nodes ("tt"), and Text joins the text below S, the element's
// "<" included. Each bad fragment (an unclosed element, the parent's own closing tag, a trailing
// '<', an undeclared entity) must throw and leave the saved bytes unchanged.
TEST(XmlLoadSaveTest, AppendMarkupAddsTheFragmentOrNothing) {
  XmlDocument doc = Parsed("<R><S>a</S></R>");
  XmlNode s = doc.Root().SelectFirst("S");
  s.AppendMarkup("b<x k=\"1\">&lt;</x><!--c-->");
  EXPECT_EQ(ChildKinds(s), "ttec");
  EXPECT_EQ(s.Text(), "ab<");
  const std::string before = doc.SaveToString();
  for (const char* bad : {"<x>", "</S>", "<x/><", "&nada;"}) {
    const std::string message = ErrorMessageOf([&] { s.AppendMarkup(bad); });
    EXPECT_NE(message, "") << bad;
    EXPECT_EQ(doc.SaveToString(), before) << bad;
  }
  // An empty node refuses the append too.
  EXPECT_NE(ErrorMessageOf([] { XmlNode().AppendMarkup("<x/>"); }), "");
}

TEST(XmlLoadSaveTest, LoadOfAFolderFailsAsAFileThatCannotBeRead) {
  testing::TempFolder folder;
  XmlDocument doc;
  const std::string message = ErrorMessageOf([&] { doc.Load(folder.File("")); });
  // rfind at position 0 checks that the message starts with this text.
  EXPECT_EQ(message.rfind("No se puede leer el archivo ", 0), 0u) << message;
  EXPECT_FALSE(doc.WellFormed());
}

TEST(XmlLoadSaveTest, LoadFailuresCarryTheirKindAndTheFile) {
  testing::TempFolder folder;
  {
    // The inner block closes the stream, so the file is flushed and closed before it is loaded.
    std::ofstream(folder.File("roto.xml")) << "<SERVICIO><SALIDAS>";
  }
  struct Case {
    const char* label;
    std::string path;
    ErrorKind kind;
  };
  // A missing file, a folder and a truncated document each give their own kind. The place and the
  // message must both carry the path.
  const Case cases[] = {
      {"missing file", folder.File("no.xml"), ErrorKind::kNotFound},
      {"a folder", folder.File(""), ErrorKind::kInputOutput},
      {"not well formed", folder.File("roto.xml"), ErrorKind::kBadInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    XmlDocument doc;
    try {
      doc.LoadWellFormed(c.path);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << ErrorKindName(e.kind()) << ": " << e.what();
      EXPECT_EQ(e.place(), c.path);
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
  }
}

// The writer hands the document up to the opening of S to the sink as soon as it is built. After
// Finish the bytes must equal a saved AppendMarkup of the same fragment, and any Write or Finish
// after that throws.
TEST(XmlLoadSaveTest, ContentWriterHandsOnBytesInOrderAndNothingAfterItIsDropped) {
  for (const char* encoding : {"UTF-8", "ISO-8859-1", "windows-1252"}) {
    SCOPED_TRACE(encoding);
    const XmlDocument doc =
        Parsed(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<R><S/><T/></R>");
    const XmlNode s = doc.Root().SelectFirst("S");
    std::string bytes;
    {
      XmlContentWriter writer(doc, s, [&bytes](std::string_view b) { bytes += b; });
      // Taken right after construction, before any Write, to show what the constructor already
      // wrote.
      const std::string prefix = bytes;
      EXPECT_NE(prefix.find("<R><S>"), std::string::npos) << prefix;
      writer.Write("<a>\xC3\xB1</a>");
      writer.Write("<b/>");
      writer.Finish();
      std::string appended_bytes;
      {
        // A separate document, so `doc` stays unchanged for the writers built from it.
        XmlDocument appended = Parsed(std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                      "\"?>\n<R><S/><T/></R>");
        appended.Root().SelectFirst("S").AppendMarkup("<a>\xC3\xB1</a><b/>");
        appended_bytes = appended.SaveToString();
      }
      EXPECT_EQ(bytes, appended_bytes);
      EXPECT_THROW(writer.Write("<c/>"), Error);
      EXPECT_THROW(writer.Finish(), Error);
    }
    bytes.clear();
    {
      // Destroyed without Finish: the bytes after the written fragment, the closing `</R>` among
      // them, are never handed to the sink.
      XmlContentWriter dropped(doc, s, [&bytes](std::string_view b) { bytes += b; });
      dropped.Write("<a>x</a>");
    }
    EXPECT_EQ(bytes.find("</R>"), std::string::npos) << "the rest is never written";
  }
}

}  // namespace
}  // namespace tvs
