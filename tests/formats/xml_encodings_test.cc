// Documents in the 8-bit encodings the program converts itself (registered
// with libxml2 on every platform): loading gives UTF-8 text, saving gives the
// same bytes back, and a character the encoding lacks becomes a character
// reference.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "formats/xml_document.h"

namespace tvs {
namespace {

XmlDocument Parsed(const std::string& xml) {
  XmlDocument doc;
  doc.LoadFromMemory(xml, "prueba.xml", {});
  return doc;
}

std::string Prolog(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n";
}

struct Case {
  const char* encoding;
  std::string bytes;  // the text of <r> in that encoding
  std::string utf8;   // the same text in UTF-8
};

const Case kCases[] = {
    {"windows-1252", "Pe\xF1" "a \x80 \x8A\x9A \x93" "a\x94 \x85", "Pe\xC3\xB1" "a \xE2\x82\xAC \xC5\xA0\xC5\xA1 \xE2\x80\x9C" "a\xE2\x80\x9D \xE2\x80\xA6"},
    {"WINDOWS-1252", "\xC1\xC9\xCD\xD3\xDA\xDC\xD1", "\xC3\x81\xC3\x89\xC3\x8D\xC3\x93\xC3\x9A\xC3\x9C\xC3\x91"},
    {"cp1252", "\xE1" "rbol \x80", "\xC3\xA1" "rbol \xE2\x82\xAC"},
    {"ISO-8859-15", "\xA4 \xA6\xA8 \xBC\xBD \xE9", "\xE2\x82\xAC \xC5\xA0\xC5\xA1 \xC5\x92\xC5\x93 \xC3\xA9"},
    {"latin9", "\xA4\xF1", "\xE2\x82\xAC\xC3\xB1"},
};

TEST(XmlEncodingsTest, LoadsTextAndSavesTheSameBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.encoding);
    const std::string document = Prolog(c.encoding) + "<r a=\"" + c.bytes + "\">" + c.bytes + "</r>\n";
    const XmlDocument doc = Parsed(document);
    ASSERT_TRUE(doc.ParseError().empty()) << doc.ParseError();
    EXPECT_EQ(doc.Root().Text(), c.utf8);
    EXPECT_EQ(doc.Root().Attribute("a"), c.utf8);
    EXPECT_EQ(doc.SaveToString(), document);
  }
}

TEST(XmlEncodingsTest, ACharacterTheEncodingLacksIsWrittenAsAReference) {
  const struct {
    const char* encoding;
    const char* utf8;
    const char* written;
  } cases[] = {
      {"windows-1252", "\xC5\x81\xC3\xB3\xE6\x97\xA5", "&#321;\xF3&#26085;"},       // Ł ó 日
      {"ISO-8859-15", "\xC2\xA4\xE2\x82\xAC\xC5\x81", "&#164;\xA4&#321;"},         // ¤ € Ł
      {"windows-1252", "a\xC2\x81" "b", "a\x81" "b"},                               // U+0081 has a byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    XmlDocument doc = Parsed(Prolog(c.encoding) + "<r/>");
    doc.Root().AppendMarkup(c.utf8);
    EXPECT_EQ(doc.SaveToString(), Prolog(c.encoding) + "<r>" + c.written + "</r>\n");
    EXPECT_EQ(Parsed(doc.SaveToString()).Root().Text(), c.utf8);
  }
}

TEST(XmlEncodingsTest, LongTextCrossesTheConversionBuffers) {
  // Two-byte UTF-8 from one-byte input overflows libxml2's first output
  // buffer: the conversion goes on where it stopped.
  std::string bytes, utf8;
  for (int i = 0; i < 100000; ++i) {
    bytes += i % 7 == 0 ? "\x80" : "\xF1";
    utf8 += i % 7 == 0 ? "\xE2\x82\xAC" : "\xC3\xB1";
  }
  const XmlDocument doc = Parsed(Prolog("windows-1252") + "<r>" + bytes + "</r>");
  ASSERT_TRUE(doc.ParseError().empty()) << doc.ParseError();
  EXPECT_EQ(doc.Root().Text(), utf8);
  EXPECT_EQ(doc.SaveToString(), Prolog("windows-1252") + "<r>" + bytes + "</r>\n");
}

}  // namespace
}  // namespace tvs
