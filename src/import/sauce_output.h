// The output section of a Sauce import document: the loaded XML file with its
// SALIDAS child replaced by an ERROR block that reports a completed service,
// then one teacher entry per PROFT record holding that teacher's lessons.
//
//   <SALIDAS>                       (last child of the root)
//     <ERROR>
//       <salida dato="CN_ERROR">0</salida>
//       <salida dato="TE_ERROR">Servicio finalizado Correctamente</salida>
//       <salida dato="REGISTROS RECUPERADOS">teacher count</salida>
//     </ERROR>
//     <listasal seq="EMP_1">
//       <salida dato="X_EMPLEADO">..</salida>
//       <salida dato="F_TOMAPOS">..</salida>
//       <listasal seq="TRAMO_1"> six salida </listasal>
//       ...
//     </listasal>
//     ...
//   </SALIDAS>
//
// Everything else of the loaded document (byte order mark, prolog, root name
// and attributes, the other children of the root and their order) stays as
// loaded. With two SALIDAS in the loaded document, the first is dropped and
// the second stays as it was, before the new one that receives the output.
//
// The section's content never becomes nodes of the document: a district's
// timetable would take hundreds of megabytes as a tree. The output writes
// the document to a sink as it grows (XmlContentWriter): the document up to
// the section's content and the ERROR block at once, each teacher entry when
// the next one starts, the rest at Finish(). The import run's sink is the
// output file, written under a temporary name until it is complete; a
// test's is a string.
//
// Values are handed in as the tables hold them, Windows-1252 bytes, and go
// into the document converted to Unicode and otherwise unchanged: no
// trimming; &, <, > and carriage returns are escaped as the XML writer
// escapes them, so they read back as they were. An empty value gives a salida
// with its dato and no text content. A value holding a control character that
// XML 1.0 cannot carry (bytes 0x00-0x08, 0x0B, 0x0C, 0x0E-0x1F) throws Error
// rather than produce a file no reader accepts; nothing is added then.
//
// Not thread-safe; the output works on one document owned by the caller,
// which must outlive it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "formats/xml_document.h"

namespace tvs {

// The six values of a lesson entry, Windows-1252, in the order they are
// written.
struct LessonValues {
  std::string_view x_actividad;
  std::string_view n_diasemana;
  std::string_view x_tramo;
  std::string_view x_depcentro;
  std::string_view x_materiaomc;
  std::string_view x_unidad;
};

// How the import loads the chosen document: the root's first SALIDAS child,
// which the output replaces and which holds nearly all of a Sauce export, is
// left out of the tree at load.
XmlLoadOptions OutputLoadOptions();

class SauceOutput {
 public:
  // A teacher entry, as AddTeacher returns it, to receive lessons.
  class Teacher {
   private:
    friend class SauceOutput;
    explicit Teacher(size_t number) : number_(number) {}
    size_t number_;  // counted from 1 in the order added
  };

  // Starts the output section of `doc` and writes to `sink` the document up
  // to the section's content, then the ERROR block with `teacher_count` as
  // "REGISTROS RECUPERADOS". The section: the root's first SALIDAS child is
  // removed with all it held (a document loaded with OutputLoadOptions() has
  // it removed already), and a new SALIDAS, appended as the root's last
  // child, receives the output.
  // Throws Error naming the document when it has no root element or its root
  // has no SALIDAS child; the document is then unchanged and nothing is
  // written. Throws what `sink` throws.
  // REQUIRES: `doc` outlives the output and does not change while it lives.
  SauceOutput(XmlDocument& doc, size_t teacher_count, XmlSink sink);
  SauceOutput(const SauceOutput&) = delete;
  SauceOutput& operator=(const SauceOutput&) = delete;

  // Adds the entry "EMP_<number>" with X_EMPLEADO and F_TOMAPOS after what
  // the section holds and returns it, to receive the teacher's lessons. The
  // entry before it is written to the sink, its memory released: it takes no
  // more lessons.
  Teacher AddTeacher(size_t number, std::string_view x_empleado, std::string_view f_tomapos);

  // Adds the entry "TRAMO_<number>" with its six values after what `teacher`
  // holds. Throws Error when `teacher` is not the last entry this output's
  // AddTeacher returned.
  void AddLesson(Teacher teacher, size_t number, const LessonValues& values);

  // The six values of a lesson entry, in the order they are written.
  enum class LessonField { kActividad, kDiasemana, kTramo, kDepcentro, kMateriaomc, kUnidad };
  // Appends to `out` the salida AddLesson writes for `value_1252` as the
  // lesson's `field`: for a caller that writes the same value in many
  // lessons, converted once. Throws AddLesson's error for a value XML
  // cannot carry, `out` then left as it was.
  static void AppendLessonSalida(std::string& out, LessonField field, std::string_view value_1252);
  // AddLesson with the six salidas given as AppendLessonSalida's texts,
  // in their order, joined or in pieces. Throws AddLesson's errors for a
  // `teacher` that cannot take a lesson.
  void AddLessonSalidas(Teacher teacher, size_t number, std::initializer_list<std::string_view> salidas);

  // Writes the last teacher entry and the rest of the document to the sink.
  // Nothing more can be added then.
  void Finish();

  // The element whose content the output writes.
  XmlNode section() const { return section_; }

 private:
  // Writes the open teacher entry, if any, and empties its text.
  void WriteOpenEntry();
  // Throws AddLesson's error when `teacher` cannot take lesson `number`.
  void CheckTakesLesson(Teacher teacher, size_t number) const;

  XmlNode section_;
  size_t teachers_ = 0;     // entries added
  std::string entry_;       // the last one, without its end tag, until written
  bool entry_open_ = false;
  std::unique_ptr<XmlContentWriter> content_;
};

// Position of the first byte of a Windows-1252 text that XML 1.0 cannot
// carry (a control character other than tab, line feed and carriage return);
// std::string_view::npos when there is none.
size_t FindByteXmlCannotHold(std::string_view bytes_1252);

// Where the document chosen at `xml_path` is saved: its folder, with the final
// separator, then "ResultadoVelmar", then its file name with its extension.
// "/datos/HORARIO.XML" gives "/datos/ResultadoVelmarHORARIO.XML"; a bare
// file name gives a bare file name.
std::string SauceOutputPath(const std::string& xml_path);

}  // namespace tvs
