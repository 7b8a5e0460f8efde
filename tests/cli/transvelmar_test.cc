// The command-line tool run as a script runs it: its reports on standard
// output and its exit status for each kind of failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "formats/dbf.h"
#include "support/temp_folder.h"

namespace tvs {
namespace {

using testing::CommandResult;
using testing::ReadBytes;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteFile;

// TVS_BINARY_DIR and TVS_SOURCE_DIR are macros set at build time, so the tests run the built tool
// and read the bundled example files from the source tree.
const std::string kTool = std::string(TVS_BINARY_DIR) + "/transvelmar";
const std::string kExample = std::string(TVS_SOURCE_DIR) + "/examples/sauce-export.xml";
const std::string kExampleSoluc = std::string(TVS_SOURCE_DIR) + "/examples/SOLUC.DBF";

// Wraps a path in single quotes so the shell passes a path with spaces as one argument.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Splits on line feeds. getline drops each '\n', and a trailing newline adds no empty entry, so
// "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A working folder and a copy of the bundled example document in it.
class TransvelmarTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so folder_ exists before folder_.File names
  // VTEMP and HORARIO.xml. VTEMP itself is not created here; the first export creates it.
  TransvelmarTest() : vtemp_(folder_.File("VTEMP")), xml_(folder_.File("HORARIO.xml")) {
    WriteFile(xml_, ReadBytes(kExample));
  }

  // The arguments are pasted into a shell command line, so callers quote paths themselves and may
  // append redirections such as "2>&1 >/dev/null".
  CommandResult Run(const std::string& arguments) const { return RunCommand(Quoted(kTool) + " " + arguments); }
  // marcos is a comma-separated list of frame names, as in "JM01,JT01".
  CommandResult Export(const std::string& marcos) const {
    return Run("exportar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_) + " --marcos " + marcos);
  }

  // Must stay declared before vtemp_ and xml_, because their initialisers call folder_.File.
  TempFolder folder_;
  std::string vtemp_;
  std::string xml_;
};

// Every summary line that names a .DBF table must have its " filas" at the same column. The
// character right before it must be the count's last digit, so counts are padded on the left and
// line up on their right edge. Exactly eight table lines are expected.
TEST_F(TransvelmarTest, ExportSummaryAlignsTheCountsAndShowsTheFramesBare) {
  const CommandResult r = Export("JM01,JT01");
  ASSERT_EQ(r.status, kExitOk) << r.output;
  // Stays npos until the first table line fixes the column that all later lines must match.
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
  // The chosen frames are joined with ", " and sit alone on their line, whether one frame or two.
  EXPECT_NE(r.output.find("\nMarcos elegidos: JM01, JT01\n"), std::string::npos) << r.output;

  const CommandResult one = Export("JT01");
  ASSERT_EQ(one.status, kExitOk) << one.output;
  EXPECT_NE(one.output.find("\nMarcos elegidos: JT01\n"), std::string::npos) << one.output;
}

// The report file's dialect on standard output: ';' between fields, no byte
// order mark, rows ending in a line feed; numbers bare.
TEST_F(TransvelmarTest, CsvShowsNumbersWithoutTheirPadding) {
  ASSERT_EQ(Export("JM01,JT01").status, kExitOk);
  const CommandResult csv = Run("tabla asigt --csv --vtemp " + Quoted(vtemp_));
  ASSERT_EQ(csv.status, kExitOk) << csv.output;
  // rfind with position 0 only matches at the very start, so this checks that the output begins
  // with the header and the first row. HORAS appears as 4.0000, and empty fields stay empty
  // between the ';'.
  EXPECT_EQ(csv.output.rfind(
                "CASIG;CPROF;CGRUP;CAULA;TURNO;NIVEL;CURSO;GRUPO;HORAS;SESIONES;NCONEX;CLAVE;CLAVECURSO;CTAREA\n"
                "MAT;;1A;;;ESO;1;A;4.0000;1111;;000101;1ESO;REUNDEP\n",
                0),
            0u)
      << csv.output;
  // No carriage return anywhere, unlike the --informe report file, whose rows end in "\r\n".
  EXPECT_EQ(csv.output.find('\r'), std::string::npos);

  // The columns keep the number where the field holds it.
  const CommandResult columns = Run("tabla ASIGT --vtemp " + Quoted(vtemp_));
  ASSERT_EQ(columns.status, kExitOk) << columns.output;
  EXPECT_NE(columns.output.find("|              4.0000 |"), std::string::npos) << columns.output;
}

// The files of a folder with their bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  // A snapshot of a folder as name to bytes, so two snapshots compare equal only if no file was
  // added, removed or changed.
  std::map<std::string, std::string> files;
  for (const std::string& name : testing::FileNames(folder)) files[name] = ReadBytes(folder + "/" + name);
  return files;
}

// A working folder the export must not touch: a journal it did not write
// (status 3, naming the journal), or a table marked read-only (status 6,
// naming the table; root too is refused). Nothing changes, in the folder or
// beside it.
TEST_F(TransvelmarTest, ARefusedWorkingFolderIsLeftAsItWas) {
  // The first export creates VTEMP and its tables, so each case below has a real working folder to
  // refuse.
  ASSERT_EQ(Export("JM01").status, kExitOk);
  // Sits in the parent of VTEMP, the place that the journal's "../precious.txt" entries point to.
  WriteFile(folder_.File("precious.txt"), "precious");
  const std::string journal = vtemp_ + "/.transvelmar-commit";
  const std::string proft = vtemp_ + "/PROFT.DBF";
  struct Case {
    const char* label;
    std::function<void()> prepare, undo;
    int status;
    std::string message;
  };
  // The first two journals are tab-separated pairs that reach outside VTEMP in either column and
  // end with END. The third case locks PROFT.DBF against writing through its mode bits.
  const Case cases[] = {
      {"a table over a file outside", [&] { WriteFile(journal, "DIASHORAST.DBF\t../precious.txt\nEND\n"); },
       [&] { std::remove(journal.c_str()); }, kExitDamaged,
       "El diario de cambios " + journal + " no es de los que escribe el conversor"},
      {"a file outside over a table", [&] { WriteFile(journal, "../precious.txt\tPROFT.DBF\nEND\n"); },
       [&] { std::remove(journal.c_str()); }, kExitDamaged,
       "El diario de cambios " + journal + " no es de los que escribe el conversor"},
      {"a read-only table", [&] { chmod(proft.c_str(), 0444); }, [&] { chmod(proft.c_str(), 0644); },
       kExitInputOutput, "La tabla PROFT (" + proft + ") es de solo lectura"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.prepare();
    const auto before = Contents(folder_.path()), before_vtemp = Contents(vtemp_);
    for (const char* order : {"exportar", "importar"}) {
      if (std::string(order) == "importar" && c.status != kExitDamaged) continue;  // reads, replaces nothing
      const CommandResult r = std::string(order) == "exportar"
                                  ? Export("JT01")
                                  : Run("importar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_));
      EXPECT_EQ(r.status, c.status) << order << ": " << r.output;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << order << ": " << r.output;
      // The missing closing line shows the tool stopped before finishing, not after a partial run.
      EXPECT_EQ(r.output.find("Proceso finalizado"), std::string::npos) << r.output;
      auto after_vtemp = Contents(vtemp_);
      // The lock file is left out of both snapshots, so creating it or leaving it behind does not
      // count as a change.
      after_vtemp.erase(".transvelmar-lock");
      auto want_vtemp = before_vtemp;
      want_vtemp.erase(".transvelmar-lock");
      EXPECT_EQ(after_vtemp, want_vtemp);
      EXPECT_EQ(Contents(folder_.path()), before);
    }
    // Undoing the case puts the folder back as the export left it, so the next case starts from
    // the same state.
    c.undo();
  }
}

// Holds a write lock on a file, as Tavoleno holds an open table.
class FileLock {
 public:
  // Opens the file read-write and takes a whole-file write lock; a zeroed flock has start 0 and
  // length 0, which means to the end. F_OFD_SETLK is a Linux lock owned by the open file
  // description and does not wait, so a refusal just leaves locked_ false.
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  // Closing the only descriptor releases the lock.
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
  // The cases run in order and their setups persist. Each later SOLUC write replaces the earlier
  // one, and "missing SOLUC" relies on the export's eight tables not including SOLUC. The last
  // case puts VTEMP below a regular file, so the folder cannot be created.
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
      {"SOLUC that is no table", [&] { WriteFile(soluc, "esto no es una tabla"); }, import, kExitDamaged,
       "El archivo «" + soluc + "» no es una tabla dBase"},
      {"SOLUC cut short", [&] { WriteFile(soluc, ReadBytes(kExampleSoluc).substr(0, 20)); }, import, kExitDamaged,
       "La tabla SOLUC está dañada (" + soluc + "): la cabecera está incompleta"},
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
  // The lock is held by this test process while the tool runs as a child process, so the tool
  // meets a conflicting lock on another open file description.
  FileLock lock(soluc);
  ASSERT_TRUE(lock.locked());
  const CommandResult held = Run(import);
  EXPECT_EQ(held.status, kExitInUse) << held.output;
  EXPECT_NE(held.output.find("está en uso por otro programa (" + soluc + ")"), std::string::npos) << held.output;
}

// Failures that need a file system of their own: each case runs in a
// private mount namespace (unshare -m), where its script may mount a full
// disk or pin a table in place, and then runs the export there.
TEST_F(TransvelmarTest, SystemFailuresHaveTheirExitStatus) {
  // unshare -m needs privileges; where it fails the whole test is skipped, not failed.
  if (RunCommand("unshare -m true").status != 0) GTEST_SKIP() << "no private mount namespace here (unshare -m)";
  struct Case {
    const char* label;
    std::string setup;  // shell commands; $F is the case's folder, $V its working folder inside
    int status;
    std::string says;
  };
  // Ends in "--marcos " so each use appends its frames. $V stays in double quotes for the case's
  // shell to expand.
  const std::string export_to_v = Quoted(kTool) + " exportar " + Quoted(xml_) + " --vtemp \"$V\" --marcos ";
  // In the first case, a 1 MiB tmpfs gets a first export, then dd fills the rest. dd fails once
  // the disk is full, and "|| true" keeps set -e from ending the script there.
  const Case cases[] = {
      {"full disk under the working folder",
       "mount -t tmpfs -o size=1m tvs-lleno \"$F\" && " + export_to_v + "JM01 > /dev/null && "
       "{ dd if=/dev/zero of=\"$F/relleno\" bs=4k 2> /dev/null || true; }",
       kExitNoSpace, "No queda espacio en el disco para escribir la tabla "},
      // Room for the folder and the working folder, none for the lock file.
      {"full disk with no room for the lock file", "mount -t tmpfs -o nr_inodes=2 tvs-lleno \"$F\" && mkdir \"$V\"",
       kExitNoSpace, "No se puede bloquear la carpeta de trabajo "},
      // A table that is a mount point cannot be renamed over (EBUSY).
      {"table that cannot be replaced",
       export_to_v + "JM01 > /dev/null && mount --bind \"$V/PROFT.DBF\" \"$V/PROFT.DBF\"", kExitInputOutput,
       "No se puede cambiar el nombre de "},
  };
  // Numbers each case's folder and script, so no case sees another's mounts or files.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string f = folder_.File("caso" + std::to_string(++n));
    const std::string script = folder_.File("caso" + std::to_string(n) + ".sh");
    // set -e makes any failing setup step end the script with a non-zero status. set +e then lets
    // the export fail without stopping the script, and the echo prints its status. The script's
    // own status is 0 only if the setup succeeded, and the tool's status is read from the "status
    // N" line.
    WriteFile(script, "set -e\nF=" + Quoted(f) + "\nV=\"$F/VTEMP\"\nmkdir -p \"$F\"\n" + c.setup +
                          "\nset +e\n" + export_to_v + "JM01,JT01\necho \"status $?\"\n");
    const CommandResult r = RunCommand("unshare -m sh " + Quoted(script));
    ASSERT_EQ(r.status, 0) << "the case could not be set up: " << r.output;
    EXPECT_NE(r.output.find("status " + std::to_string(c.status) + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // The message must name a path inside this case's folder, so the user can tell which place
    // failed.
    EXPECT_NE(r.output.find(f), std::string::npos) << "the message names no folder: " << r.output;
    EXPECT_EQ(r.output.find("Exportación terminada"), std::string::npos) << r.output;
  }
}

// Each refused command line and each missing or wrong place says what is
// wrong in one shape ("Error: ..."), and the nearest right word where the
// user mistyped one.
TEST_F(TransvelmarTest, MessagesSayWhatIsWrongAndTheNearestRightWord) {
  // The cases cover three kinds of message: a mistyped order or option gets the nearest right
  // word, a word too far from any right one gets the full list, and a misplaced or missing
  // argument gets its own wording. Only order and option mistakes add a pointer to the help.
  const std::string vtemp = " --vtemp " + Quoted(vtemp_);
  const std::string missing_folder = folder_.File("NoHay");
  const std::string notes = folder_.File("notas.xml");
  WriteFile(notes, "Horario provisional: lunes 8:15 matemáticas\n");
  const std::string help = "\nEscriba «transvelmar --help» para ver la ayuda.\n";
  const std::string export_help = "\nEscriba «transvelmar exportar --help» para ver la ayuda.\n";
  const struct {
    std::string arguments;
    int status;
    std::string message;  // all of standard error
  } cases[] = {
      {"exporta " + Quoted(xml_), kExitNotFound, "Error: No existe la orden «exporta». ¿Quería decir exportar?" + help},
      {"TABAL PROFT", kExitNotFound, "Error: No existe la orden «TABAL». ¿Quería decir tabla?" + help},
      {"borrar " + Quoted(xml_), kExitNotFound,
       "Error: No existe la orden «borrar». Las órdenes son: exportar, importar, revisar, marcos, tabla, copias o restaurar" + help},
      {"", kExitNotFound, "Error: Falta la orden: exportar, importar, revisar, marcos, tabla, copias o restaurar" + help},
      {"exportar " + Quoted(xml_) + " --marco JM01", kExitNotFound,
       "Error: La orden exportar no tiene la opción --marco. ¿Quería decir --marcos?" + export_help},
      {"importar " + Quoted(xml_) + " --vtmp=" + Quoted(vtemp_), kExitNotFound,
       "Error: La orden importar no tiene la opción --vtmp. ¿Quería decir --vtemp?\n"
       "Escriba «transvelmar importar --help» para ver la ayuda.\n"},
      {"exportar " + Quoted(xml_) + " --csv", kExitNotFound,
       "Error: La orden exportar no tiene la opción --csv" + export_help},
      {"--vtemp " + Quoted(vtemp_) + " marcos " + Quoted(xml_), kExitNotFound,
       "Error: La opción --vtemp va después de la orden (exportar, importar, revisar, tabla, copias o restaurar)\n"
       "Escriba «transvelmar marcos --help» para ver la ayuda.\n"},
      {"exportar " + Quoted(xml_) + " --marcos", kExitNotFound,
       "Error: Falta el valor de la opción --marcos" + export_help},
      {"exportar", kExitNotFound, "Error: Falta el argumento archivo" + export_help},
      {"exportar " + Quoted(xml_) + " sobra otra", kExitNotFound, "Error: Sobran argumentos: sobra otra" + export_help},
      {"exportar " + Quoted(folder_.File("no.xml")), kExitNotFound,
       "Error: No existe archivo: " + folder_.File("no.xml") + "\n"},
      {"exportar " + Quoted(xml_) + vtemp, kExitBadInput,
       "Error: El documento «" + xml_ + "» tiene 2 marcos horarios (JM01, JT01): indique uno o dos con --marcos A[,B]\n"},
      {"exportar " + Quoted(xml_) + vtemp + " --marcos JM01,JT1", kExitBadInput,
       "Error: El marco horario «JT1» no está en el documento; sus marcos son: JM01, JT01. ¿Quería decir JT01?\n"},
      {"exportar " + Quoted(xml_) + vtemp + " --marcos XX", kExitBadInput,
       "Error: El marco horario «XX» no está en el documento; sus marcos son: JM01, JT01\n"},
      {"importar " + Quoted(xml_) + " --vtemp " + Quoted(missing_folder), kExitNotFound,
       "Error: No existe la carpeta de trabajo " + missing_folder + "\n"},
      {"tabla PROFT --vtemp " + Quoted(missing_folder), kExitNotFound,
       "Error: No existe la carpeta de trabajo " + missing_folder + "\n"},
      {"tabla " + Quoted(notes), kExitDamaged, "Error: El archivo «" + notes + "» no es una tabla dBase\n"},
      {"tabla " + Quoted(folder_.File("NADA.DBF")), kExitNotFound,
       "Error: No existe archivo: " + folder_.File("NADA.DBF") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Redirections apply left to right: standard error first goes to the captured output, and then
    // standard output is discarded. r.output is therefore all of standard error and nothing else.
    const CommandResult r = Run(c.arguments + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, c.message);
  }
  // A bare name with an extension is a file, looked for where the tool runs.
  const CommandResult bare = RunCommand("cd " + Quoted(folder_.path()) + " && " + Quoted(kTool) + " tabla notas.xml 2>&1");
  EXPECT_EQ(bare.output, "Error: El archivo «notas.xml» no es una tabla dBase\n");
}

// The help lists the orders, says what each exit status means and points to
// revisar and --informe; the working folder's line names the folder used.
TEST_F(TransvelmarTest, HelpTellsTheStatusesAndTheWorkingFolder) {
  const CommandResult help = Run("--help");
  ASSERT_EQ(help.status, kExitOk) << help.output;
  for (const char* piece : {"  exportar ", "  importar ", "  revisar ", "  marcos ", "  tabla ", "revisar ARCHIVO.xml",
                            "--informe INFORME.csv", "Estado de salida:\n  0  la orden terminó bien\n  1  ",
                            "\n  2  no existe el archivo", "\n  3  una tabla está dañada", "\n  4  otro programa",
                            "\n  5  no queda espacio", "\n  6  el sistema no pudo"})
    EXPECT_NE(help.output.find(piece), std::string::npos) << piece << "\n" << help.output;

  // The Windows folder's LEAME.txt gives the same statuses, and points to
  // revisar and --informe; the README's paragraph on the help names every order.
  const std::string leame = ReadBytes(std::string(TVS_SOURCE_DIR) + "/packaging/windows/LEAME.txt");
  const std::string readme = ReadBytes(std::string(TVS_SOURCE_DIR) + "/README.md");
  const size_t help_paragraph = readme.find("**Command-line help.**");
  ASSERT_NE(help_paragraph, std::string::npos);
  // The paragraph runs from its bold title up to the next blank line.
  const std::string readme_help = readme.substr(help_paragraph, readme.find("\n\n", help_paragraph) - help_paragraph);
  int statuses = 0;
  for (const std::string& line : Lines(help.output)) {
    // An indented line that starts with a digit and then a space counts as an exit-status line.
    // Each one must appear whole, with its line feed, in LEAME.txt, and exactly seven such lines
    // (0 to 6) are expected.
    if (line.size() > 5 && line.compare(0, 2, "  ") == 0 && line[2] >= '0' && line[2] <= '9' && line[3] == ' ') {
      ++statuses;
      EXPECT_NE(leame.find(line + "\n"), std::string::npos) << line;
    }
    // An indented line that starts with a lowercase letter is read as an order, and its first word
    // must appear in backquotes in the README's help paragraph.
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' && line[2] <= 'z') {
      const std::string order = line.substr(2, line.find(' ', 2) - 2);
      EXPECT_NE(readme_help.find("`" + order + "`"), std::string::npos) << order << "\n" << readme_help;
    }
  }
  EXPECT_EQ(statuses, 7);
  for (const char* piece : {"transvelmar revisar ", "--informe "})
    EXPECT_NE(leame.find(piece), std::string::npos) << piece;

  // Without TRANSVELMAR_VTEMP, the default folder is derived from WINEPREFIX ("/wine" gives
  // /wine/drive_c/VTEMP). When the variable is set, its value is the default.
  const struct {
    std::string environment;
    std::string line;
  } folders[] = {
      {"env -u TRANSVELMAR_VTEMP WINEPREFIX=/wine",
       "(por omisión /wine/drive_c/VTEMP, el C:\\VTEMP de Tavoleno en Wine; TRANSVELMAR_VTEMP puede indicar otra)"},
      {"env TRANSVELMAR_VTEMP=/horarios/VTEMP", "(por omisión /horarios/VTEMP, que indica TRANSVELMAR_VTEMP)"},
  };
  for (const auto& f : folders) {
    const CommandResult r = RunCommand(f.environment + " " + Quoted(kTool) + " importar --help");
    // The help line for --vtemp is padded to a fixed column, and its text names the folder that
    // would be used.
    EXPECT_NE(r.output.find("--vtemp TEXTO               Carpeta de trabajo de Tavoleno " + f.line), std::string::npos)
        << r.output;
  }
}

// Fills PROFT.DEPART of the first `rows` teachers of `folder`, as Tavoleno's
// user would.
void FillDepartments(const std::string& folder, size_t rows) {
  // Parses PROFT.DBF, sets DEPART on the first rows records and writes the table back whole. The
  // folder must already hold an exported PROFT with at least that many rows.
  DbfTable t = ParseDbf(ReadBytes(folder + "/PROFT.DBF"), "PROFT");
  const size_t depart = t.FieldIndex("DEPART");
  for (size_t r = 0; r < rows; ++r) t.SetText(r, depart, "Ciencias");
  WriteFile(folder + "/PROFT.DBF", EncodeDbf(t));
}

// The eight tables of a folder, byte for byte.
std::string TableBytes(const std::string& folder) {
  std::string all;
  // A fixed order with each table's name before its bytes, so one string comparison covers all
  // eight tables.
  for (const char* t : {"ASIGNOMT", "ASIGNOMT2", "PROFT", "AULAT", "CURSOST", "GRUPOST", "ASIGT", "DIASHORAST"})
    all += std::string(t) + ":" + ReadBytes(folder + "/" + t + ".DBF") + "\n";
  return all;
}

// The first word of a line, leading blanks skipped.
std::string FirstWord(const std::string& line) {
  // operator>> skips leading blanks and stops at the next one; on an empty line the word stays
  // empty.
  std::istringstream in(line);
  std::string word;
  in >> word;
  return word;
}

// The flow: before any export, copias reports no working folder. The first export replaces
// nothing, so there are no copies yet. The re-export saves the set with departments as a copy.
// Restoring with no name brings back the newest copy, and restoring the copy made by that restore
// undoes it.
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
  // The re-export blanks the departments and keeps only JM01, so the two sets differ and a restore
  // can be told apart.
  ASSERT_NE(reexported, assigned);
  const CommandResult one = Run("copias" + in_vtemp);
  ASSERT_EQ(one.status, kExitOk) << one.output;
  const auto lines = Lines(one.output);
  ASSERT_EQ(lines.size(), 3u) << one.output;
  EXPECT_EQ(lines[0], "Copias de las tablas en " + vtemp_ + "/copias (la más reciente primero):");
  EXPECT_NE(lines[1].find("  8 tablas, 3 filas con datos de Tavoleno"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "      ASIGNOMT, ASIGNOMT2, PROFT, AULAT, CURSOST, GRUPOST, ASIGT, DIASHORAST");
  // The copy's first word is its stamp, the name that restaurar takes.
  const std::string stamp = FirstWord(lines[1]);

  // A stamp of the right shape that matches no copy. It must fail, list the existing stamps and
  // leave the tables alone.
  const CommandResult unknown = Run("restaurar 20000101-000000" + in_vtemp);
  EXPECT_EQ(unknown.status, kExitNotFound) << unknown.output;
  EXPECT_NE(unknown.output.find("las copias son: " + stamp), std::string::npos) << unknown.output;
  // EXPECT_TRUE on a comparison keeps a failure from printing all the table bytes.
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
  // One header line plus two lines for each of the two copies.
  ASSERT_EQ(two.size(), 5u);
  // Copies are listed newest first, so two[1] is the copy the restore just made of the re-exported
  // tables.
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
  // A working folder with no tables has no Tavoleno data to lose, so revisar says nothing about
  // it.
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
  // The report rows end in "\r\n" and split fields with ';'. The leading "\r\n" shows this row
  // follows another line.
  EXPECT_NE(ReadBytes(informe).find(
                "\r\ndato_de_tavoleno;PROFT;;DEPART;;3 filas tienen un valor que la exportación deja en blanco\r\n"),
            std::string::npos)
      << ReadBytes(informe);
}

// exportar --conservar after the document changed: a teacher inserted first
// with the short name two others share (LMS, LMS1), so that their codes would
// shift, and the last teacher gone. Every surviving teacher keeps its code
// and its department; the new one takes a code none had; the one gone is
// listed in the summary and the report.
TEST_F(TransvelmarTest, ConservarKeepsCodesAndDepartmentsAcrossAChangedDocument) {
  ASSERT_EQ(Export("JM01").status, kExitOk);
  FillDepartments(vtemp_, 3);
  std::string doc = ReadBytes(xml_);
  // The new teacher is inserted right after the list's opening tag, so it comes first in the
  // document.
  const std::string list = "<listasal seq=\"PROFESORES\">\n";
  const size_t at = doc.find(list);
  ASSERT_NE(at, std::string::npos);
  doc.insert(at + list.size(),
             "      <listasal><salida>70000</salida><salida>01/09/2025</salida><salida>Nueva, Ana</salida>"
             "<salida>LMS</salida></listasal>\n");
  const size_t gone = doc.find("      <listasal><salida>70008</salida>");
  ASSERT_NE(gone, std::string::npos);
  // Erases the teacher 70008 entry from its indentation through its own line feed.
  doc.erase(gone, doc.find('\n', gone) + 1 - gone);
  WriteFile(xml_, doc);

  const std::string informe = folder_.File("avisos.csv");
  const CommandResult r = Run("exportar " + Quoted(xml_) + " --vtemp " + Quoted(vtemp_) +
                              " --marcos JM01 --conservar --informe " + Quoted(informe));
  ASSERT_EQ(r.status, kExitOk) << r.output;
  const DbfTable proft = ParseDbf(ReadBytes(vtemp_ + "/PROFT.DBF"), "PROFT");
  std::map<std::string, std::pair<std::string, std::string>> got;  // X_EMPLEADO -> ABREV, DEPART
  for (size_t row = 0; row < proft.RecordCount(); ++row)
    got[std::string(proft.Text(row, proft.FieldIndex("X_EMPLEADO")))] = {
        std::string(proft.Text(row, proft.FieldIndex("ABREV"))), std::string(proft.Text(row, proft.FieldIndex("DEPART")))};
  // FillDepartments filled the first three rows, 70001 to 70003, and they keep "Ciencias" even
  // though the new teacher now comes first. 70008 is gone, and the new 70000 gets LMS2.
  const std::map<std::string, std::pair<std::string, std::string>> want = {
      {"70000", {"LMS2", ""}},         {"70001", {"MJNO", "Ciencias"}}, {"70002", {"IPA", "Ciencias"}},
      {"70003", {"BGL", "Ciencias"}},  {"70004", {"JARC", ""}},         {"70005", {"LMS", ""}},
      {"70006", {"OGI", ""}},          {"70007", {"LMS1", ""}}};
  EXPECT_EQ(got, want);
  // With --conservar the departments are kept, so the blanked-data warning is absent.
  EXPECT_EQ(r.output.find("Datos de Tavoleno que la exportación deja en blanco"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n  Filas de la tabla sustituida que no se pueden conservar: 1\n"), std::string::npos)
      << r.output;
  // The lost teacher is reported with its row number 8 and its key 70008 in the X_EMPLEADO field.
  EXPECT_NE(ReadBytes(informe).find("\r\nno_conservado;PROFT;8;X_EMPLEADO;70008;ninguna entrada del nuevo documento "
                                    "tiene esa clave: su código no se da a otra\r\n"),
            std::string::npos)
      << ReadBytes(informe);
}

// Pins each failure kind to the status number that the help and LEAME.txt list. ErrorKindName only
// labels a failing case.
TEST(ExitStatusTest, EveryKindHasItsOwnStatus) {
  const struct {
    ErrorKind kind;
    int status;
  } cases[] = {
      {ErrorKind::kBadInput, 1}, {ErrorKind::kNotFound, 2}, {ErrorKind::kDamaged, 3},
      {ErrorKind::kInUse, 4},    {ErrorKind::kNoSpace, 5},  {ErrorKind::kInputOutput, 6},
  };
  for (const auto& c : cases) EXPECT_EQ(ExitStatus(c.kind), c.status) << ErrorKindName(c.kind);
}

}  // namespace
}  // namespace tvs
