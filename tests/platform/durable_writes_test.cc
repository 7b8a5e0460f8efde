// Writes of several files flushed together, and atomic writes in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "support/folder_test.h"
#include "support/test_system.h"

namespace tvs {
namespace {

namespace fs = std::filesystem;

class DurableWritesTest : public testing::FolderTest {};

// Each file ends up as its pieces joined in order. Empty pieces add nothing, an empty list gives
// an empty file, B's longer old content is replaced whole, and D's 3 << 20 = 3145728 bytes come
// before the "!". The final call with no files must not throw.
TEST_F(DurableWritesTest, EveryFileGetsItsPiecesInOrder) {
  Put("B", "an earlier, longer content");
  const std::string big(3 << 20, 'x');
  WriteFilesDurably({{Path("A"), {"head", "", "tail"}},
                     {Path("B"), {"new"}},
                     {Path("C"), {}},
                     {Path("D"), {big, "!"}}});
  EXPECT_EQ(Get("A"), "headtail");
  EXPECT_EQ(Get("B"), "new");
  EXPECT_EQ(Get("C"), "");
  EXPECT_EQ(Get("D"), big + "!");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"A", "B", "C", "D"}));
  WriteFilesDurably({});
}

TEST_F(DurableWritesTest, AFailedFileIsNamedAndTheOthersAreLeftToTheCaller) {
  const std::string missing = Path("no/such/B");
  // B's missing folder stops the batch: A, written before it, stays on disk, and C after it is
  // never written.
  EXPECT_EQ(ErrorOf([&] { WriteFilesDurably({{Path("A"), {"a"}}, {missing, {"b"}}, {Path("C"), {"c"}}}); }),
            "No se puede escribir el archivo " + missing + ": no existe el archivo o la carpeta");
  EXPECT_EQ(Entries(), std::vector<std::string>{"A"});

  // A false return refuses a path, so only C is refused here. The error names C, and C is not
  // created.
  SetWriteFaultForTesting([&](const std::string& path) { return path != Path("C"); });
  EXPECT_EQ(ErrorOf([&] { WriteFilesDurably({{Path("B"), {"b"}}, {Path("C"), {"c"}}}); }),
            "No queda espacio en el disco para escribir el archivo " + Path("C"));
  EXPECT_FALSE(fs::exists(Path("C")));
}

// Until Commit, readers still see "old", and the data goes to a temporary beside the target. The
// 200000-byte piece goes past the writer's own buffer. Destroying a writer without Commit keeps
// the old content and removes its temporary.
TEST_F(DurableWritesTest, AtomicWriterPutsTheFileInPlaceOnlyOnCommit) {
  Put("T.XML", "old");
  {
    AtomicFileWriter writer(Path("T.XML"));
    writer.Write("<a>");
    writer.Write(std::string(200000, 'b'));  // past the writer's own buffer
    writer.Write("</a>");
    EXPECT_EQ(Get("T.XML"), "old");
    EXPECT_EQ(Entries().size(), 2u) << "the temporary beside it";
    writer.Commit();
  }
  EXPECT_EQ(Get("T.XML"), "<a>" + std::string(200000, 'b') + "</a>");
  EXPECT_EQ(Entries(), std::vector<std::string>{"T.XML"});

  {
    AtomicFileWriter abandoned(Path("T.XML"));
    abandoned.Write("half");
  }
  EXPECT_EQ(Get("T.XML"), "<a>" + std::string(200000, 'b') + "</a>");
  EXPECT_EQ(Entries(), std::vector<std::string>{"T.XML"});
}

TEST_F(DurableWritesTest, AtomicWriterFailsAsTheWholeWriteWould) {
  SetWriteFaultForTesting([](const std::string&) { return false; });
  // The constructor fails on its own, whether the path is refused or its folder is missing, before
  // any Write is made.
  EXPECT_EQ(ErrorOf([&] { AtomicFileWriter writer(Path("T.XML")); }),
            "No queda espacio en el disco para escribir el archivo " + Path("T.XML"));
  SetWriteFaultForTesting(nullptr);
  EXPECT_EQ(ErrorOf([&] { AtomicFileWriter writer(Path("no/T.XML")); }),
            "No se puede escribir el archivo " + Path("no/T.XML") + ": no existe el archivo o la carpeta");

  // The rename fails (a folder stands at the target): the temporary goes.
  fs::create_directory(Path("D"));
  Put("D/inside", "x");
  const std::string message = ErrorOf([&] {
    AtomicFileWriter writer(Path("D"));
    writer.Write("bytes");
    writer.Commit();
  });
  // A folder at the target makes Commit's rename fail. The message begins with the usual prefix,
  // and the listing shows the temporary was removed.
  EXPECT_EQ(message.rfind("No se puede escribir el archivo " + Path("D") + ": ", 0), 0u) << message;
  EXPECT_EQ(Entries(), std::vector<std::string>{"D"});
}

}  // namespace
}  // namespace tvs
