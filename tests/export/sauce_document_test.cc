// The records read in one pass against the tree a load of the same document
// builds: for every document here, what SauceDocument gives must be what the
// selection of the lists in libxml2's tree gives (entries, values, texts,
// dato attributes, the root) and a document refused by one must be refused by
// the other with the same reason, line and column.
#include "export/sauce_document.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "export/sauce_lists.h"
#include "formats/codepage.h"
#include "platform/error.h"
#include "formats/xml_document.h"

namespace tvs {
namespace {

// A text as compared: a long one by its length and ends.
std::string Shown(const std::string& text) {
  if (text.size() <= 40) return text;
  return text.substr(0, 10) + "...(" + std::to_string(text.size()) + ")..." + text.substr(text.size() - 10);
}

// What the export read of a document, said as one text to compare.
std::string FromRecords(const SauceDocument& doc, const std::vector<std::string>& lists) {
  if (!doc.WellFormed())
    return "refused: " + doc.ParseError() + " @" + std::to_string(doc.ParseErrorLine()) + ":" +
           std::to_string(doc.ParseErrorColumn());
  const bool in_namespace = doc.RootName() == "SERVICIO" && doc.RootInNamespace();
  std::string out = "root " + doc.RootName() + (in_namespace ? " (ns)" : "") + "\n";
  for (const std::string& name : lists) {
    const EntryList entries = SelectEntries(doc, name);
    out += name + ": " + std::to_string(entries.Count()) + "\n";
    for (size_t i = 0; i < entries.Count(); ++i) {
      const Entry entry = entries.Item(i);
      for (size_t k = 0; k < entry.Count(); ++k) {
        std::string_view dato;
        const bool has_dato = entry.Dato(k, &dato);
        out += "  [" + Shown(entry.Value(k)) + "] [" + Shown(entry.Text(k)) + "]" +
               (has_dato ? " dato=" + std::string(dato) : "") + "\n";
      }
      out += " --\n";
    }
  }
  return out;
}

std::string FromTree(const XmlDocument& doc, const std::vector<std::string>& lists) {
  if (!doc.WellFormed())
    return "refused: " + doc.ParseError() + " @" + std::to_string(doc.ParseErrorLine()) + ":" +
           std::to_string(doc.ParseErrorColumn());
  const bool in_namespace = doc.Root().Name() == "SERVICIO" && doc.Select("/SERVICIO").Count() == 0;
  std::string out = "root " + doc.Root().Name() + (in_namespace ? " (ns)" : "") + "\n";
  for (const std::string& name : lists) {
    const XmlNodeList entries = doc.Select("/SERVICIO/SALIDAS/listasal[@seq=\"" + name + "\"]/listasal");
    out += name + ": " + std::to_string(entries.Count()) + "\n";
    for (size_t i = 0; i < entries.Count(); ++i) {
      const XmlNodeList salidas = entries.Item(i).ChildElements("salida");
      for (size_t k = 0; k < salidas.Count(); ++k) {
        const XmlNode s = salidas.Item(k);
        const std::string text = s.Text();
        out += "  [" + Shown(ToWindows1252(TrimControls(text))) + "] [" + Shown(ToWindows1252(text)) + "]" +
               (s.HasAttribute("dato") ? " dato=" + s.Attribute("dato") : "") + "\n";
      }
      out += " --\n";
    }
  }
  return out;
}

void ExpectSameAsTree(const std::string& xml, const std::vector<std::string>& lists) {
  for (const XmlLoadOptions& options : {XmlLoadOptions{}, ExportLoadOptions()}) {
    SCOPED_TRACE(options.read_only ? "as the export reads it" : "as a whole load");
    XmlDocument tree;
    tree.LoadFromMemory(xml, "prueba.xml", options);
    SauceDocument records;
    records.LoadFromMemory(xml, "prueba.xml", options);
    EXPECT_EQ(FromRecords(records, lists), FromTree(tree, lists));
  }
}

// `levels` elements, one inside the other, none closed.
std::string Deep(int levels) {
  std::string xml;
  for (int i = 0; i < levels; ++i) xml += "<a>";
  return xml;
}

std::string Servicio(const std::string& salidas) { return "<SERVICIO><SALIDAS>" + salidas + "</SALIDAS></SERVICIO>"; }

TEST(SauceDocument, ReadsWhatTheTreeHolds) {
  const std::string cases[] = {
      // Blanks, CDATA, comments, processing instructions, references.
      Servicio("<listasal seq=\"L\">\n  <listasal>\n    <salida>  a b \n</salida>\n    <salida><![CDATA[ <x> ]]>"
               "y<![CDATA[z]]></salida>\n  </listasal>\n</listasal>"),
      Servicio("<listasal seq=\"L\"><listasal><salida>a<!-- c -->b<?pi x?>c</salida><salida>&lt;1&amp;2&gt;&#65;"
               "&#x20AC;&#9;</salida><salida/></listasal></listasal>"),
      // Nested elements inside a salida, a salida inside a salida, elements of
      // other names and in namespaces among the salidas.
      Servicio("<listasal seq=\"L\"><listasal><salida>a<b>b<salida>c</salida></b>d</salida><otro>no</otro>"
               "<x:salida xmlns:x=\"urn:x\">ns</x:salida><salida xmlns=\"urn:y\">ns</salida><salida>e</salida>"
               "</listasal></listasal>"),
      // Lists of the same name, lists without seq, seq with references,
      // entries with fewer than two salidas, an entry in another list.
      Servicio("<listasal seq=\"L\"><listasal/><listasal><salida>1</salida></listasal></listasal>"
               "<listasal><listasal><salida>sin</salida><salida>seq</salida></listasal></listasal>"
               "<listasal seq=\"A&amp;B\"><listasal><salida>x</salida><salida>y</salida></listasal></listasal>"
               "<listasal seq=\"L\"><listasal><salida>2</salida><salida>3</salida></listasal>"
               "<listasal><listasal><salida>anidada</salida></listasal></listasal></listasal>") +
          "",
      // Two SALIDAS sections; lists outside them.
      "<SERVICIO><SALIDAS><listasal seq=\"L\"><listasal><salida>1</salida></listasal></listasal></SALIDAS>"
      "<listasal seq=\"L\"><listasal><salida>fuera</salida></listasal></listasal>"
      "<SALIDAS><listasal seq=\"L\"><listasal><salida>2</salida></listasal></listasal></SALIDAS></SERVICIO>",
      // Dato attributes, with references and blanks.
      Servicio("<listasal seq=\"INTERVALOS\"><listasal><salida dato=\"NOMBRE\">n</salida>"
               "<salida dato=\" FIN \">f</salida><salida dato=\"a&amp;b&#38;c&#x41;\">r</salida>"
               "<salida x:dato=\"no\" xmlns:x=\"urn:x\">p</salida></listasal></listasal>"),
      // Characters outside the code page, blanks around them, no-break spaces.
      Servicio("<listasal seq=\"L\"><listasal><salida> \xCE\xA9 </salida><salida>\xD0\x96\xF0\x9F\x98\x80"
               "</salida><salida>&#160;x&#160;</salida><salida>\xE2\x80\x82q\xE2\x80\x82</salida>"
               "</listasal></listasal>"),
      // Another root; SERVICIO in a namespace, or with a prefix.
      "<OTRO><SALIDAS><listasal seq=\"L\"><listasal><salida>1</salida><salida>2</salida></listasal></listasal>"
      "</SALIDAS></OTRO>",
      "<SERVICIO xmlns=\"urn:s\"><SALIDAS><listasal seq=\"L\"><listasal><salida>1</salida></listasal>"
      "</listasal></SALIDAS></SERVICIO>",
      "<s:SERVICIO xmlns:s=\"urn:s\"><SALIDAS/></s:SERVICIO>",
      "<SERVICIO xmlns=\"\"><SALIDAS><listasal seq=\"L\"><listasal><salida>1</salida></listasal></listasal>"
      "</SALIDAS></SERVICIO>",
      // A DTD: defaults it declares are not attributes of the tree; a
      // reference to an entity nobody declares, with an external subset.
      "<!DOCTYPE SERVICIO [<!ATTLIST listasal seq CDATA \"L\"><!ATTLIST salida dato CDATA \"D\">]>" +
          Servicio("<listasal><listasal><salida>1</salida></listasal></listasal>"
                   "<listasal seq=\"L\"><listasal><salida>2</salida></listasal></listasal>"),
      "<!DOCTYPE SERVICIO SYSTEM \"no.dtd\">" +
          Servicio("<listasal seq=\"L\"><listasal><salida>a&nada;b</salida></listasal></listasal>"),
      // Refused: entities declared, not well formed, too deep.
      "<!DOCTYPE SERVICIO [<!ENTITY e \"x\">]>" +
          Servicio("<listasal seq=\"L\"><listasal><salida>&e;</salida></listasal></listasal>"),
      "<SERVICIO>\n<SALIDAS>\n<listasal seq=\"L\">\n</SALIDAS></SERVICIO>",
      "<SERVICIO><SALIDAS></SERVICIO>",
      "",
      "<SERVICIO/><otro/>",
      Deep(300),
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    ExpectSameAsTree(xml, {"L", "A&B", "INTERVALOS"});
  }
}

// libxml2's tree builder refuses one text node of more than 10 MB; a
// read-only load leaves out blanks between markup, which then count for
// nothing.
TEST(SauceDocument, RefusesTheTextsTheTreeRefuses) {
  const std::string big(10'000'001, 'x');
  const std::string blanks(10'000'001, ' ');
  const std::string half(6'000'000, 'y');
  const std::string cases[] = {
      Servicio("<listasal seq=\"L\"><listasal><salida>" + big + "</salida><salida/></listasal></listasal>"),
      Servicio("<listasal seq=\"L\"><listasal><salida>" + half + "<!---->" + half + "</salida></listasal></listasal>"),
      Servicio("<listasal seq=\"L\"><listasal><salida><![CDATA[" + half + "]]><![CDATA[" + half +
               "]]></salida></listasal></listasal>"),
      Servicio("<listasal seq=\"L\"><listasal><salida>" + half + "&amp;" + half + "</salida></listasal></listasal>"),
      Servicio("<listasal seq=\"L\">" + blanks + "<listasal><salida>1</salida></listasal></listasal>"),
      Servicio("<listasal seq=\"L\">" + blanks + "x<listasal><salida>1</salida></listasal></listasal>"),
      Servicio("<listasal seq=\"L\"><listasal><salida>" + blanks + "</salida></listasal></listasal>"),
      // A text refused comes before the refusal of declared entities.
      "<!DOCTYPE SERVICIO [<!ENTITY e \"x\">]>" +
          Servicio("<listasal seq=\"L\"><listasal><salida>&e;" + big + "&e;</salida></listasal></listasal>"),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string& xml = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    ExpectSameAsTree(xml, {"L"});
  }
}

// A read plan keeps the salidas a reader reads and counts the rest; asking
// for one it did not keep is the reader's mistake, never an empty value.
TEST(SauceDocument, ReadPlanKeepsTheFirstPositionsAndCountsTheRest) {
  const std::string xml = Servicio(
      "<listasal seq=\"L\"><listasal><salida>0</salida><salida>1</salida><salida>2</salida><salida>3</salida>"
      "</listasal><listasal><salida>a</salida></listasal></listasal>"
      "<listasal seq=\"W\"><listasal><salida>0</salida><salida>1</salida><salida>2</salida></listasal></listasal>");
  SauceReadPlan plan;
  plan.positions = 2;
  plan.whole_lists = {"W"};
  SauceDocument doc;
  doc.LoadFromMemory(xml, "prueba.xml", {}, plan);
  ASSERT_TRUE(doc.WellFormed());
  const EntryList l = SelectEntries(doc, "L");
  ASSERT_EQ(l.Count(), 2u);
  EXPECT_EQ(l.Item(0).Count(), 4u);
  EXPECT_EQ(l.Item(0).Value(1), "1");
  EXPECT_EQ(l.Item(0).Value(4), "");  // beyond the entry: none, as without a plan
  EXPECT_THROW(l.Item(0).Value(2), std::logic_error);
  EXPECT_THROW(l.Item(0).Text(3), std::logic_error);
  EXPECT_EQ(l.Item(1).Count(), 1u);
  EXPECT_EQ(l.Item(1).Value(0), "a");
  EXPECT_EQ(SelectEntries(doc, "W").Item(0).Value(2), "2");
}

TEST(SauceDocument, FileThatCannotBeReadAndMalformedFileMessages) {
  SauceDocument doc;
  EXPECT_THROW(doc.Load("/no/existe/sauce.xml"), Error);
  XmlDocument tree;
  std::string want, got;
  try {
    tree.LoadWellFormed("/no/existe/sauce.xml");
  } catch (const Error& e) {
    want = e.what();
  }
  try {
    doc.LoadWellFormed("/no/existe/sauce.xml");
  } catch (const Error& e) {
    got = e.what();
  }
  EXPECT_EQ(got, want);
  EXPECT_FALSE(doc.WellFormed());
  EXPECT_EQ(SelectEntries(doc, "L").Count(), 0u);
}

}  // namespace
}  // namespace tvs
