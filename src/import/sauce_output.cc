#include "import/sauce_output.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "platform/ascii.h"
#include "formats/codepage.h"
#include "platform/error.h"
#include "platform/files.h"

namespace tvs {
namespace {

constexpr std::string_view kSection = "SALIDAS";
constexpr std::string_view kOutputPrefix = "ResultadoVelmar";

// The end tag of a listasal entry.
constexpr std::string_view kEntryEnd = "</listasal>";

void AppendNumber(std::string& out, size_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Throws the error for a value that a document cannot carry.
void CheckValue(std::string_view name, std::string_view value_1252) {
  const size_t bad = FindByteXmlCannotHold(value_1252);
  if (bad != std::string_view::npos) {
    throw Error(ErrorKind::kBadInput, "El valor " + std::string(name) + " \"" +
                FromWindows1252(value_1252.substr(0, bad)) + "...\" lleva el carácter de control " +
                ByteHex(static_cast<unsigned char>(value_1252[bad])) +
                ", que un documento XML no admite");
  }
}

// What a byte of a Windows-1252 value becomes in the text content.
enum class ByteClass : unsigned char {
  kPlain,    // itself
  kEscaped,  // an entity or character reference
  kWide,     // its UTF-8 sequence
  kRefused,  // a control character XML 1.0 cannot carry
};

constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (unsigned b = 0; b < 256; ++b) {
    if (b == '&' || b == '<' || b == '>' || b == '\r') classes[b] = ByteClass::kEscaped;
    else if (b >= 0x80) classes[b] = ByteClass::kWide;
    else if (b < 0x20 && b != '\t' && b != '\n') classes[b] = ByteClass::kRefused;
    else classes[b] = ByteClass::kPlain;
  }
  return classes;
}();

// Appends a Windows-1252 value to `out` as UTF-8 text content, escaped as
// libxml2's writer escapes it: a carriage return too, which a reader would
// otherwise turn into a line feed. Runs of plain bytes are appended whole.
// Returns the position of the first byte XML cannot carry, having appended
// the value up to it, or npos.
size_t AppendText(std::string& out, std::string_view value_1252) {
  size_t run = 0;
  for (size_t i = 0; i < value_1252.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value_1252[i]);
    const ByteClass c = kByteClasses[byte];
    if (c == ByteClass::kPlain) continue;
    out.append(value_1252.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case ByteClass::kEscaped:
        out += byte == '&' ? "&amp;" : byte == '<' ? "&lt;" : byte == '>' ? "&gt;" : "&#13;";
        break;
      case ByteClass::kWide: {
        // The UTF-8 of the bytes 0x80 to 0xFF, converted once.
        static const std::array<std::string, 128> kWideBytes = [] {
          std::array<std::string, 128> wide;
          for (unsigned b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            wide[b - 0x80] = FromWindows1252(std::string_view(&c, 1));
          }
          return wide;
        }();
        out += kWideBytes[byte - 0x80];
        break;
      }
      default:
        return i;
    }
  }
  out.append(value_1252.data() + run, value_1252.size() - run);
  return std::string_view::npos;
}

// <salida dato="name">value</salida>, or <salida dato="name"/> for an empty
// value. REQUIRES: `name` is plain ASCII without markup characters. Throws
// CheckValue's error for a value XML cannot carry, `out` then left as it was.
void AppendSalida(std::string& out, std::string_view name, std::string_view value_1252) {
  const size_t start = out.size();
  out += "<salida dato=\"";
  out += name;
  if (value_1252.empty()) {
    out += "\"/>";
    return;
  }
  out += "\">";
  if (AppendText(out, value_1252) != std::string_view::npos) {
    out.resize(start);
    CheckValue(name, value_1252);
  }
  out += "</salida>";
}

}  // namespace

size_t FindByteXmlCannotHold(std::string_view bytes_1252) {
  for (size_t i = 0; i < bytes_1252.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes_1252[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return i;
  }
  return std::string_view::npos;
}

XmlLoadOptions OutputLoadOptions() {
  XmlLoadOptions options;
  options.skip_root_child = std::string(kSection);
  return options;
}

SauceOutput::SauceOutput(XmlDocument& doc, size_t teacher_count, XmlSink sink) {
  XmlNode root = doc.Root();
  if (!root) {
    throw Error(ErrorKind::kBadInput,
                "El documento " + doc.SourceName() + " no tiene elemento raíz: no es un documento de Sauce",
                doc.SourceName());
  }
  if (doc.SkippedRootChild() != kSection) {
    XmlNode old_section = root.ChildElements(kSection).Item(0);
    if (!old_section) {
      throw Error(ErrorKind::kBadInput,
                  "El documento " + doc.SourceName() + " no tiene la sección SALIDAS bajo <" + root.Name() +
                      ">: no es un documento de Sauce en el que escribir el horario",
                  doc.SourceName());
    }
    root.RemoveChild(old_section);
  }
  section_ = doc.CreateElement(kSection);
  root.AppendChild(section_);

  std::string block = "<ERROR>";
  AppendSalida(block, "CN_ERROR", "0");
  AppendSalida(block, "TE_ERROR", "Servicio finalizado Correctamente");
  AppendSalida(block, "REGISTROS RECUPERADOS", std::to_string(teacher_count));
  block += "</ERROR>";
  content_ = std::make_unique<XmlContentWriter>(doc, section_, std::move(sink));
  content_->Write(block);
}

void SauceOutput::WriteOpenEntry() {
  if (!entry_open_) return;
  content_->Write(entry_);
  content_->Write(kEntryEnd);
  // The next entry is written into the same memory; one that grew past
  // what a teacher's lessons take (a code shared by many) gives its back.
  constexpr size_t kKeptCapacity = 1 << 20;
  if (entry_.capacity() > kKeptCapacity) std::string().swap(entry_);
  else entry_.clear();
  entry_open_ = false;
}

void SauceOutput::Finish() {
  if (!content_) throw Error(ErrorKind::kBadInput, "La salida ya se había terminado");
  WriteOpenEntry();
  content_->Finish();
  content_.reset();
}

SauceOutput::Teacher SauceOutput::AddTeacher(size_t number, std::string_view x_empleado,
                                             std::string_view f_tomapos) {
  if (!content_) throw Error(ErrorKind::kBadInput, "La salida ya se había terminado");
  CheckValue("X_EMPLEADO", x_empleado);
  CheckValue("F_TOMAPOS", f_tomapos);
  WriteOpenEntry();
  entry_ += "<listasal seq=\"EMP_";
  AppendNumber(entry_, number);
  entry_ += "\">";
  AppendSalida(entry_, "X_EMPLEADO", x_empleado);
  AppendSalida(entry_, "F_TOMAPOS", f_tomapos);
  entry_open_ = true;
  return Teacher(++teachers_);
}

namespace {

constexpr std::string_view kLessonFieldNames[] = {"X_ACTIVIDAD", "N_DIASEMANA",  "X_TRAMO",
                                                  "X_DEPCENTRO", "X_MATERIAOMC", "X_UNIDAD"};

}  // namespace

void SauceOutput::AppendLessonSalida(std::string& out, LessonField field, std::string_view value_1252) {
  AppendSalida(out, kLessonFieldNames[static_cast<size_t>(field)], value_1252);
}

void SauceOutput::CheckTakesLesson(Teacher teacher, size_t number) const {
  if (teacher.number_ > teachers_)
    throw Error(ErrorKind::kBadInput,
                "La entrada de profesor a la que se quiere añadir la sesión " + std::to_string(number) +
                    " no es de esta salida");
  if (teacher.number_ < teachers_ || !entry_open_)
    throw Error(ErrorKind::kBadInput,
                "La entrada de profesor a la que se quiere añadir la sesión " + std::to_string(number) +
                    " ya está escrita");
}

void SauceOutput::AddLesson(Teacher teacher, size_t number, const LessonValues& values) {
  const std::string_view salidas[] = {values.x_actividad, values.n_diasemana,  values.x_tramo,
                                      values.x_depcentro, values.x_materiaomc, values.x_unidad};
  // A value XML cannot carry is reported before a teacher entry that cannot
  // take the lesson; the values are checked as they are written, below.
  const bool takes_it = teacher.number_ == teachers_ && entry_open_;
  if (!takes_it)
    for (size_t i = 0; i < std::size(salidas); ++i) CheckValue(kLessonFieldNames[i], salidas[i]);
  CheckTakesLesson(teacher, number);
  const size_t start = entry_.size();
  entry_ += "<listasal seq=\"TRAMO_";
  AppendNumber(entry_, number);
  entry_ += "\">";
  try {
    for (size_t i = 0; i < std::size(salidas); ++i) AppendSalida(entry_, kLessonFieldNames[i], salidas[i]);
  } catch (...) {
    entry_.resize(start);  // nothing added
    throw;
  }
  entry_ += kEntryEnd;
}

void SauceOutput::AddLessonSalidas(Teacher teacher, size_t number, std::initializer_list<std::string_view> salidas) {
  CheckTakesLesson(teacher, number);
  entry_ += "<listasal seq=\"TRAMO_";
  AppendNumber(entry_, number);
  entry_ += "\">";
  for (const std::string_view piece : salidas) entry_ += piece;
  entry_ += kEntryEnd;
}

std::string SauceOutputPath(const std::string& xml_path) {
  const std::string name = BaseNameOf(xml_path);
  const size_t name_start = xml_path.size() - name.size();
  return xml_path.substr(0, name_start) + std::string(kOutputPrefix) + name;
}

}  // namespace tvs
