/*
 * Runs the tool's orders: a dry export that only reports its notices, the export, the import, the
 * frame listing, the table dump, and the listing and restoring of saved copies. Each order returns
 * kExitOk when it succeeds and reports any failure by throwing Error with an ErrorKind and the
 * name of what failed. For the export, CommandLineChooser turns the --marcos codes into the
 * chosen-frames text that ExportRun asks for in place of the time-frame dialog. The --informe file
 * is opened by OpenReport before the run changes anything and is written and committed by Report
 * only after the run succeeds. The dry run exports into a TemporaryFolder, which is removed when
 * it goes out of scope.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/nearest_word.h"
#include "export/export_run.h"
#include "export/sauce_lists.h"
#include "export/time_frames.h"
#include "import/import_run.h"
#include "formats/codepage.h"
#include "formats/csv.h"
#include "formats/dbf.h"
#include "platform/error.h"
#include "platform/files.h"
#include "working/copies.h"
#include "working/notices.h"
#include "working/working_folder.h"

namespace tvs {
namespace {

// The frames that have a code, as the time-frame dialog lists them.
std::vector<TimeFrame> FramesWithCode(const SauceDocument& doc) {
  // Drops the frames whose item count is zero and keeps the document's order for the rest.
  std::vector<TimeFrame> frames = ReadTimeFrames(doc);
  std::erase_if(frames, [](const TimeFrame& f) { return f.items == 0; });
  return frames;
}

// The text as a user reads it: control characters trimmed, then Windows-1252 turned into UTF-8.
std::string Shown(std::string_view code_page_text) { return FromWindows1252(TrimControls(code_page_text)); }

std::string FrameCodeList(const std::vector<TimeFrame>& frames) {
  std::string out;
  for (const TimeFrame& f : frames) out += (out.empty() ? "" : ", ") + Shown(f.code);
  return out;
}

// The frames named on the command line, in the order of the frame list, as
// the time-frame dialog would return them.
class CommandLineChooser : public FrameChooser {
 public:
  explicit CommandLineChooser(std::vector<std::string> codes) : codes_(std::move(codes)) {}

  // The same rules as the dialog: --marcos is required, names at most two codes, and each code
  // must name a frame. Every failure is kBadInput and carries kFrameList as what failed.
  std::string ChooseFrames(const SauceDocument& doc, const std::string& xml_path) override {
    const auto frames = FramesWithCode(doc);
    if (codes_.empty())
      throw Error(ErrorKind::kBadInput,
                  "El documento «" + xml_path + "» tiene " + std::to_string(frames.size()) + " marcos horarios (" +
                      FrameCodeList(frames) + "): indique uno o dos con --marcos A[,B]",
                  std::string(kFrameList));
    if (codes_.size() > 2)
      throw Error(ErrorKind::kBadInput,
                  "Demasiados marcos horarios en --marcos: como máximo puede seleccionar 2",
                  std::string(kFrameList));
    std::vector<bool> chosen(frames.size(), false);
    for (const std::string& code : codes_) {
      const std::string wanted = ToWindows1252(code);
      bool found = false;
      for (size_t i = 0; i < frames.size(); ++i) {
        if (TrimControls(frames[i].code) == wanted || frames[i].code == wanted) {
          chosen[i] = true;
          found = true;
          break;
        }
      }
      if (!found) {
        std::vector<std::string> known;
        for (const TimeFrame& f : frames) known.push_back(Shown(f.code));
        // A suggestion made from the codes as shown; an empty result leaves it out of the message.
        const std::string nearest = NearestWord(code, known);
        throw Error(ErrorKind::kBadInput,
                    "El marco horario «" + code + "» no está en el documento; sus marcos son: " +
                        FrameCodeList(frames) + (nearest.empty() ? "" : ". ¿Quería decir " + nearest + "?"),
                    std::string(kFrameList));
      }
    }
    // The chosen codes untrimmed, in frame-list order rather than command-line order: frames A, B,
    // C with --marcos C,A give A then C. ChosenFramesText makes the result from them.
    std::vector<std::string> codes;
    for (size_t i = 0; i < frames.size(); ++i)
      if (chosen[i]) codes.push_back(frames[i].code);
    return ChosenFramesText(codes);
  }

 private:
  std::vector<std::string> codes_;
};

// No trimming: "A,B" gives A and B, "A,,B" gives A, an empty code and B, and an empty text gives
// no codes, which makes ChooseFrames ask for --marcos.
std::vector<std::string> SplitCodes(const std::string& text) {
  std::vector<std::string> codes;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t comma = text.find(',', start);
    codes.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return codes;
}

// Throws, with the window program's words for it, when the document is not
// there.
void RequireDocument(const std::string& xml) {
  if (!FileExists(xml)) throw Error(ErrorKind::kNotFound, "No existe archivo: " + xml, xml);
}

// Throws when the working folder is not there: the orders that read it would
// otherwise name the first table they miss in it.
void RequireWorkingFolder(const std::string& vtemp) {
  if (!FolderExists(vtemp)) throw Error(ErrorKind::kNotFound, "No existe la carpeta de trabajo " + vtemp, vtemp);
}

// Characters of a UTF-8 text, for padding columns.
size_t CharCount(std::string_view utf8) {
  // Skips UTF-8 continuation bytes (10xxxxxx), so "Año", 4 bytes long, counts 3.
  size_t chars = 0;
  for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80;
  return chars;
}

// The file of --informe, when asked for, opened before the run changes
// anything: a report that cannot be written fails the run with nothing
// changed. Unless Report() completes it, it goes without a trace.
std::unique_ptr<AtomicFileWriter> OpenReport(const std::string& informe) {
  // Without --informe there is no file; Report then writes none.
  if (informe.empty()) return nullptr;
  return std::make_unique<AtomicFileWriter>(informe);
}

// The report of --informe (when asked for) and the count per kind after
// "Proceso finalizado".
void Report(const Notices& notices, const std::string& informe, AtomicFileWriter* file) {
  // Reached only when the run has succeeded, since a failed run throws first; only then does the
  // CSV of notices get written and committed.
  if (file != nullptr) {
    file->Write(NoticesCsv(notices));
    file->Commit();
  }
  std::cout << "Proceso finalizado\n";
  if (notices.empty()) return;
  // The count and the summary per kind appear only when there are notices; the report's path
  // appears only when one was asked for.
  std::cout << "Avisos: " << notices.size() << "\n" << NoticesSummary(notices);
  if (!informe.empty()) std::cout << "Informe de avisos: " << informe << "\n";
}

// A folder of its own in the system's temporary folder, removed with all it
// holds when it goes.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Retries with another random name while the candidate already exists; the throw comes on the
    // 102nd failed try.
    for (int tries = 0; path_.empty(); ++tries) {
      const std::filesystem::path candidate = base / ("transvelmar-revisar-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate))
        path_ = candidate;
      else if (tries > 100)
        throw Error(ErrorKind::kInputOutput, "No se pudo crear una carpeta temporal en " + base.string(),
                    base.string());
    }
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload: a folder that cannot be removed is left behind instead of making
    // the destructor throw.
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

// Runs the whole export into a temporary folder, so that neither the working folder nor anything
// else is written; the folder goes at the end of the inner block, once its tables have been read.
// Having notices is no failure: the status is kExitOk either way.
int Revisar(const std::string& xml, const std::string& marcos, const std::string& vtemp) {
  RequireDocument(xml);
  Notices notices;
  {
    TemporaryFolder folder;
    CommandLineChooser chooser(SplitCodes(marcos));
    const ExportResult result = ExportRun(xml, folder.path(), chooser);
    // Copied out, because the result and the folder end with the block.
    notices = result.notices;
    // What the export would blank of the set in the working folder, read
    // without touching it.
    std::vector<DbfTable> tables;
    for (const auto& [name, rows] : result.tables)
      tables.push_back(ParseDbf(ReadFile(JoinPath(folder.path(), name + ".DBF")), name));
    // Taken only after `tables` is full, so that no later push_back moves the tables they point
    // at.
    std::vector<const DbfTable*> pointers;
    for (const DbfTable& t : tables) pointers.push_back(&t);
    // With no working folder there is nothing there to blank, so this check is skipped rather than
    // failing the run.
    if (FolderExists(vtemp))
      for (Notice& n : BlankedTavolenoData(vtemp, pointers)) notices.Add(std::move(n));
  }
  if (notices.empty()) {
    std::cout << "La exportación de " << xml << " no cambiaría ni perdería nada.\n";
    return kExitOk;
  }
  std::cout << "La exportación de " << xml << " daría " << notices.size() << " avisos:\n\n"
            << NoticesText(notices);
  return kExitOk;
}

int Exportar(const std::string& xml, const std::string& vtemp, const std::string& marcos,
             const std::string& informe, bool conservar) {
  RequireDocument(xml);
  CommandLineChooser chooser(SplitCodes(marcos));
  // Opened before ExportRun, so that a report that cannot be written fails before any table is
  // replaced.
  const auto report = OpenReport(informe);
  const ExportResult result = ExportRun(xml, vtemp, chooser, {.conservar = conservar});
  std::cout << "Exportación terminada en " << vtemp << "\n";
  // The counts in one column, whatever the length of the tables' names.
  int name_width = 12;
  for (const auto& [name, rows] : result.tables)
    name_width = std::max(name_width, static_cast<int>(name.size() + 4));
  // Through std::cout, as every other line (a console gets it as UTF-16).
  for (const auto& [name, rows] : result.tables)
    std::cout << "  " << name << ".DBF" << std::string(size_t(name_width) - (name.size() + 4), ' ') << ' '
              << std::setw(8) << rows << " filas\n";
  std::string chosen;
  // ChosenFrameCodes splits marcos_elegidos back into codes, which are shown joined by ", ".
  for (const std::string& code : ChosenFrameCodes(result.marcos_elegidos))
    chosen += (chosen.empty() ? "" : ", ") + FromWindows1252(code);
  std::cout << "Marcos elegidos: " << chosen << "\n";
  // A non-empty path means the export saved a copy of the set it replaced.
  if (!result.copia.empty()) std::cout << "Se ha guardado una copia en " << result.copia << "\n";
  Report(result.notices, informe, report.get());
  return kExitOk;
}

int Importar(const std::string& xml, const std::string& vtemp, const std::string& informe) {
  RequireDocument(xml);
  // Both checks come before the report is opened, so that a missing input creates no report file.
  RequireWorkingFolder(vtemp);
  const auto report = OpenReport(informe);
  const ImportSummary s = ImportRun(xml, vtemp);
  std::cout << "Documento escrito: " << s.output_path << "\n";
  std::cout << "  Profesores escritos:                     " << s.teachers << "\n";
  std::cout << "  Sesiones escritas:                       " << s.lessons << "\n";
  std::cout << "  Registros de SOLUC con DIA 0 (omitidos): " << s.skipped_day_zero << "\n";
  std::cout << "  Registros de SOLUC de profesores que no están en PROFT (no escritos): "
            << s.unknown_teacher << "\n";
  for (const Notice& n : s.notices.listed())
    if (n.kind == NoticeKind::kSolucAnterior) std::cout << "Atención: " << n.detail << "\n";
  Report(s.notices, informe, report.get());
  return kExitOk;
}

int Marcos(const std::string& xml) {
  RequireDocument(xml);
  SauceDocument doc;
  doc.LoadWellFormed(xml);
  const auto frames = FramesWithCode(doc);
  if (frames.empty()) {
    std::cout << "El documento no contiene ningún marco horario\n";
    return kExitOk;
  }
  const std::vector<Interval> intervals = ReadIntervals(doc);
  for (const TimeFrame& f : frames) {
    std::cout << "Marco " << Shown(f.code) << ": " << Shown(f.name);
    if (!TrimControls(f.extra).empty()) std::cout << " (" << Shown(f.extra) << ")";
    std::cout << "\n";
    // The frame's code trimmed and cut to kFrameCodeWidth bytes, as the intervals' clave_jornada
    // is compared against it; a longer code matches by its first kFrameCodeWidth bytes.
    const std::string code = std::string(TrimControls(f.code)).substr(0, kFrameCodeWidth);
    for (const Interval& i : intervals) {
      if (i.clave_jornada != code) continue;
      std::cout << "  " << FromWindows1252(i.orden) << "  " << FromWindows1252(i.inicio) << "-"
                << FromWindows1252(i.fin) << "  " << FromWindows1252(i.nombre) << "  (código "
                << FromWindows1252(i.codigo_sauce) << ")\n";
    }
  }
  return kExitOk;
}

int Tabla(const std::string& name, const std::string& vtemp, bool csv) {
  std::string path;
  std::string table_name = name;
  // A table's name is a word (PROFT); anything with a folder or an extension
  // (PROFT.DBF, notas.xml) is a file's path.
  const bool is_file = BaseNameOf(name) != name || name.find('.') != std::string::npos;
  if (is_file) {
    path = name;
    table_name = BaseNameOf(name);
  } else {
    // Only a table's name needs the working folder; a path is opened as given.
    RequireWorkingFolder(vtemp);
    path = FindTableFile(vtemp, UpperAsciiOnly(name));
  }
  // An empty path from FindTableFile counts as a missing table; the message names a file or a
  // table, matching what was given.
  if (path.empty() || !FileExists(path)) {
    if (is_file) throw Error(ErrorKind::kNotFound, "No existe archivo: " + name, name);
    throw Error(ErrorKind::kNotFound, "No existe la tabla " + name + " en " + vtemp, name);
  }
  const OpenDbf open = OpenDbf::Open(path, OpenMode::kShared, table_name);
  const DbfTable& t = open.table();
  const auto& fields = t.fields();
  std::vector<size_t> widths;
  // The header's length, or the field's width capped at 24, whichever is larger: a 40-wide field
  // named NOMBRE gets 24 and a 1-wide DIA gets 3.
  for (const DbfField& f : fields) widths.push_back(std::max<size_t>(f.name.size(), std::min<size_t>(f.width, 24)));
  auto print_row = [&](const std::vector<std::string>& cells) {
    if (csv) {
      // The header row takes this path too, so it is quoted the same way as the records.
      std::cout << CsvRow(cells, kCsvStream);
      return;
    }
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      line += (i ? " | " : "") + cells[i];
      const size_t chars = CharCount(cells[i]);
      // The last column is never padded, and a cell wider than its column is not cut.
      if (chars < widths[i] && i + 1 < cells.size()) line += std::string(widths[i] - chars, ' ');
    }
    std::cout << line << "\n";
  };
  std::vector<std::string> header;
  for (const DbfField& f : fields) header.push_back(f.name);
  print_row(header);
  for (size_t r = 0; r < t.RecordCount(); ++r) {
    std::vector<std::string> cells;
    for (size_t f = 0; f < fields.size(); ++f) {
      std::string_view text = t.Text(r, f);
      // A number stands right-aligned in its field; CSV wants it bare.
      if (csv && IsNumericType(fields[f].type)) text = TrimControls(text);
      cells.push_back(FromWindows1252(text));
    }
    print_row(cells);
  }
  if (!csv) std::cout << "(" << t.RecordCount() << " filas)\n";
  return kExitOk;
}

// --- Copies of replaced sets ---------------------------------------------------

int Copias(const std::string& vtemp) {
  // An empty list prints a line and still succeeds.
  const std::vector<CopySummary> copies = DescribeCopies(vtemp);
  if (copies.empty()) {
    std::cout << "No hay copias de las tablas en " << CopiesFolder(vtemp) << "\n";
    return kExitOk;
  }
  std::cout << "Copias de las tablas en " << CopiesFolder(vtemp) << " (la más reciente primero):\n";
  for (const CopySummary& c : copies) {
    std::string tables;
    for (const std::string& t : c.tables) tables += (tables.empty() ? "" : ", ") + t;
    // Singular or plural words by count: 1 tabla, 2 tablas.
    std::cout << "  " << c.stamp << "  " << CopyDateText(c.stamp) << "  " << c.tables.size()
              << (c.tables.size() == 1 ? " tabla" : " tablas") << ", " << c.rows_with_tavoleno_data
              << (c.rows_with_tavoleno_data == 1 ? " fila" : " filas") << " con datos de Tavoleno\n";
    std::cout << "      " << tables << "\n";
    // Files in a copy that could not be read as tables are listed on a line of their own.
    if (!c.unreadable.empty()) {
      std::string bad;
      for (const std::string& t : c.unreadable) bad += (bad.empty() ? "" : ", ") + t;
      std::cout << "      No son tablas válidas: " << bad << "\n";
    }
  }
  return kExitOk;
}

int Restaurar(const std::string& copia, const std::string& vtemp) {
  // RestoreCopy does the work and throws when it cannot; the result names the copy restored and,
  // when the tables it replaced were kept, the copy that now holds them.
  const RestoreResult r = RestoreCopy(vtemp, copia);
  std::cout << "Restaurada la copia " << r.restored << " (" << CopyDateText(r.restored) << ") en " << vtemp << "\n";
  if (!r.kept.empty())
    std::cout << "Las tablas sustituidas se han guardado en la copia " << CopyFolder(vtemp, r.kept) << "\n";
  return kExitOk;
}

}  // namespace tvs
