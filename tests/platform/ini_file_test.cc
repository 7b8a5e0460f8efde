/*
 * Checks the INI writer two ways: SetIniValue as a pure text-to-text change, driven by a table of
 * before and after file texts, and WriteIniInteger on real files in a scratch folder. Every table
 * case sets the same section, key and value, so each expected text differs from its input only
 * where the rule named in the label acts. The on-disk fixture clears any injected write fault when
 * each test ends. On Windows the system's profile functions do the writing, so the on-disk checks
 * there compare only the parts those functions keep.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "support/test_system.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

// The label is streamed with a failed comparison, so the report names the rule that broke.
struct IniCase {
  const char* label;
  std::string before;
  std::string after;  // with section "Transformadores", key "Transformado", value "1"
};

TEST(IniFileTest, SetsTheValueAndKeepsEverythingElse) {
  const IniCase cases[] = {
      {"empty file gets section and key (CRLF)", "",
       "[Transformadores]\r\nTransformado=1\r\n"},
      {"value replaced in place, CRLF kept",
       "[Transformadores]\r\nTransformado=0\r\n",
       "[Transformadores]\r\nTransformado=1\r\n"},
      {"LF file stays LF",
       "[Transformadores]\nTransformado=-1\n",
       "[Transformadores]\nTransformado=1\n"},
      {"names match ignoring letter case, their spelling kept",
       "[TRANSFORMADORES]\r\ntransformado=0\r\n",
       "[TRANSFORMADORES]\r\ntransformado=1\r\n"},
      {"blanks around the name and '=' kept",
       "[ Transformadores ]\r\n  Transformado = 0  \r\n",
       "[ Transformadores ]\r\n  Transformado = 1\r\n"},
      {"other sections, keys, comments and blank lines untouched",
       "; Tavoleno\r\n[Rutas]\r\nDatos=C:\\VTEMP\r\n\r\n[Transformadores]\r\nOtro=5\r\n"
       "Transformado=0\r\nUltimo=x\r\n\r\n[Fin]\r\nA=1\r\n",
       "; Tavoleno\r\n[Rutas]\r\nDatos=C:\\VTEMP\r\n\r\n[Transformadores]\r\nOtro=5\r\n"
       "Transformado=1\r\nUltimo=x\r\n\r\n[Fin]\r\nA=1\r\n"},
      {"missing key added after the section's last key, before blanks and comments",
       "[Transformadores]\r\nOtro=5\r\n\r\n; siguiente\r\n[Fin]\r\nA=1\r\n",
       "[Transformadores]\r\nOtro=5\r\nTransformado=1\r\n\r\n; siguiente\r\n[Fin]\r\nA=1\r\n"},
      {"missing key in an empty section goes right after the header",
       "[Transformadores]\r\n\r\n[Fin]\r\n",
       "[Transformadores]\r\nTransformado=1\r\n\r\n[Fin]\r\n"},
      {"missing section appended at the end, in the file's line end",
       "[Rutas]\nDatos=x\n",
       "[Rutas]\nDatos=x\n[Transformadores]\nTransformado=1\n"},
      {"unterminated last line gets an end before the new section",
       "[Rutas]\r\nDatos=x",
       "[Rutas]\r\nDatos=x\r\n[Transformadores]\r\nTransformado=1\r\n"},
      {"unterminated last key line gets an end before the new key",
       "[Transformadores]\r\nOtro=5",
       "[Transformadores]\r\nOtro=5\r\nTransformado=1\r\n"},
      {"unterminated key line replaced, still unterminated",
       "[Transformadores]\r\nTransformado=0",
       "[Transformadores]\r\nTransformado=1"},
      {"only the first matching section and key change",
       "[Transformadores]\r\nTransformado=0\r\nTransformado=0\r\n[transformadores]\r\n"
       "Transformado=0\r\n",
       "[Transformadores]\r\nTransformado=1\r\nTransformado=0\r\n[transformadores]\r\n"
       "Transformado=0\r\n"},
      {"key of another section or a comment is not taken",
       "[Otra]\r\nTransformado=7\r\n[Transformadores]\r\n;Transformado=7\r\n",
       "[Otra]\r\nTransformado=7\r\n[Transformadores]\r\nTransformado=1\r\n"
       ";Transformado=7\r\n"},
      {"key with a longer name is another key",
       "[Transformadores]\r\nTransformados=0\r\n",
       "[Transformadores]\r\nTransformados=0\r\nTransformado=1\r\n"},
      {"bare key line gets its value",
       "[Transformadores]\r\nTransformado\r\n",
       "[Transformadores]\r\nTransformado=1\r\n"},
      {"value with '=' inside replaced whole",
       "[Transformadores]\r\nTransformado=a=b\r\n",
       "[Transformadores]\r\nTransformado=1\r\n"},
      {"UTF-8 byte order mark before the first header kept",
       "\xEF\xBB\xBF[Transformadores]\r\nTransformado=0\r\n",
       "\xEF\xBB\xBF[Transformadores]\r\nTransformado=1\r\n"},
      {"mixed line ends each kept; added line takes the first one",
       "[A]\nx=1\r\n[Transformadores]\r\nOtro=2\n",
       "[A]\nx=1\r\n[Transformadores]\r\nOtro=2\nTransformado=1\n"},
      {"keys before any section are not the section's",
       "Transformado=0\r\n",
       "Transformado=0\r\n[Transformadores]\r\nTransformado=1\r\n"},
  };
  // Inputs that already hold the key with value 1 are absent from the table, so each case's result
  // must differ from its input.
  for (const auto& c : cases) {
    EXPECT_EQ(SetIniValue(c.before, "Transformadores", "Transformado", "1"), c.after) << c.label;
  }
}

// folder_ is declared before dir_ and path_, and members are initialised in that order, so the
// folder exists before its path is read.
class IniFileOnDiskTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT or FAIL ends the test early, so a fault set here never reaches the
  // next test.
  void TearDown() override { SetWriteFaultForTesting(nullptr); }
  testing::TempFolder folder_;
  std::string dir_ = folder_.path();
  std::string path_ = folder_.File("Tavoleno.ini");
};

TEST_F(IniFileOnDiskTest, CreatesTheFileAndWritesEachResultValue) {
  // Positive, negative and zero, written one after another to the same file; each expectation is
  // the whole file, so the key is replaced each time and never added a second time.
  const std::pair<long, const char*> cases[] = {{1, "1"}, {-1, "-1"}, {0, "0"}};
  for (const auto& [value, text] : cases) {
    WriteIniInteger(path_, "Transformadores", "Transformado", value);
    EXPECT_EQ(ReadFile(path_), std::string("[Transformadores]\r\nTransformado=") + text + "\r\n");
  }
}

TEST_F(IniFileOnDiskTest, KeepsOtherContentOfAnExistingFile) {
  // The blank line between sections lets the non-Windows check show that lines other than the key
  // are kept byte for byte.
  const std::string before = "[Tavoleno]\r\nIdioma=ES\r\n\r\n[Transformadores]\r\nTransformado=0\r\n";
  WriteFileDurably(path_, before);
  WriteIniInteger(path_, "Transformadores", "Transformado", -1);
#ifdef _WIN32
  // The system's profile functions keep the sections and keys (Wine's drop
  // the blank line between sections).
  const std::string after = ReadFile(path_);
  // rfind with start position 0 finds the text only at the very beginning, so this is a
  // starts-with check.
  EXPECT_EQ(after.rfind("[Tavoleno]\r\nIdioma=ES\r\n", 0), 0u) << after;
  EXPECT_TRUE(after.ends_with("[Transformadores]\r\nTransformado=-1\r\n")) << after;
#else
  EXPECT_EQ(ReadFile(path_),
            "[Tavoleno]\r\nIdioma=ES\r\n\r\n[Transformadores]\r\nTransformado=-1\r\n");
#endif
}

// The atomic replacement is Linux's own writer; on Windows the system's
// profile functions write the file.
#ifndef _WIN32
TEST_F(IniFileOnDiskTest, FailedWriteThrowsNamingThePathAndLeavesTheFile) {
  const std::string before = "[Transformadores]\r\nTransformado=0\r\n";
  WriteFileDurably(path_, before);
  // The fault rejects every path, so the write must fail whatever file name it uses.
  SetWriteFaultForTesting([](const std::string&) { return false; });
  try {
    WriteIniInteger(path_, "Transformadores", "Transformado", 1);
    // Reached only when WriteIniInteger returns normally.
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message is searched for the folder rather than the full file path, so a message naming
    // the INI file or another file in that folder both pass.
    EXPECT_NE(std::string(e.what()).find(dir_), std::string::npos) << e.what();
  }
  // Cleared here, ahead of TearDown, so that the checks below run without the fault.
  SetWriteFaultForTesting(nullptr);
  EXPECT_EQ(ReadFile(path_), before);
  // No temporary left beside it.
  size_t entries = 0;
  // Every entry is counted; one means only Tavoleno.ini is left in the folder.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}
#endif

TEST_F(IniFileOnDiskTest, PathThatIsAFolderIsAnError) {
  // A folder with an entry inside stands at the INI path; the check below shows that the failed
  // write left its contents in place.
  fs::create_directory(path_);
  fs::create_directory(path_ + "/dentro");
  EXPECT_THROW(WriteIniInteger(path_, "Transformadores", "Transformado", 1), Error);
  EXPECT_TRUE(FolderExists(path_ + "/dentro"));
}

}  // namespace
}  // namespace tvs
