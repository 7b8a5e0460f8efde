/*
 * Tests for XmlDocument, XmlNode and XmlNodeList. Each test builds a document from inline text or
 * from a file in a temporary folder, then checks one area: XPath selection, reading text and
 * attributes, changing the tree, saving, loading, the Spanish parse errors, refusal of entity
 * declarations, or a large input. Parsed loads text under the name "prueba.xml". Reloaded saves to
 * a string and parses that string again, so a test sees only what a later reader of the saved file
 * would see. Texts and Names flatten a node list so a whole result can be compared in one
 * EXPECT_EQ, and thrown errors are read through ErrorMessageOf.
 */
#include "formats/xml_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "support/error_of.h"
#include "support/temp_folder.h"
#include "support/test_system.h"

namespace tvs {
namespace {

using testing::ErrorMessageOf;

// A document loaded from inline text; the name stands for the file.
XmlDocument Parsed(std::string_view xml) {
  // LoadFromMemory does not throw on malformed text here: tests that feed broken XML through
  // Parsed read WellFormed and ParseError afterwards. The document is returned by value, so it
  // must be movable.
  XmlDocument doc;
  doc.LoadFromMemory(xml, "prueba.xml");
  return doc;
}

// Saves and loads again, as a later reader of the saved file would.
XmlDocument Reloaded(const XmlDocument& doc) { return Parsed(doc.SaveToString()); }

// Reads Text of items 0 to Count()-1, keeping the list's order.
std::vector<std::string> Texts(const XmlNodeList& list) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < list.Count(); ++i) texts.push_back(list.Item(i).Text());
  return texts;
}

// Same walk as Texts, collecting Name instead.
std::vector<std::string> Names(const XmlNodeList& list) {
  std::vector<std::string> names;
  for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.Item(i).Name());
  return names;
}

// Three lists share the element name listasal, and so do their entries. The two MATERIAS lists sit
// on either side of a TAREAS list, so a predicate on seq must gather entries from both MATERIAS
// lists and skip t1.
constexpr const char kTwoListsOfOneName[] = R"(<SERVICIO>
  <SALIDAS>
    <listasal seq="MATERIAS">
      <listasal><salida>m1</salida><salida>Lengua</salida></listasal>
      <listasal><salida>m2</salida></listasal>
    </listasal>
    <listasal seq="TAREAS">
      <listasal><salida>t1</salida></listasal>
    </listasal>
    <listasal seq="MATERIAS">
      <listasal><salida>m3</salida></listasal>
    </listasal>
  </SALIDAS>
</SERVICIO>)";

// ---- selection -------------------------------------------------------------

TEST(XmlDocumentTest, SelectsEntriesOfSameNamedListsInDocumentOrder) {
  const XmlDocument doc = Parsed(kTwoListsOfOneName);
  ASSERT_TRUE(doc.WellFormed()) << doc.ParseError();
  // The predicate matches the first and third lists. Their entries come out as one list of 3 in
  // document order, with m3 from the later list last.
  const XmlNodeList entries = doc.Select(R"(/SERVICIO/SALIDAS/listasal[@seq="MATERIAS"]/listasal)");
  ASSERT_EQ(entries.Count(), 3u);
  std::vector<std::string> first_values;
  // Each entry's first salida is reached by a relative Select from the entry itself, so m1 comes
  // from the entry that also holds Lengua.
  for (size_t i = 0; i < entries.Count(); ++i) first_values.push_back(entries.Item(i).Select("salida").Item(0).Text());
  EXPECT_EQ(first_values, (std::vector<std::string>{"m1", "m2", "m3"}));
  // Names are compared exactly.
  EXPECT_EQ(doc.Select(R"(/SERVICIO/SALIDAS/listasal[@seq="materias"]/listasal)").Count(), 0u);
}

TEST(XmlDocumentTest, UnionAndDescendantSelectionsComeInDocumentOrder) {
  const XmlDocument doc = Parsed("<r><b>1</b><a>2</a><c><a>3</a><b>4</b></c><a>5</a></r>");
  // A union comes back in document order whatever the order of its operands, so both spellings
  // give 1 to 5.
  EXPECT_EQ(Texts(doc.Select("//a | //b")), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Texts(doc.Select("//b | //a")), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // //a[last()] takes the last a child of each parent: 3 inside c, and 5 inside r, whose a
  // children are 2 and 5. /r/b adds 1, while b 4 sits in c and is not picked.
  EXPECT_EQ(Texts(doc.Select("//a[last()] | /r/b")), (std::vector<std::string>{"1", "3", "5"}));
}

TEST(XmlDocumentTest, ItemPastTheEndAndNullNodesAreSafe) {
  const XmlDocument doc = Parsed(kTwoListsOfOneName);
  const XmlNodeList lists = doc.Select("/SERVICIO/SALIDAS/listasal");
  ASSERT_EQ(lists.Count(), 3u);
  EXPECT_FALSE(lists.Item(2).IsNull());
  // Index 3 equals Count(), the first index past the end. It yields a null node instead of
  // throwing, and so does any larger index.
  EXPECT_TRUE(lists.Item(3).IsNull());
  EXPECT_TRUE(lists.Item(1000).IsNull());
  // A null node answers every read with an empty string, false or an empty list, so a missing
  // element can be read without first testing IsNull.
  const XmlNode none = lists.Item(3);
  EXPECT_EQ(none.Name(), "");
  EXPECT_EQ(none.Text(), "");
  EXPECT_EQ(none.Attribute("seq"), "");
  EXPECT_FALSE(none.HasAttribute("seq"));
  EXPECT_EQ(none.Select("salida").Count(), 0u);
  EXPECT_EQ(none.ChildElements("salida").Count(), 0u);
  EXPECT_TRUE(none.SelectFirst("salida").IsNull());
  EXPECT_EQ(doc.Select("/SERVICIO/NADA").Count(), 0u);
  // A default-constructed list is empty, so even index 0 lies past its end.
  EXPECT_TRUE(XmlNodeList().Item(0).IsNull());
}

TEST(XmlDocumentTest, RelativeSelectionStartsAtTheNode) {
  const XmlDocument doc = Parsed(kTwoListsOfOneName);
  const XmlNode tareas = doc.Select(R"(//listasal[@seq="TAREAS"])").Item(0);
  ASSERT_FALSE(tareas.IsNull());
  // The relative path starts at the TAREAS list, so only its own entry t1 is found, not the
  // MATERIAS entries elsewhere.
  EXPECT_EQ(Texts(tareas.Select("listasal/salida")), (std::vector<std::string>{"t1"}));
  EXPECT_EQ(tareas.Select("salida").Count(), 0u);  // only the entries hold salida
  // ".." climbs from the TAREAS list to its parent, so relative expressions can also move up the
  // tree.
  EXPECT_EQ(tareas.SelectFirst("..").Name(), "SALIDAS");
  // Root is the document element SERVICIO, so SALIDAS is a plain child step from it, and a missing
  // child gives a null node.
  const XmlNode salidas = doc.Root().SelectFirst("SALIDAS");
  EXPECT_EQ(salidas.Name(), "SALIDAS");
  EXPECT_TRUE(doc.Root().SelectFirst("ERROR").IsNull());
}

TEST(XmlDocumentTest, ChildElementsAreTheRelativeSelectionByName) {
  // Around the salida elements the root mixes text, a comment, another element, a salida nested
  // inside a salida, and a processing instruction whose data is the word salida. Only element
  // children with that exact name may match.
  const XmlDocument doc = Parsed(
      "<listasal>x<salida>a</salida><!-- c --><otro>no</otro><salida>b<salida>inner</salida></salida>"
      "<?pi salida?><salida/></listasal>");
  const XmlNode entry = doc.Root();
  const XmlNodeList by_name = entry.ChildElements("salida");
  const XmlNodeList by_xpath = entry.Select("salida");
  // Three matches: a, the one holding b and the nested inner, and the empty one. The nested salida
  // is a grandchild and is not counted.
  ASSERT_EQ(by_name.Count(), 3u);
  ASSERT_EQ(by_xpath.Count(), by_name.Count());
  // Compared item by item with ==: both ways of selecting yield the same nodes in the same order.
  for (size_t i = 0; i < by_name.Count(); ++i) EXPECT_TRUE(by_name.Item(i) == by_xpath.Item(i)) << i;
  // The second match's text joins its own b with its child's inner, giving binner; the empty
  // element gives "".
  EXPECT_EQ(Texts(by_name), (std::vector<std::string>{"a", "binner", ""}));
  EXPECT_EQ(entry.ChildElements("nada").Count(), 0u);
}

TEST(XmlDocumentTest, BadOrNonNodeExpressionsThrow) {
  const XmlDocument doc = Parsed("<r><a/></r>");
  for (const char* expression : {"//a[", "/r/@@", "", "count(//a)", "string(/r)"}) {
    const std::string message = ErrorMessageOf([&] { doc.Select(expression); });
    EXPECT_NE(message.find(std::string("«") + expression + "»"), std::string::npos)
        << expression << ": " << message;
  }
  EXPECT_NE(ErrorMessageOf([&] { doc.Root().Select("a]"); }), "");
  EXPECT_EQ(XmlDocument().Select("//a[").Count(), 0u);  // nothing loaded: nothing to select from
}

// ---- reading text and attributes -----------------------------------------

TEST(XmlDocumentTest, TextHoldsAllDescendants) {
  const XmlDocument doc = Parsed(
      "<salida> A<b>b<c>c</c></b><![CDATA[<d>]]>&amp;&#xE9;&#8364;<!-- not text --><?pi no?> </salida>");
  // Text joins every descendant's text in order. It keeps CDATA content as written, resolves &amp;
  // and the character references to UTF-8 (é as C3 A9, € as E2 82 AC), keeps the edge spaces, and
  // leaves out the comment and the processing instruction.
  EXPECT_EQ(doc.Root().Text(), " Abc<d>&\xC3\xA9\xE2\x82\xAC ");
  EXPECT_EQ(doc.Root().Name(), "salida");
}

TEST(XmlDocumentTest, AttributesReadByName) {
  const XmlDocument doc = Parsed(R"(<r><salida dato="X_TRAMO" vacio="" esc="a &amp; &lt;b&gt; &#xF1;">7</salida></r>)");
  const XmlNode salida = doc.Root().SelectFirst("salida");
  EXPECT_EQ(salida.Attribute("dato"), "X_TRAMO");
  EXPECT_TRUE(salida.HasAttribute("dato"));
  // References in the value are resolved when read, and ñ comes back as UTF-8 C3 B1.
  EXPECT_EQ(salida.Attribute("esc"), "a & <b> \xC3\xB1");
  EXPECT_EQ(salida.Attribute("vacio"), "");
  // An empty value still counts as present. HasAttribute tells it apart from a missing attribute,
  // for which Attribute also returns "".
  EXPECT_TRUE(salida.HasAttribute("vacio"));
  EXPECT_EQ(salida.Attribute("falta"), "");
  EXPECT_FALSE(salida.HasAttribute("falta"));
  EXPECT_EQ(salida.Attribute("DATO"), "");  // names are compared exactly
  // An attribute selected by XPath is a node as well, and its Text is the value.
  EXPECT_EQ(doc.Select("//@dato").Item(0).Text(), "X_TRAMO");
}

TEST(XmlDocumentTest, ChildrenOfEveryKindAndAttributeNamesInOrder) {
  const XmlDocument doc = Parsed(
      "<r xmlns:p=\"urn:p\" b=\"1\" p:a=\"2\">t<e/><!--c--><![CDATA[d]]><?pi x?>&#65;</r>");
  const XmlNode root = doc.Root();
  // Attribute names come in written order and keep their prefix, p:a rather than a. The xmlns:p
  // declaration is not listed.
  EXPECT_EQ(root.AttributeNames(), (std::vector<std::string>{"b", "p:a"}));
  const XmlNodeList children = root.Children();
  // The empty element e reads as "", and the processing instruction reads as its data x, not its
  // target pi.
  const std::pair<XmlNodeKind, std::string> want[] = {
      {XmlNodeKind::kText, "t"},     {XmlNodeKind::kElement, ""}, {XmlNodeKind::kComment, "c"},
      {XmlNodeKind::kCData, "d"},    {XmlNodeKind::kProcessingInstruction, "x"}, {XmlNodeKind::kText, "A"},
  };
  ASSERT_EQ(children.Count(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children.Item(i).Kind(), want[i].first);
    EXPECT_EQ(children.Item(i).Text(), want[i].second);
  }
  EXPECT_EQ(children.Item(1).Name(), "e");
  EXPECT_EQ(children.Item(1).Children().Count(), 0u);
  // A text node has no attributes, so the result is an empty list rather than an error.
  EXPECT_EQ(children.Item(0).AttributeNames(), std::vector<std::string>{});
  EXPECT_EQ(doc.Select("//@b").Item(0).Kind(), XmlNodeKind::kAttribute);
  // A null node has its own kind, kNone, and reads as having no children or attributes.
  EXPECT_EQ(XmlNode().Kind(), XmlNodeKind::kNone);
  EXPECT_EQ(XmlNode().Children().Count(), 0u);
  EXPECT_TRUE(XmlNode().AttributeNames().empty());
}

// ---- changing the tree -----------------------------------------------------

TEST(XmlDocumentTest, RemoveChildRefusesWhatIsNotADirectChild) {
  XmlDocument doc = Parsed("<r><a><b/></a><c/></r>");
  XmlNode root = doc.Root();
  const XmlNode a = root.SelectFirst("a");
  const XmlNode b = a.SelectFirst("b");
  // b is root's grandchild, not its child, and the message says so with "no es hijo".
  EXPECT_NE(ErrorMessageOf([&] { root.RemoveChild(b); }).find("no es hijo"), std::string::npos);
  // A null child, the root itself, a null parent and a node from another document are each
  // refused.
  EXPECT_NE(ErrorMessageOf([&] { root.RemoveChild(XmlNode()); }), "");
  EXPECT_NE(ErrorMessageOf([&] { root.RemoveChild(root); }), "");
  EXPECT_NE(ErrorMessageOf([&] { XmlNode().RemoveChild(a); }), "");
  XmlDocument other = Parsed("<r><a/></r>");
  EXPECT_NE(ErrorMessageOf([&] { root.RemoveChild(other.Root().SelectFirst("a")); }), "");
  EXPECT_EQ(root.Select("*").Count(), 2u);  // nothing was removed by the failures

  root.RemoveChild(a);
  EXPECT_EQ(Names(root.Select("*")), (std::vector<std::string>{"c"}));
  // After a save and reload b is gone too: removing a takes its whole subtree with it.
  EXPECT_EQ(Reloaded(doc).Root().Select("//b").Count(), 0u);
}

TEST(XmlDocumentTest, BuildsElementsThatReadBackAfterSave) {
  XmlDocument doc = Parsed("<SERVICIO><ENTRADAS/><SALIDAS><viejo/></SALIDAS><OTRO/></SERVICIO>");
  XmlNode root = doc.Root();
  // The old SALIDAS is removed and a new one is appended. This shows AppendChild adds at the end,
  // not where the removed element stood.
  root.RemoveChild(root.SelectFirst("SALIDAS"));
  XmlNode salidas = doc.CreateElement("SALIDAS");
  root.AppendChild(salidas);
  XmlNode error = doc.CreateElement("ERROR");
  salidas.AppendChild(error);
  // The third pair has a space in its attribute value and an empty text, and both must survive a
  // save.
  for (const auto& [dato, text] : std::vector<std::pair<std::string, std::string>>{
           {"CN_ERROR", "0"}, {"TE_ERROR", "Servicio finalizado Correctamente"}, {"REGISTROS RECUPERADOS", ""}}) {
    XmlNode salida = doc.CreateElement("salida");
    salida.SetAttribute("dato", dato);
    salida.SetText(text);
    error.AppendChild(salida);
  }

  const XmlDocument back = Reloaded(doc);
  ASSERT_TRUE(back.WellFormed()) << back.ParseError();
  // ENTRADAS, OTRO, SALIDAS: the rebuilt SALIDAS now comes after OTRO. Its old child viejo went
  // with the removed element.
  EXPECT_EQ(Names(back.Select("/SERVICIO/*")), (std::vector<std::string>{"ENTRADAS", "OTRO", "SALIDAS"}));
  EXPECT_EQ(back.Select("//viejo").Count(), 0u);
  const XmlNodeList values = back.Select("/SERVICIO/SALIDAS/ERROR/salida");
  ASSERT_EQ(values.Count(), 3u);
  EXPECT_EQ(values.Item(1).Attribute("dato"), "TE_ERROR");
  EXPECT_EQ(values.Item(1).Text(), "Servicio finalizado Correctamente");
  EXPECT_EQ(values.Item(2).Attribute("dato"), "REGISTROS RECUPERADOS");
  EXPECT_EQ(values.Item(2).Text(), "");
}

TEST(XmlDocumentTest, SetTextReplacesAllContentAndSetAttributeReplacesTheValue) {
  XmlDocument doc = Parsed(R"(<r><e dato="viejo">uno<hijo>dos</hijo>tres</e></r>)");
  XmlNode e = doc.Root().SelectFirst("e");
  // SetText replaces text and child elements alike, so uno, <hijo> and tres all go.
  e.SetText("nuevo");
  e.SetAttribute("dato", "otro");
  EXPECT_EQ(e.Text(), "nuevo");
  EXPECT_EQ(e.Select("*").Count(), 0u);
  EXPECT_EQ(e.Attribute("dato"), "otro");
  // An empty text leaves an element that reads back as "" after a save.
  e.SetText("");
  EXPECT_EQ(Reloaded(doc).Root().SelectFirst("e").Text(), "");
  // The old value is absent from the saved text, so SetAttribute replaced the value rather than
  // adding a second one.
  EXPECT_EQ(doc.SaveToString().find("viejo"), std::string::npos);
}

TEST(XmlDocumentTest, ChangesOnMissingOrWrongNodesThrow) {
  XmlDocument doc = Parsed("<r><a/></r>");
  XmlNode root = doc.Root();
  XmlNode loose = doc.CreateElement("x");
  // AppendChild refuses a null parent, a null child, a child that already has a parent, and an
  // element created by another document.
  EXPECT_NE(ErrorMessageOf([&] { XmlNode().AppendChild(loose); }), "");
  EXPECT_NE(ErrorMessageOf([&] { root.AppendChild(XmlNode()); }), "");
  EXPECT_NE(ErrorMessageOf([&] { root.AppendChild(root.SelectFirst("a")); }), "");  // already has a parent
  XmlDocument other = Parsed("<r/>");
  EXPECT_NE(ErrorMessageOf([&] { root.AppendChild(other.CreateElement("y")); }), "");
  EXPECT_NE(ErrorMessageOf([&] { XmlNode().SetAttribute("dato", "v"); }), "");
  EXPECT_NE(ErrorMessageOf([&] { XmlNode().SetText("t"); }), "");
  // A name with a space is not a valid XML name. A document with nothing loaded cannot create
  // elements at all.
  EXPECT_NE(ErrorMessageOf([&] { doc.CreateElement("no valido"); }), "");
  EXPECT_NE(ErrorMessageOf([&] { XmlDocument().CreateElement("x"); }), "");
  // Characters a saved document cannot hold are refused, naming the value.
  EXPECT_NE(ErrorMessageOf([&] { root.SetText(std::string("a\x01" "b")); }).find("código 1"), std::string::npos);
  // C3 starts a two-byte UTF-8 sequence and nothing follows it, so the value is refused with UTF-8
  // named in the message.
  EXPECT_NE(ErrorMessageOf([&] { root.SetAttribute("dato", "\xC3"); }).find("UTF-8"), std::string::npos);
  // loose was refused earlier only because the parent was null, so it can still be appended,
  // ending after a.
  root.AppendChild(loose);
  EXPECT_EQ(Names(root.Select("*")), (std::vector<std::string>{"a", "x"}));
}

TEST(XmlDocumentTest, MarkupCharactersAreEscapedAndReadBack) {
  // Each text carries something the writer must escape or keep: & and <, an already escaped
  // entity, the CDATA terminator ]]>, both quote kinds, tab and newline, CR LF, edge spaces, and
  // non-ASCII letters with €. XML readers turn CR LF into LF, and tabs and newlines inside
  // attribute values into spaces, so these must be written as something that reads back exactly.
  const std::string texts[] = {
      "A & B <c>", "&amp; ya escrito", "&#233; no es una referencia", "a]]>b", R"("comillas" y 'apostrofes')",
      "tab\tsalto\nfin", "cr\r\nlf", "  blancos  ", "\xC3\x91" "and\xC3\xBA \xE2\x82\xAC",
  };
  // The same texts go through a document with no declaration and through one declared ISO-8859-1,
  // where € has no single byte yet must still come back.
  for (const char* prolog : {"", R"(<?xml version="1.0" encoding="ISO-8859-1"?>)"}) {
    XmlDocument doc = Parsed(std::string(prolog) + "<r/>");
    int i = 0;
    for (const auto& text : texts) {
      // Each text is set as both the element text and the attribute value of its own element e0,
      // e1, and so on, so it can be found again by name after the reload.
      XmlNode e = doc.CreateElement("e" + std::to_string(i++));
      e.SetText(text);
      e.SetAttribute("dato", text);
      doc.Root().AppendChild(e);
    }
    const XmlDocument back = Reloaded(doc);
    ASSERT_TRUE(back.WellFormed()) << back.ParseError() << "\n" << doc.SaveToString();
    i = 0;
    for (const auto& text : texts) {
      const XmlNode e = back.Root().SelectFirst("e" + std::to_string(i++));
      EXPECT_EQ(e.Text(), text) << "prolog '" << prolog << "'";
      EXPECT_EQ(e.Attribute("dato"), text) << "prolog '" << prolog << "'";
    }
  }
}

// ---- saving ------------------------------------------------------------------

TEST(XmlDocumentTest, SaveKeepsTheLatin1PrologAndWritesSingleBytes) {
  // A Latin-1 declaration, a comment and a processing instruction form the prolog, and all of it
  // must open the saved text byte for byte.
  const std::string prolog =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<!-- exportado por Sauce -->\n"
      "<?sauce version=\"3\"?>\n";
  XmlDocument doc = Parsed(prolog + "<SERVICIO modulo=\"Horarios \xC1\">Espa\xF1" "a</SERVICIO>");
  ASSERT_TRUE(doc.WellFormed()) << doc.ParseError();
  EXPECT_EQ(doc.Root().Text(), "Espa\xC3\xB1" "a");  // read as UTF-8
  XmlNode added = doc.CreateElement("salida");
  added.SetText("Educaci\xC3\xB3n \xE2\x82\xAC");  // ó, and € which Latin-1 lacks
  doc.Root().AppendChild(added);

  const std::string saved = doc.SaveToString();
  EXPECT_EQ(saved.substr(0, prolog.size()), prolog);
  EXPECT_NE(saved.find("Espa\xF1" "a"), std::string::npos);
  EXPECT_NE(saved.find("Horarios \xC1"), std::string::npos);
  // ó is written as the single Latin-1 byte F3, and no UTF-8 lead byte C3 appears anywhere in the
  // save.
  EXPECT_NE(saved.find("Educaci\xF3n "), std::string::npos);
  EXPECT_EQ(saved.find("\xC3"), std::string::npos);  // no UTF-8 sequence anywhere
  const XmlDocument back = Parsed(saved);
  // Read back, both ó and € come out as UTF-8, so € survived in whatever form the Latin-1 save
  // used for it.
  EXPECT_EQ(back.Root().SelectFirst("salida").Text(), "Educaci\xC3\xB3n \xE2\x82\xAC");
  EXPECT_EQ(back.Root().Attribute("modulo"), "Horarios \xC3\x81");
}

TEST(XmlDocumentTest, SaveWritesTheDeclarationAsTheFileHadIt) {
  // Each case pairs an input with the expected start of its save. Quote style, lower-case
  // encoding, standalone and a byte order mark are kept as written, a declaration without encoding
  // is kept that way, and a document without one gets none.
  const struct {
    const char* label;
    std::string input;
    std::string expected_start;
  } cases[] = {
      {"single quotes and lower case", "<?xml version='1.0' encoding='iso-8859-1' standalone='yes'?><r>\xE9</r>",
       "<?xml version='1.0' encoding='iso-8859-1' standalone='yes'?>\n<r>\xE9</r>"},
      {"declaration without encoding", "<?xml version=\"1.0\"?>\n<r>\xC3\xA9</r>",
       "<?xml version=\"1.0\"?>\n<r>\xC3\xA9</r>"},
      {"UTF-8 with byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xC3\xA9</r>",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xC3\xA9</r>"},
      {"byte order mark without declaration", "\xEF\xBB\xBF<r>\xC3\xA9</r>", "\xEF\xBB\xBF<r>\xC3\xA9</r>"},
      {"no declaration: none written, UTF-8", "<!-- c --><r a=\"\xC3\x91\">\xC3\xA9</r>",
       "<!-- c -->\n<r a=\"\xC3\x91\">\xC3\xA9</r>"},
  };
  // Only the prefix is compared. The expected text has a newline after the declaration or
  // top-level comment even where the input had none.
  for (const auto& c : cases) {
    const XmlDocument doc = Parsed(c.input);
    ASSERT_TRUE(doc.WellFormed()) << c.label << ": " << doc.ParseError();
    EXPECT_EQ(doc.SaveToString().substr(0, c.expected_start.size()), c.expected_start) << c.label;
  }
}

TEST(XmlDocumentTest, SaveWritesTheFileAndReplacesAnEarlierOne) {
  testing::TempFolder folder;
  XmlDocument doc = Parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE1</r>");
  // An older file of the same name is there first, and Save replaces it with exactly what
  // SaveToString gives.
  folder.Write("ResultadoVelmarHORARIO.XML", "antiguo");
  doc.Save(folder.File("ResultadoVelmarHORARIO.XML"));
  EXPECT_EQ(folder.Read("ResultadoVelmarHORARIO.XML"), doc.SaveToString());
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"ResultadoVelmarHORARIO.XML"}));  // no temporary left

  const std::string missing = folder.File("no-existe/salida.xml");
  // The folder no-existe is never created, so the save fails and the message contains the full
  // path.
  EXPECT_NE(ErrorMessageOf([&] { doc.Save(missing); }).find(missing), std::string::npos);
  // Saving a document with nothing loaded fails, and no file is left behind.
  EXPECT_NE(ErrorMessageOf([&] { XmlDocument().Save(folder.File("vacio.xml")); }), "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("vacio.xml")));
}

// ---- loading -----------------------------------------------------------------

TEST(XmlDocumentTest, LoadsFromAFileAndReplacesWhatItHeld) {
  testing::TempFolder folder;
  const std::string path = folder.Write("sauce.xml", kTwoListsOfOneName);
  // The document already holds another tree. Load replaces it and records the path as SourceName.
  XmlDocument doc = Parsed("<otro/>");
  doc.Load(path);
  EXPECT_TRUE(doc.WellFormed());
  EXPECT_EQ(doc.SourceName(), path);
  EXPECT_EQ(doc.Root().Name(), "SERVICIO");
  // A broken load replaces the tree too: SERVICIO is gone, Root is null and selections find
  // nothing.
  doc.LoadFromMemory("<a><b>", "roto.xml");
  EXPECT_FALSE(doc.WellFormed());
  EXPECT_TRUE(doc.Root().IsNull());
  EXPECT_EQ(doc.Select("//listasal").Count(), 0u);

  // A move keeps the source name of the last load. The moved-to document can load again and be
  // move-assigned onward.
  XmlDocument moved = std::move(doc);
  EXPECT_EQ(moved.SourceName(), "roto.xml");
  moved.Load(path);
  XmlDocument target;
  target = std::move(moved);
  EXPECT_EQ(target.Root().Name(), "SERVICIO");
}

TEST(XmlDocumentTest, EmptyDocumentHasNoNodes) {
  const XmlDocument doc;
  EXPECT_FALSE(doc.WellFormed());
  // With nothing loaded the document is not well formed, yet it has no parse error, unlike the
  // loaded empty string further below.
  EXPECT_EQ(doc.ParseError(), "");
  EXPECT_TRUE(doc.Root().IsNull());
  EXPECT_EQ(doc.Select("/SERVICIO").Count(), 0u);
  // SaveToString throws instead of returning an empty string.
  EXPECT_NE(ErrorMessageOf([&] { doc.SaveToString(); }), "");
}

TEST(XmlDocumentTest, LoadOfAFileThatCannotBeReadThrows) {
  testing::TempFolder folder;
  const std::string missing = folder.File("no-existe.xml");
  XmlDocument doc;
  // Load and LoadWellFormed both put the path in the message when the file cannot be read.
  EXPECT_NE(ErrorMessageOf([&] { doc.Load(missing); }).find(missing), std::string::npos);
  EXPECT_NE(ErrorMessageOf([&] { doc.LoadWellFormed(missing); }).find(missing), std::string::npos);
}

TEST(XmlDocumentTest, LoadOfAFileWithoutReadPermissionThrows) {
  if (test::RunsOnWindows()) GTEST_SKIP() << "Windows has no mode that forbids reading a file";
  testing::TempFolder folder;
  // The folder is opened to everyone so a process without privileges can reach the file, and mode
  // 0 then forbids reading it. A privileged user could read it anyway, hence the drop below.
  test::OpenToEveryone(folder.path());
  const std::string locked = folder.Write("cerrado.xml", "<r/>");
  chmod(locked.c_str(), 0);
  std::string why_not;
  // When privileges cannot be dropped no message comes back, why_not holds the reason, and the
  // test is skipped.
  const auto message = test::RunWithoutPrivileges(
      [&] {
        XmlDocument doc;
        return ErrorMessageOf([&] { doc.Load(locked); });
      },
      &why_not);
  if (!message) GTEST_SKIP() << why_not;
  // The whole message is checked: the fixed Spanish text, the path, and permiso denegado as the
  // reason.
  EXPECT_EQ(*message, "No se puede leer el archivo " + locked + ": permiso denegado");
}

TEST(XmlDocumentTest, NotWellFormedGivesTheMessageAndLine) {
  const struct {
    const char* label;
    std::string xml;
    int line;
  } cases[] = {
      {"tags crossed", "<r>\n<a>\n<b></a>\n</r>", 3},
      {"unclosed root", "<r>\n<a/>\n", 3},
      {"bare ampersand", "<r>\n\nA & B</r>", 3},
      {"two roots", "<r/>\n<s/>", 2},
      {"undeclared entity", "<r>&nada;</r>", 1},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NADA\"?><r/>", 1},
      {"not XML", "hola", 1},
  };
  // The line is where the parser stopped. For the unclosed root it is 3, the empty line after the
  // last newline, where the input ends.
  for (const auto& c : cases) {
    const XmlDocument doc = Parsed(c.xml);
    EXPECT_FALSE(doc.WellFormed()) << c.label;
    EXPECT_TRUE(doc.Root().IsNull()) << c.label;
    EXPECT_NE(doc.ParseError(), "") << c.label;
    EXPECT_EQ(doc.ParseErrorLine(), c.line) << c.label << ": " << doc.ParseError();
    // The reason is a single line, so it can sit inside a longer message.
    EXPECT_EQ(doc.ParseError().find('\n'), std::string::npos) << c.label;
  }
  // An empty input counts as a load, so unlike a default document it gets a parse error.
  const XmlDocument empty = Parsed("");
  EXPECT_FALSE(empty.WellFormed());
  EXPECT_NE(empty.ParseError(), "");
}

TEST(XmlDocumentTest, LoadWellFormedNamesTheFileAndLine) {
  testing::TempFolder folder;
  const std::string path = folder.Write("roto.xml", "<SERVICIO>\n<SALIDAS>\n</SERVICIO>\n");
  XmlDocument doc;
  // LoadWellFormed throws where Load does not. The message wraps the reason with the quoted path,
  // line and column, and ParseErrorLine stays readable afterwards.
  const std::string message = ErrorMessageOf([&] { doc.LoadWellFormed(path); });
  EXPECT_EQ(message, "El archivo «" + path + "» no es un documento XML válido (línea 3, columna 12: la etiqueta de "
                     "cierre </SERVICIO> no corresponde a <SALIDAS>, abierta en la línea 2)");
  // The message ends at the closing parenthesis, with no newline carried over from the parser.
  EXPECT_EQ(message.back(), ')');
  EXPECT_EQ(doc.ParseErrorLine(), 3);

  const std::string good = folder.Write("bien.xml", kTwoListsOfOneName);
  // A later good load clears the earlier error.
  doc.LoadWellFormed(good);
  EXPECT_TRUE(doc.WellFormed());
  EXPECT_EQ(doc.ParseError(), "");
}

// The reason a document is not well formed, in Spanish, with the place the
// parser stopped at.
TEST(XmlDocumentTest, ParserErrorsAreSaidInSpanish) {
  const struct {
    const char* label;
    std::string xml;
    std::string reason;
    int line;
    int column;
  } cases[] = {
      {"tag never closed", "<SERVICIO>\n<SALIDAS>\n",
       "el documento termina sin la etiqueta de cierre de <SALIDAS>, abierta en la línea 2", 3, 1},
      {"tags crossed", "<r>\n<a>\n<b></a>\n</r>",
       "la etiqueta de cierre </a> no corresponde a <b>, abierta en la línea 3", 3, 8},
      {"start tag without its >", "<r>\n<a b=\"1\"\n</r>",
       "una etiqueta no se cierra con «>» o lleva un atributo mal escrito", 3, 1},
      {"attributes run together", "<r>\n<a b=\"1\"<c/></a></r>",
       "una etiqueta no se cierra con «>» o le falta un espacio entre atributos", 2, 9},
      {"< that starts no tag", "<r>a <1 b</r>", "un «<» no empieza una etiqueta válida (un «<» suelto se escribe «&lt;»)",
       1, 7},
      {"end tag without its >", "<r></r", "falta «>» al final de una etiqueta", 1, 7},
      {"control character", "<r>\n  Mate\x01m\xC3\xA1ticas</r>", "hay un carácter que XML no admite (código 1)", 2, 7},
      {"control character as a reference", "<r>&#1;</r>", "hay un carácter que XML no admite (código 1)", 1, 8},
      {"bytes that are not UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>F\xEDsica</r>",
       "hay bytes que no son texto en la codificación del documento (UTF-8 si no declara otra): 0xED 0x73 0x69 0x63", 2,
       5},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NADA\"?><r/>",
       "el documento declara la codificación «X-NADA», que no se conoce", 1, 38},
      {"content after the root", "<r/>\n<s/>", "hay contenido después del final del elemento raíz", 2, 1},
      {"not XML", "hola", "el documento no empieza por un elemento: no es un documento XML", 1, 1},
      {"bare ampersand", "<r>\n\nA & B</r>",
       "un «&» no empieza una referencia (un «&» suelto se escribe «&amp;»)", 3, 4},
      {"reference without ;", "<r>&amp</r>",
       "una referencia que empieza por «&» no termina en «;» (un «&» suelto se escribe «&amp;»)", 1, 8},
      {"undeclared entity", "<r>&nada;</r>", "la entidad «&nada;» no está declarada", 1, 10},
      {"attribute without quotes", "<r a=1/>", "el valor de un atributo no va entre comillas", 1, 6},
      {"attribute twice", "<r a=\"1\" a=\"2\"/>", "el atributo «a» aparece dos veces en la misma etiqueta", 1, 15},
      {"< in an attribute", "<r a=\"x<y\"/>", "un valor de atributo contiene «<» (se escribe «&lt;»)", 1, 8},
      {"comment not closed", "<r><!-- x</r>", "un comentario («<!--») no se cierra", 1, 14},
      {"CDATA not closed", "<r><![CDATA[x</r>", "una sección CDATA no se cierra", 1, 18},
      {"declaration not at the start", "<r>\n <?xml version='1.0'?></r>",
       "la declaración XML («<?xml ...?>») solo puede ir al principio del documento", 2, 7},
      // A code not described: libxml2's own words, in parentheses.
      {"other", "<!DOCTYPE r [<!ELEMENT r (a,>]><r/>",
       "el documento no está bien formado (ContentDecl : Name or '(' expected)", 1, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const XmlDocument doc = Parsed(c.xml);
    ASSERT_FALSE(doc.WellFormed());
    EXPECT_EQ(doc.ParseError(), c.reason);
    EXPECT_EQ(doc.ParseErrorLine(), c.line);
    EXPECT_EQ(doc.ParseErrorColumn(), c.column);
  }
}

TEST(XmlDocumentTest, ParserMessagesDoNotReachStandardError) {
  ::testing::internal::CaptureStderr();
  // One document is broken. The other is accepted though it names version 1.1, an external DTD and
  // an undeclared entity. Together with a bad selection, none of this may write to standard error.
  const XmlDocument broken = Parsed("<r>\n<a></b>\n</r>");
  const XmlDocument warned = Parsed("<?xml version=\"1.1\"?><!DOCTYPE r SYSTEM \"nada.dtd\"><r>&nada;</r>");
  EXPECT_NE(ErrorMessageOf([&] { warned.Select("//a["); }), "");
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "");
  EXPECT_FALSE(broken.WellFormed());
  EXPECT_TRUE(warned.WellFormed()) << warned.ParseError();
}

// ---- hostile documents ---------------------------------------------------------

TEST(XmlDocumentTest, ExternalEntitiesAreNeverRead) {
  testing::TempFolder folder;
  const std::string secret = "SECRETO-7f3a";
  // A marker string is written to one file, and a DTD declares the same marker as an entity and as
  // a default attribute value. The checks below require that the marker appear nowhere a reader
  // could see it.
  const std::string secret_path = folder.Write("secreto.txt", secret);
  const std::string dtd_path =
      folder.Write("externo.dtd", "<!ENTITY s \"" + secret + "\"><!ATTLIST r a CDATA \"" + secret + "\">");

  // Declared in the internal subset: refused as a whole.
  for (const std::string& uri : {secret_path, "file://" + secret_path}) {
    XmlDocument doc;
    doc.Load(folder.Write("entidad.xml", "<!DOCTYPE r [\n<!ENTITY s SYSTEM \"" + uri + "\">\n]>\n<r>&s;</r>"));
    EXPECT_FALSE(doc.WellFormed()) << uri;
    EXPECT_EQ(doc.ParseError(), "el documento declara entidades, que no se admiten");
    EXPECT_EQ(doc.ParseErrorLine(), 2);
    EXPECT_EQ(doc.ParseError().find(secret), std::string::npos);
  }

  // Declared in an external DTD: the DTD is not loaded, the reference stays
  // empty and no default attribute appears.
  XmlDocument doc;
  // With the entity only in an external DTD the document still loads. The DTD is not read, so &s;
  // adds nothing and the default attribute a never appears.
  doc.Load(folder.Write("dtd.xml", "<!DOCTYPE r SYSTEM \"" + dtd_path + "\"><r>antes &s; despues</r>"));
  ASSERT_TRUE(doc.WellFormed()) << doc.ParseError();
  EXPECT_EQ(doc.Root().Text().find(secret), std::string::npos) << doc.Root().Text();
  EXPECT_EQ(doc.Root().Attribute("a"), "");
  EXPECT_EQ(doc.SaveToString().find(secret), std::string::npos);
}

TEST(XmlDocumentTest, EntityDeclarationsAreRefusedQuickly) {
  // One 100 KB entity referenced 50 000 times would expand to 5 GB of text.
  std::string amplification = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>";
  // 50 000 references to a 100 000 byte entity make 5 × 10^9 bytes once expanded.
  for (int i = 0; i < 50000; ++i) amplification += "&big;";
  amplification += "</r>";
  // Ten levels of ten references each: 10^10 copies when expanded.
  std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"ja\">";
  // Level i holds ten references to level i-1, so l10 stands for 10^10 copies of ja.
  for (int i = 1; i <= 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><r>&l10;</r>";
  const std::string kRefused = "el documento declara entidades, que no se admiten";
  const struct {
    const char* label;
    std::string xml;
    std::string error;  // "" for the parser's own message
  } cases[] = {
      {"amplification", amplification, kRefused},
      {"billion laughs", laughs, ""},  // the parser stops at the loop by itself
      {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"<!ELEMENT r ANY>\"> %p;]><r/>", kRefused},
      {"unused entity", "<!DOCTYPE r [<!ENTITY nunca \"usada\">]><r/>", kRefused},
  };
  for (const auto& c : cases) {
    const XmlDocument doc = Parsed(c.xml);
    EXPECT_FALSE(doc.WellFormed()) << c.label;
    // An empty expected error only asks for some message, whatever its words.
    if (c.error.empty()) {
      EXPECT_NE(doc.ParseError(), "") << c.label;
    } else {
      EXPECT_EQ(doc.ParseError(), c.error) << c.label;
    }
    // Not Text(): on an accepted amplification it would build gigabytes.
    EXPECT_TRUE(doc.Root().IsNull()) << c.label;
  }
  // A document type without entities is fine.
  EXPECT_TRUE(Parsed("<!DOCTYPE r [<!ELEMENT r ANY>]><r/>").WellFormed());
}

// ---- size ----------------------------------------------------------------------

TEST(XmlDocumentTest, LargeDocumentsSelectEveryEntryInOrder) {
  // About 30 MB: 110 000 entries of three values in the list that is read,
  // behind a list of the same size that is not.
  constexpr int kEntries = 110000;
  // Two lists of 110 000 entries each, PROFESORES first, so every MATERIAS entry lies behind as
  // many entries that are never read. Each entry has three salida values, the middle one with a
  // Latin-1 ú and spaces around it.
  std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<SERVICIO><SALIDAS>\n";
  for (const char* list : {"PROFESORES", "MATERIAS"}) {
    xml += std::string("<listasal seq=\"") + list + "\">\n";
    for (int i = 0; i < kEntries; ++i) {
      const std::string n = std::to_string(i);
      xml += "  <listasal>\n    <salida>" + n + "</salida>\n    <salida> Asignatura n\xFA" "mero " + n +
             " </salida>\n    <salida dato=\"X\">" + n + "</salida>\n  </listasal>\n";
    }
    xml += "</listasal>\n";
  }
  xml += "</SALIDAS></SERVICIO>\n";
  // Over 25 MB confirms the built document is as large as intended.
  ASSERT_GT(xml.size(), 25u * 1000 * 1000);

  const XmlDocument doc = Parsed(xml);
  ASSERT_TRUE(doc.WellFormed()) << doc.ParseError();
  const XmlNodeList entries = doc.Select(R"(/SERVICIO/SALIDAS/listasal[@seq="MATERIAS"]/listasal)");
  // Exactly the 110 000 MATERIAS entries, none from PROFESORES.
  ASSERT_EQ(entries.Count(), static_cast<size_t>(kEntries));
  size_t total = 0;
  for (size_t i = 0; i < entries.Count(); ++i) {
    const XmlNodeList values = entries.Item(i).ChildElements("salida");
    ASSERT_EQ(values.Count(), 3u);
    total += values.Item(1).Text().size();
  }
  // Relative selections on a sample of the entries.
  for (size_t i = 0; i < entries.Count(); i += 997) {
    // Entry i holds the number i as its first value, so a sample every 997 entries checks order
    // without reading them all.
    EXPECT_EQ(entries.Item(i).Select("salida").Item(0).Text(), std::to_string(i));
  }
  // The descendant path reaches the entries of both lists, 220 000 in all.
  EXPECT_EQ(doc.Select("//listasal[@seq]/listasal").Count(), 2u * kEntries);
  EXPECT_GT(total, 0u);
  // The last entry's middle value keeps its edge spaces and reads the Latin-1 ú back as UTF-8 C3
  // BA.
  EXPECT_EQ(entries.Item(kEntries - 1).ChildElements("salida").Item(1).Text(),
            " Asignatura n\xC3\xBAmero " + std::to_string(kEntries - 1) + " ");
}

}  // namespace
}  // namespace tvs
