// The command-line tool run as a script runs it: its reports on standard
// output and its exit status for each kind of failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "platform/dbf.h"
#include "support/temp_folder.h"

namespace tvs {
namespace {

using testing::CommandResult;
using testing::ReadBytes;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteFile;

const std::string kTool = std::string(TVS_BINARY_DIR) + "/transvelmar";
const std::string kExample = std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml";
const std::string kExampleSoluc = std::string(TVS_SOURCE_DIR) + "/examples/SOLUC.DBF";

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A working folder and a copy of the bundled example document in it.
class TransvelmarTest : public ::testing::Test {
 protected:
  TransvelmarTest() : vtemp_(folder_.File("VTEMP")), xml_(folder_.File("HORARIO.xml")) {
    WriteFile(xml_, ReadBytes(kExample));
  }

  CommandResult Run(const std::string& arguments) const { return RunCommand(Quoted(kTool) + " " + arguments); }
  CommandResult Export(const std::string& marcos) const {
    return Run("exportar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_) + " --marcos " + marcos);
  }

  TempFolder folder_;
  std::string vtemp_;
  std::string xml_;
};

TEST_F(TransvelmarTest, ExportSummaryAlignsTheCountsAndShowsTheFramesBare) {
  const CommandResult r = Export("JM01,JT01");
  ASSERT_EQ(r.status, kExitOk) << r.output;
  size_t column = std::string::npos;
  int tables = 0;
  for (const std::string& line : Lines(r.output)) {
    if (line.find(".DBF") == std::string::npos) continue;
    ++tables;
    // The counts end in one column, also after ASIGNOMT2.DBF and DIASHORAST.DBF.
    const size_t end = line.find(" filas");
    ASSERT_NE(end, std::string::npos) << line;
    if (column == std::string::npos) column = end;
    EXPECT_EQ(end, column) << line;
    EXPECT_NE(line[end - 1], ' ') << line;
  }
  EXPECT_EQ(tables, 8) << r.output;
  EXPECT_NE(r.output.find("\nMarcos elegidos: JM01, JT01\n"), std::string::npos) << r.output;

  const CommandResult one = Export("JT01");
  ASSERT_EQ(one.status, kExitOk) << one.output;
  EXPECT_NE(one.output.find("\nMarcos elegidos: JT01\n"), std::string::npos) << one.output;
}

TEST_F(TransvelmarTest, CsvShowsNumbersWithoutTheirPadding) {
  ASSERT_EQ(Export("JM01,JT01").status, kExitOk);
  const CommandResult csv = Run("tabla asigt --csv --vtemp " + Quoted(vtemp_));
  ASSERT_EQ(csv.status, kExitOk) << csv.output;
  const auto lines = Lines(csv.output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "CASIG,CPROF,CGRUP,CAULA,TURNO,NIVEL,CURSO,GRUPO,HORAS,SESIONES,NCONEX,CLAVE,CLAVECURSO,CTAREA");
  EXPECT_EQ(lines[1], "MAT,,1A,,,ESO,1,A,4.0000,1111,,000101,1ESO,REUNDEP");

  // The columns keep the number where the field holds it.
  const CommandResult columns = Run("tabla ASIGT --vtemp " + Quoted(vtemp_));
  ASSERT_EQ(columns.status, kExitOk) << columns.output;
  EXPECT_NE(columns.output.find("|              4.0000 |"), std::string::npos) << columns.output;
}

// Holds a write lock on a file, as Tavoleno holds an open table.
class FileLock {
 public:
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

TEST_F(TransvelmarTest, EachKindOfFailureHasItsExitStatus) {
  ASSERT_EQ(Export("JM01,JT01").status, kExitOk);
  const std::string soluc = vtemp_ + "/SOLUC.DBF";
  const std::string import = "importar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_);

  struct Case {
    const char* label;
    std::function<void()> prepare;
    std::string arguments;
    int status;
    std::string names;  // the place the message names
  };
  const Case cases[] = {
      {"missing document", [] {}, "exportar " + Quoted(folder_.File("no.xml")), kExitNotFound,
       folder_.File("no.xml")},
      {"document that is not well formed", [&] { WriteFile(folder_.File("roto.xml"), "<SERVICIO><SALIDAS>"); },
       "exportar " + Quoted(folder_.File("roto.xml")) + " --vtemp " + Quoted(vtemp_), kExitBadInput,
       folder_.File("roto.xml")},
      {"missing table", [] {}, "tabla PROFESORES --vtemp " + Quoted(vtemp_), kExitNotFound, "PROFESORES"},
      {"missing SOLUC", [] {}, import, kExitNotFound, soluc},
      {"bad command line", [] {}, "exportar", kExitNotFound, "archivo"},
      {"two frames, none chosen", [] {}, "exportar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_),
       kExitBadInput, "JM01, JT01"},
      {"unknown frame", [] {}, "exportar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_) + " --marcos JX99",
       kExitBadInput, "JX99"},
      {"damaged SOLUC", [&] { WriteFile(soluc, "esto no es una tabla"); }, import, kExitDamaged, "SOLUC"},
      {"working folder under a file", [&] { WriteFile(folder_.File("archivo"), "x"); },
       "exportar " + Quoted(xml_) + " --vtemp " + Quoted(folder_.File("archivo/VTEMP")) + " --marcos JM01",
       kExitInputOutput, folder_.File("archivo/VTEMP")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.prepare();
    const CommandResult r = Run(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.names), std::string::npos) << r.output;
  }

  // A SOLUC held open by another program.
  WriteFile(soluc, ReadBytes(kExampleSoluc));
  FileLock lock(soluc);
  ASSERT_TRUE(lock.locked());
  const CommandResult held = Run(import);
  EXPECT_EQ(held.status, kExitInUse) << held.output;
  EXPECT_NE(held.output.find("está en uso por otro programa (" + soluc + ")"), std::string::npos) << held.output;
}

// Fills PROFT.DEPART of the first `rows` teachers of `folder`, as Tavoleno's
// user would.
void FillDepartments(const std::string& folder, size_t rows) {
  DbfTable t = ParseDbf(ReadBytes(folder + "/PROFT.DBF"), "PROFT");
  const size_t depart = t.FieldIndex("DEPART");
  for (size_t r = 0; r < rows; ++r) t.SetText(r, depart, "Ciencias");
  WriteFile(folder + "/PROFT.DBF", EncodeDbf(t));
}

// The eight tables of a folder, byte for byte.
std::string TableBytes(const std::string& folder) {
  std::string all;
  for (const char* t : {"ASIGNOMT", "ASIGNOMT2", "PROFT", "AULAT", "CURSOST", "GRUPOST", "ASIGT", "DIASHORAST"})
    all += std::string(t) + ":" + ReadBytes(folder + "/" + t + ".DBF") + "\n";
  return all;
}

// The first word of a line, leading blanks skipped.
std::string FirstWord(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  return word;
}

TEST_F(TransvelmarTest, CopiasListsTheReplacedSetsAndRestaurarBringsOneBack) {
  const std::string in_vtemp = " --vtemp " + Quoted(vtemp_);
  const CommandResult none = Run("copias" + in_vtemp);
  EXPECT_EQ(none.status, kExitNotFound) << none.output;
  EXPECT_NE(none.output.find("No existe la carpeta de trabajo " + vtemp_), std::string::npos) << none.output;

  ASSERT_EQ(Export("JM01,JT01").status, kExitOk);
  FillDepartments(vtemp_, 3);
  const std::string assigned = TableBytes(vtemp_);
  const CommandResult empty = Run("copias" + in_vtemp);
  EXPECT_EQ(empty.status, kExitOk);
  EXPECT_EQ(empty.output, "No hay copias de las tablas en " + vtemp_ + "/copias\n");

  ASSERT_EQ(Export("JM01").status, kExitOk);
  const std::string reexported = TableBytes(vtemp_);
  ASSERT_NE(reexported, assigned);
  const CommandResult one = Run("copias" + in_vtemp);
  ASSERT_EQ(one.status, kExitOk) << one.output;
  const auto lines = Lines(one.output);
  ASSERT_EQ(lines.size(), 3u) << one.output;
  EXPECT_EQ(lines[0], "Copias de las tablas en " + vtemp_ + "/copias (la más reciente primero):");
  EXPECT_NE(lines[1].find("  8 tablas, 3 filas con datos de Tavoleno"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "      ASIGNOMT, ASIGNOMT2, PROFT, AULAT, CURSOST, GRUPOST, ASIGT, DIASHORAST");
  const std::string stamp = FirstWord(lines[1]);

  const CommandResult unknown = Run("restaurar 20000101-000000" + in_vtemp);
  EXPECT_EQ(unknown.status, kExitNotFound) << unknown.output;
  EXPECT_NE(unknown.output.find("las copias son: " + stamp), std::string::npos) << unknown.output;
  EXPECT_TRUE(TableBytes(vtemp_) == reexported);

  const CommandResult back = Run("restaurar" + in_vtemp);
  ASSERT_EQ(back.status, kExitOk) << back.output;
  EXPECT_NE(back.output.find("Restaurada la copia " + stamp), std::string::npos) << back.output;
  EXPECT_NE(back.output.find("Las tablas sustituidas se han guardado en la copia " + vtemp_ + "/copias/"),
            std::string::npos)
      << back.output;
  EXPECT_TRUE(TableBytes(vtemp_) == assigned);

  // The re-export is a copy in turn: bringing it back by name undoes the
  // restoring.
  const auto two = Lines(Run("copias" + in_vtemp).output);
  ASSERT_EQ(two.size(), 5u);
  const CommandResult again = Run("restaurar " + FirstWord(two[1]) + in_vtemp);
  ASSERT_EQ(again.status, kExitOk) << again.output;
  EXPECT_TRUE(TableBytes(vtemp_) == reexported);
}

// Over a set with teachers' departments filled: revisar tells before, and the
// export tells after, in its summary and its report, and names the copy.
TEST_F(TransvelmarTest, WhatTheExportBlanksIsToldBeforeAndAfter) {
  ASSERT_EQ(Export("JM01,JT01").status, kExitOk);
  FillDepartments(vtemp_, 3);
  const std::string line = "PROFT, DEPART: 3 filas tienen un valor que la exportación deja en blanco";

  const CommandResult review = Run("revisar " + Quoted(xml_) + " --marcos JM01 --vtemp " + Quoted(vtemp_));
  ASSERT_EQ(review.status, kExitOk) << review.output;
  EXPECT_NE(review.output.find("Datos de Tavoleno que la exportación deja en blanco (1):\n  - " + line + "\n"),
            std::string::npos)
      << review.output;
  const CommandResult elsewhere =
      Run("revisar " + Quoted(xml_) + " --marcos JM01 --vtemp " + Quoted(folder_.File("OTRA")));
  EXPECT_EQ(elsewhere.output.find("Datos de Tavoleno"), std::string::npos) << elsewhere.output;

  const std::string informe = folder_.File("avisos.csv");
  const CommandResult r = Run("exportar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_) +
                              " --marcos JM01 --informe " + Quoted(informe));
  ASSERT_EQ(r.status, kExitOk) << r.output;
  EXPECT_NE(r.output.find("\nSe ha guardado una copia en " + vtemp_ + "/copias/"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n  Datos de Tavoleno que la exportación deja en blanco: 1\n"), std::string::npos)
      << r.output;
  EXPECT_NE(ReadBytes(informe).find(
                "\ndato_de_tavoleno;PROFT;;DEPART;;3 filas tienen un valor que la exportación deja en blanco\n"),
            std::string::npos)
      << ReadBytes(informe);
}

TEST(ExitStatusTest, EveryKindHasItsOwnStatus) {
  const struct {
    ErrorKind kind;
    int status;
  } cases[] = {
      {ErrorKind::kBadInput, 1}, {ErrorKind::kNotFound, 2}, {ErrorKind::kDamaged, 3},
      {ErrorKind::kInUse, 4},    {ErrorKind::kNoSpace, 5},  {ErrorKind::kInputOutput, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(ExitStatus(c.kind), c.status) << ErrorKindName(c.kind);
  // An error made with a message alone is bad input.
  EXPECT_EQ(Error("x").kind(), ErrorKind::kBadInput);
  EXPECT_EQ(Error("x").place(), "");
}

}  // namespace
}  // namespace tvs
