/*
 * Checks the help-file reader in three layers. The pure functions `ParseSitemap` and
 * `NormalizeChmPath` are run on inline text, and `ChmFile::Open` failures are checked against a
 * missing file, a plain text file and a folder. `ChmFile` queries run against a small project that
 * chmcmd, found on PATH, compiles once per suite; those tests skip when the tool is absent. The
 * last fixture compares the program's own built help file with its sources: contents coverage,
 * sitemap code page, context-map paths and link targets.
 */
#include "formats/chm_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/codepage.h"
#include "platform/error.h"
#include "support/temp_folder.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Sitemap parsing and path normalising, on inline text.

TEST(ParseSitemapTest, NestedListsGiveDepths) {
  // Each `UL` opened adds one to the depth and each closed takes one away: Uno is at 0, Uno.a at
  // 1, Hondo at 2, and after two closings Dos is back at 0. The site-properties object is not
  // `text/sitemap`, so it gives no entry, and the `#parte` fragment stays in the Local value.
  const std::string html = R"(<HTML><BODY>
<OBJECT type="text/site properties"><param name="Window Styles" value="0x800025"></OBJECT>
<UL>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Uno"><param name="Local" value="uno.htm"></OBJECT>
  <UL>
    <LI><OBJECT type="text/sitemap"><param name="Name" value="Uno.a"><param name="Local" value="sub/a.htm"></OBJECT>
    <UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Hondo"><param name="Local" value="h.htm"></OBJECT></UL>
  </UL>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Dos"><param name="Local" value="dos.htm#parte"></OBJECT>
</UL></BODY></HTML>)";
  // Each entry is title, Local value, then the nesting depth counted from zero.
  const std::vector<TocEntry> want = {
      {"Uno", "uno.htm", 0}, {"Uno.a", "sub/a.htm", 1}, {"Hondo", "h.htm", 2}, {"Dos", "dos.htm#parte", 0}};
  EXPECT_EQ(ParseSitemap(html), want);
}

TEST(ParseSitemapTest, OneEntryPerObject) {
  struct Case {
    const char* label;
    std::string html;
    std::vector<TocEntry> want;
  };
  // The cases show these rules. Text that is not valid UTF-8 is read as Windows-1252 and returned
  // as UTF-8, so an undefined byte such as 0x81 becomes C2 81. A stray closing list must not push
  // later entries below depth 0. Comments and non-sitemap objects yield nothing. An object with no
  // params, or input cut off mid-object, yields no entry.
  const Case cases[] = {
      {"lower-case tags, single quotes, unquoted values",
       "<ul><li><object type='text/sitemap'><param name=name value='Á b'><param name=local value=x.htm></object></ul>",
       {{"Á b", "x.htm", 0}}},
      {"character references decoded",
       R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Qu&eacute; &amp; c&#243;mo &#x00F1; &laquo;x&raquo;"><param name="Local" value="a.htm"></OBJECT></UL>)",
       {{"Qué & cómo ñ «x»", "a.htm", 0}}},
      {"unknown references kept as written",
       R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="A &bogus; B & C"><param name="Local" value="a.htm"></OBJECT></UL>)",
       {{"A &bogus; B & C", "a.htm", 0}}},
      {"Windows-1252 text when not UTF-8",
       "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Ma\xF1" "ana \x80\"><param name=\"Local\" value=\"m.htm\"></OBJECT></UL>",
       {{"Mañana €", "m.htm", 0}}},
      {"an undefined Windows-1252 byte is its C1 control, as the tables read it",
       "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"A\x81" "B \x9D\"><param name=\"Local\" value=\"u.htm\"></OBJECT></UL>",
       {{"A\xC2\x81" "B \xC2\x9D", "u.htm", 0}}},
      {"a heading without Local is kept",
       R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Capítulo"></OBJECT><UL><LI><OBJECT type="text/sitemap"><param name="Name" value="P"><param name="Local" value="p.htm"></OBJECT></UL></UL>)",
       {{"Capítulo", "", 0}, {"P", "p.htm", 1}}},
      {"first Name and Local win; other params ignored",
       R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Uno"><param name="Name" value="Otro"><param name="ImageNumber" value="11"><param name="Local" value="1.htm"><param name="Local" value="2.htm"></OBJECT></UL>)",
       {{"Uno", "1.htm", 0}}},
      {"comments, other objects and stray closing lists",
       R"(</UL></UL><!-- <OBJECT type="text/sitemap"><param name="Name" value="Comentado"></OBJECT> --><OBJECT type="text/site properties"><param name="Name" value="Propiedades"></OBJECT><UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Real"><param name="Local" value="r.htm"></OBJECT></UL>)",
       {{"Real", "r.htm", 0}}},
      {"an object without parameters gives nothing", R"(<UL><OBJECT type="text/sitemap"></OBJECT></UL>)", {}},
      {"truncated input does not run past the end", R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Cort)", {}},
  };
  for (const Case& c : cases) {
    // The label goes into every failure message so the failing case can be told apart.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ParseSitemap(c.html), c.want);
  }
}

// The expected results show the rules. The result always starts with exactly one slash and
// backslashes become slashes. `.` segments vanish, and `..` drops a segment but stops at the root.
// A `#fragment` is cut off. Everything up to a `::` (as in the `ms-its:` and `mk:@MSITStore:`
// forms) is removed. Empty input becomes `/`.
TEST(NormalizeChmPathTest, Cases) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.htm", "/a.htm"},
      {"/a.htm", "/a.htm"},
      {"sub/./b.htm", "/sub/b.htm"},
      {"sub/x/../b.htm", "/sub/b.htm"},
      {"../../a.htm", "/a.htm"},
      {"sub\\b.htm", "/sub/b.htm"},
      {"a.htm#seccion", "/a.htm"},
      {"ms-its:SAUCE.chm::/sub/b.htm", "/sub/b.htm"},
      {"mk:@MSITStore:C:\\ayuda\\SAUCE.chm::/a.htm#x", "/a.htm"},
      {"//a.htm", "/a.htm"},
      {"", "/"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(NormalizeChmPath(in), want);
  }
}

// ---------------------------------------------------------------------------
// Opening files that are not help files.

using testing::TempFolder;

// Writes `name` (which may name a subfolder) inside `folder`.
void Put(const TempFolder& folder, const std::string& name, const std::string& bytes) {
  // `name` may hold a subfolder such as `sub/b.htm`.
  const fs::path p = fs::path(folder.path()) / name;
  // This creates that subfolder first; without it the write would have no folder to go into.
  fs::create_directories(p.parent_path());
  testing::WriteFile(p.string(), bytes);
}

// Each failure must carry the requested path both in `place()` and, inside « », in the message. A
// folder is reported as not found rather than damaged.
TEST(ChmFileTest, OpenFailuresNameTheFile) {
  TempFolder dir;
  Put(dir, "texto.chm", "esto no es un archivo de ayuda compilado\n");
  const struct {
    std::string path;
    ErrorKind kind;
  } cases[] = {{dir.File("no-esta.chm"), ErrorKind::kNotFound},
               {dir.File("texto.chm"), ErrorKind::kDamaged},
               {dir.path(), ErrorKind::kNotFound}};  // a folder is no help file
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ChmFile::Open(c.path);
      // If `Open` returns, the case is recorded as failed and the loop still goes on to the
      // remaining cases.
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << ErrorKindName(e.kind());
      EXPECT_EQ(e.place(), c.path);
      // Searching for the path wrapped in « » makes the check fail when the message shows the path
      // unquoted.
      EXPECT_NE(std::string(e.what()).find("«" + c.path + "»"), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------
// A tiny help project compiled with chmcmd here and now.

std::string FindChmcmd() {
  // This splits PATH on ':' the way a POSIX shell does. It returns an empty string when no
  // `chmcmd` file is found, and callers take that as "tool not installed".
  const char* path_env = std::getenv("PATH");
  std::stringstream dirs(path_env ? path_env : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, as in a leading colon or `a::b`, means the current folder.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "chmcmd";
    std::error_code ec;
    // The `error_code` overload makes an unreadable or missing folder count as "not here" instead
    // of throwing.
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  return {};
}

// A page at the top, a page in a folder, a second file named like the folder
// page at the top (so that resolving a stored path must take the longest tail
// that exists), an image, a contents file and a context map.
const char kTopPage[] = "<html><head><meta charset=\"utf-8\"><title>Principal</title></head>"
                        "<body><p>Página principal</p><a href=\"sub/b.htm\">B</a></body></html>\n";
// This page links upward with `../` to the image and the top page. `Read` must still return it
// exactly as written.
const char kSubPage[] = "<html><head><title>B</title></head><body>Dentro de sub "
                        "<img src=\"../logo.png\"><a href=\"../principal.htm\">volver</a></body></html>\n";
// This page shares its file name `b.htm` with `sub/b.htm`, so a tail-only match could pick the
// wrong one.
const char kDecoyPage[] = "<html><body>La b de arriba</body></html>\n";
// The explicit length 16 keeps the NUL bytes in the header. Built from a plain C string, the text
// would end at the first NUL and the byte-for-byte read check would not cover embedded zeros.
const std::string kImage = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "not really";

// After the nested list closes, Arriba returns to depth 0 and points at the top-level `b.htm`, not
// `sub/b.htm`.
const char kContents[] = R"(<HTML><BODY><UL>
<LI><OBJECT type="text/sitemap"><param name="Name" value="Página principal"><param name="Local" value="principal.htm"></OBJECT>
<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="La página B"><param name="Local" value="sub/b.htm"></OBJECT></UL>
<LI><OBJECT type="text/sitemap"><param name="Name" value="Arriba"><param name="Local" value="b.htm"></OBJECT>
</UL></BODY></HTML>
)";

// Each alias maps a name to a page, and [MAP] gives each name its number. 70000 needs more than 16
// bits, and `TopicForContext` takes a `uint32_t`. No page is mapped to 0 or 4.
const char kProject[] = R"([OPTIONS]
Compiled file=prueba.chm
Contents file=contenido.hhc
Default topic=principal.htm
Title=Ayuda de prueba

[FILES]
principal.htm
sub/b.htm
b.htm
logo.png

[ALIAS]
IDH_PRINCIPAL=principal.htm
IDH_B=sub/b.htm
IDH_ARRIBA=b.htm

[MAP]
#define IDH_PRINCIPAL 3
#define IDH_B 1007
#define IDH_ARRIBA 70000
)";

// The project is compiled once for the whole suite. If chmcmd is missing, `dir_` stays null and
// every test skips. If compiling fails, `compile_log_` is set and every test fails showing the
// tool's output.
class CompiledFixtureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string chmcmd = FindChmcmd();
    // Returning here leaves `dir_` null, which is the signal `SetUp` uses to skip.
    if (chmcmd.empty()) return;
    dir_ = new TempFolder();
    Put(*dir_, "principal.htm", kTopPage);
    Put(*dir_, "sub/b.htm", kSubPage);
    Put(*dir_, "b.htm", kDecoyPage);
    Put(*dir_, "logo.png", kImage);
    Put(*dir_, "contenido.hhc", kContents);
    Put(*dir_, "prueba.hhp", kProject);
    // Both paths are in single quotes so spaces survive the shell. All tool output goes to
    // `chmcmd.log` inside the folder and is read only on failure.
    const std::string command = "cd '" + dir_->path() + "' && '" + chmcmd +
                                "' prueba.hhp > chmcmd.log 2>&1";
    // A zero exit status without `prueba.chm` on disk still counts as failure.
    if (std::system(command.c_str()) != 0 || !fs::exists(dir_->File("prueba.chm"))) {
      std::ifstream log(dir_->File("chmcmd.log"));
      std::stringstream text;
      text << log.rdbuf();
      compile_log_ = new std::string(text.str());
    }
  }
  // Both pointers go back to null, so a later run of the suite in the same process starts from
  // scratch.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    delete compile_log_;
    compile_log_ = nullptr;
  }
  void SetUp() override {
    // This check must come first, because `compile_log_` means something only when `dir_` exists.
    if (dir_ == nullptr) GTEST_SKIP() << "chmcmd (fp-utils) is not installed";
    // The streamed message is evaluated only when the assertion fails, that is, when
    // `compile_log_` is non-null, so the dereference never reaches a null pointer.
    ASSERT_EQ(compile_log_, nullptr) << "chmcmd failed:\n" << *compile_log_;
  }
  std::string ChmPath() const { return dir_->File("prueba.chm"); }

  static TempFolder* dir_;
  static std::string* compile_log_;
};

TempFolder* CompiledFixtureTest::dir_ = nullptr;
std::string* CompiledFixtureTest::compile_log_ = nullptr;

TEST_F(CompiledFixtureTest, TableOfContentsAndHeader) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  EXPECT_EQ(chm.path(), ChmPath());
  // The contents file comes back with a leading slash, while `DefaultTopic` keeps the spelling of
  // the project file. No index file was named, so both the index name and `Index()` are empty.
  EXPECT_EQ(chm.ContentsFile(), "/contenido.hhc");
  EXPECT_EQ(chm.IndexFile(), "");
  EXPECT_EQ(chm.DefaultTopic(), "principal.htm");
  EXPECT_EQ(chm.Title(), "Ayuda de prueba");
  const std::vector<TocEntry> want = {
      {"Página principal", "principal.htm", 0}, {"La página B", "sub/b.htm", 1}, {"Arriba", "b.htm", 0}};
  EXPECT_EQ(chm.TableOfContents(), want);
  EXPECT_TRUE(chm.Index().empty());
}

TEST_F(CompiledFixtureTest, ContextNumbersResolveToTheirTopics) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  const std::pair<uint32_t, std::optional<std::string>> cases[] = {
      {3, "/principal.htm"}, {1007, "/sub/b.htm"}, {70000, "/b.htm"}, {4, std::nullopt}, {0, std::nullopt}};
  for (const auto& [id, want] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(chm.TopicForContext(id), want);
  }
  // The compiler stored absolute source paths; the map still lists all three.
  const auto map = chm.ContextMap();
  // There is one entry per [MAP] line. Because each stored path is absolute, lookup must go
  // through path resolution rather than a direct read.
  ASSERT_EQ(map.size(), 3u);
  for (const auto& [id, stored] : map) {
    SCOPED_TRACE(id);
    EXPECT_EQ(stored.front(), '/');
  }
}

TEST_F(CompiledFixtureTest, StoredPathsResolveToTheLongestTailPresent) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  // Tails are tried from longest to shortest. For `/build/help/sub/b.htm`, `/sub/b.htm` exists and
  // wins over `/b.htm`. For `/build/help/otra/b.htm`, `/otra/b.htm` is absent, so it falls through
  // to `/b.htm`. Backslash paths resolve the same way, and when no tail exists the result is
  // nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/build/help/sub/b.htm", "/sub/b.htm"},
      {"/build/help/b.htm", "/b.htm"},
      {"sub/b.htm", "/sub/b.htm"},
      {"C:\\proyecto\\ayuda\\sub\\b.htm", "/sub/b.htm"},
      {"/build/help/otra/b.htm", "/b.htm"},
      {"/build/help/nada.htm", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [stored, want] : cases) {
    SCOPED_TRACE(stored);
    EXPECT_EQ(chm.ResolveStoredPath(stored), want);
  }
}

TEST_F(CompiledFixtureTest, ReadsFilesByteForByte) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  // `Read` accepts relative paths, `..` segments and any letter case. The folder `/sub/` and the
  // root `/` are not files and must read as absent.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/principal.htm", kTopPage},
      {"principal.htm", kTopPage},
      {"/sub/../sub/b.htm", kSubPage},
      {"/SUB/B.HTM", kSubPage},  // chmlib ignores letter case
      {"/logo.png", kImage},
      {"/b.htm", kDecoyPage},
      {"/no-esta.htm", std::nullopt},
      {"/sub/", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [path, want] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(chm.Read(path), want);
    // `Contains` must agree with `Read` on every case, including the absent ones.
    EXPECT_EQ(chm.Contains(path), want.has_value());
  }
}

TEST_F(CompiledFixtureTest, ListsOrdinaryFilesOnly) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  const std::vector<std::string> files = chm.ListFiles();
  // Comparing as a set ignores listing order. The project file and internal entries such as
  // `/#SYSTEM` (read in a later test) must not appear.
  const std::set<std::string> got(files.begin(), files.end());
  const std::set<std::string> want = {"/principal.htm", "/sub/b.htm", "/b.htm", "/logo.png", "/contenido.hhc"};
  EXPECT_EQ(got, want);
}

TEST_F(CompiledFixtureTest, MovedFileKeepsWorking) {
  ChmFile first = ChmFile::Open(ChmPath());
  // Move construction leaves `second` able to answer queries.
  ChmFile second = std::move(first);
  EXPECT_EQ(second.TopicForContext(3), "/principal.htm");
  ChmFile third = ChmFile::Open(ChmPath());
  // Move assignment over a file that is already open must also leave the target working.
  third = std::move(second);
  EXPECT_EQ(third.Read("/b.htm"), kDecoyPage);
}

// ---------------------------------------------------------------------------
// The program's own help file, as the build compiled it.

std::string Slurp(const fs::path& p) {
  // Binary mode keeps the bytes exactly as stored, with no newline translation. A file that cannot
  // be opened yields an empty string.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramHelpTest : public ::testing::Test {
 protected:
  // A missing tool skips the test. A missing file when the tool is present fails it, because the
  // build should then have produced `SAUCE.chm`.
  void SetUp() override {
    if (!fs::exists(ChmPath())) {
      if (FindChmcmd().empty()) GTEST_SKIP() << "chmcmd (fp-utils) is not installed";
      FAIL() << ChmPath() << " was not built (target sauce_chm)";
    }
  }
  static std::string ChmPath() { return std::string(TVS_BINARY_DIR) + "/SAUCE.chm"; }
  // Only `.htm` file names are collected. They are sorted because `directory_iterator` gives no
  // fixed order, and sorting keeps failure output stable.
  static std::vector<std::string> SourcePages() {
    std::vector<std::string> pages;
    for (const auto& e : fs::directory_iterator(fs::path(TVS_SOURCE_DIR) / "help"))
      if (e.path().extension() == ".htm") pages.push_back(e.path().filename().string());
    std::sort(pages.begin(), pages.end());
    return pages;
  }
};

TEST_F(ProgramHelpTest, ContentsListEveryPage) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  const std::vector<std::string> pages = SourcePages();
  ASSERT_FALSE(pages.empty());
  std::set<std::string> listed;
  // Local values are normalised, so `x.htm` and `/x.htm` both match the `/`-prefixed page name.
  for (const TocEntry& e : chm.TableOfContents()) listed.insert(NormalizeChmPath(e.local));
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(listed.count("/" + page)) << "not in the table of contents";
    EXPECT_EQ(chm.Read("/" + page), Slurp(fs::path(TVS_SOURCE_DIR) / "help" / page)) << "stale or missing";
  }
}

TEST_F(ProgramHelpTest, ContextThreeIsTheMainWindowPage) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  EXPECT_EQ(chm.TopicForContext(3), "/ventana_principal.htm");
  EXPECT_EQ(chm.Title(), "Ayuda de TransVelmarSauce");
  // The default topic must name a file that actually exists inside the help file.
  EXPECT_TRUE(chm.Contains(chm.DefaultTopic())) << chm.DefaultTopic();
}

// A Windows help viewer reads the contents and the index in the code page of
// the help's language (Spanish, 0x0c0a: Windows-1252), whatever their charset
// line says. Read back out of the compiled file, each must be its UTF-8
// source in that code page, charset line included, and the language the
// file records must be that one.
TEST_F(ProgramHelpTest, SitemapsAreInTheCodePageOfTheLanguage) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  // /#SYSTEM: a u32 version, then records (u16 code, u16 length, data); the
  // record of code 4 starts with the language id.
  const std::string system = chm.Read("/#SYSTEM").value_or("");
  uint32_t language = 0;
  // The loop starts at 4 to skip the version. The condition keeps each record header inside the
  // data. If `/#SYSTEM` is absent the data is empty, the language stays 0, and the check below
  // fails.
  for (size_t at = 4; at + 4 <= system.size();) {
    // Reads little-endian: byte i is the low half and byte i+1 the high half, so bytes 0x0a, 0x0c
    // give 0x0c0a.
    const auto u16 = [&](size_t i) { return uint16_t(uint8_t(system[i]) | uint8_t(system[i + 1]) << 8); };
    const uint16_t code = u16(at), length = u16(at + 2);
    // The two 16-bit halves form the 32-bit language id. A later record with code 4 would
    // overwrite an earlier one.
    if (code == 4 && length >= 4) language = u16(at + 4) | uint32_t(u16(at + 6)) << 16;
    // Skips the 4-byte header plus the data; a record with length 0 advances by 4.
    at += 4 + length;
  }
  EXPECT_EQ(language, 0x0c0au);

  struct Case {
    const char* file;
    const char* accented;  // a title with an accent, as the source writes it
  };
  for (const Case& c : {Case{"SAUCE.hhc", "Qué hace TransVelmarSauce"}, Case{"SAUCE.hhk", "Códigos cortos"}}) {
    SCOPED_TRACE(c.file);
    std::string source = Slurp(fs::path(TVS_SOURCE_DIR) / "help" / c.file);
    const std::string utf8_charset = "<meta charset=\"utf-8\">";
    ASSERT_NE(source.find(utf8_charset), std::string::npos);
    ASSERT_NE(source.find(c.accented), std::string::npos) << "the source no longer has this title";
    // The stored file is expected to declare windows-1252, so the charset line is swapped before
    // the whole source is converted and compared.
    source.replace(source.find(utf8_charset), utf8_charset.size(), "<meta charset=\"windows-1252\">");
    const std::string stored = chm.Read(std::string("/") + c.file).value_or("");
    EXPECT_EQ(stored, ToWindows1252(source));
    EXPECT_NE(stored.find(ToWindows1252(c.accented)), std::string::npos);
    // If the UTF-8 spelling of the title is still found, the file was stored unconverted.
    EXPECT_EQ(stored.find(c.accented), std::string::npos) << "UTF-8 left in the file";
  }
  // Read back as the help window reads them: the accents come through.
  bool found = false;
  // `TableOfContents` decodes the Windows-1252 bytes, so the accented title compares equal to its
  // UTF-8 form again.
  for (const TocEntry& e : chm.TableOfContents()) found = found || e.title == "Qué hace TransVelmarSauce";
  EXPECT_TRUE(found);
}

// The file serves a Windows help viewer too, which takes each topic of the
// context map as a path inside the help file: every stored path must name a
// page of the file as it stands, with nothing of the build machine's folders.
TEST_F(ProgramHelpTest, ContextMapPathsAreRelativeToTheHelpFile) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  const auto map = chm.ContextMap();
  ASSERT_FALSE(map.empty());
  for (const auto& [id, stored] : map) {
    SCOPED_TRACE(id);
    // Any trace of the build folder in a stored path would tie the help file to the build machine.
    EXPECT_EQ(stored.find(TVS_BINARY_DIR), std::string::npos) << stored;
    // A path may hold one slash only, and only as its first character: `/ventana_principal.htm`
    // has one and starts with it, while `/a/b.htm`, with two, fails.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '/'), stored.starts_with('/') ? 1 : 0)
        << stored;
    EXPECT_TRUE(chm.Contains(stored)) << stored;
  }
  // The map must hold exactly this one entry.
  EXPECT_EQ(map, (std::vector<std::pair<uint32_t, std::string>>{{3, "/ventana_principal.htm"}}));
}

// Every page a sitemap names, and every page, style sheet or image a page
// links to, is in the file; and each contents title is its page's title.
TEST_F(ProgramHelpTest, EveryLinkResolves) {
  const ChmFile chm = ChmFile::Open(ChmPath());
  std::vector<TocEntry> entries = chm.TableOfContents();
  const std::vector<TocEntry> index = chm.Index();
  EXPECT_FALSE(index.empty());
  // Index entries are appended so one loop checks the targets of both sitemaps.
  entries.insert(entries.end(), index.begin(), index.end());
  for (const TocEntry& e : entries) {
    SCOPED_TRACE(e.title);
    EXPECT_TRUE(chm.Contains(e.local)) << e.local;
  }
  // This captures double-quoted `href` and `src` values in any letter case. Single-quoted or
  // unquoted attributes are not matched.
  const std::regex link(R"re((?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
  const std::regex title(R"(<title>([^<]*)</title>)", std::regex::icase);
  std::map<std::string, std::string> titles;
  for (const std::string& page : SourcePages()) {
    SCOPED_TRACE(page);
    const std::string html = chm.Read("/" + page).value_or("");
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The text browser loads a linked sheet only when its type is given.
    EXPECT_NE(html.find(R"(<link rel="stylesheet" type="text/css" href="estilo.css">)"), std::string::npos);
    std::smatch m;
    // Titles are keyed as `/` plus the page name, the same form `NormalizeChmPath` returns below.
    if (std::regex_search(html, m, title)) titles["/" + page] = m[1];
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link); it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1];
      // External links and `mailto:` targets point outside the file.
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      // Empty targets and same-page anchors name nothing in the file.
      if (target.empty() || target[0] == '#') continue;
      EXPECT_TRUE(chm.Contains(target)) << "broken link " << target;
    }
  }
  for (const TocEntry& e : chm.TableOfContents()) {
    SCOPED_TRACE(e.local);
    // `operator[]` inserts an empty title for a page with no `<title>`, so such a contents entry
    // fails instead of throwing.
    EXPECT_EQ(titles[NormalizeChmPath(e.local)], e.title);
  }
}

}  // namespace
}  // namespace tvs
