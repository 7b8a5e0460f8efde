#include "import/sauce_output.h"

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

// A Windows-1252 value as UTF-8 text content, escaped as libxml2's writer
// escapes it: a carriage return too, which a reader would otherwise turn
// into a line feed.
void AppendText(std::string& out, std::string_view value_1252) {
  for (char c : value_1252) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x80) out += c;
        else out += FromWindows1252(std::string_view(&c, 1));
    }
  }
}

// <salida dato="name">value</salida>, or <salida dato="name"/> for an empty
// value. REQUIRES: `name` is plain ASCII without markup characters, and the
// value passed CheckValue.
void AppendSalida(std::string& out, std::string_view name, std::string_view value_1252) {
  out += "<salida dato=\"";
  out += name;
  if (value_1252.empty()) {
    out += "\"/>";
    return;
  }
  out += "\">";
  AppendText(out, value_1252);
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
  std::string().swap(entry_);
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
  entry_ += std::to_string(number);
  entry_ += "\">";
  AppendSalida(entry_, "X_EMPLEADO", x_empleado);
  AppendSalida(entry_, "F_TOMAPOS", f_tomapos);
  entry_open_ = true;
  return Teacher(++teachers_);
}

void SauceOutput::AddLesson(Teacher teacher, size_t number, const LessonValues& values) {
  const std::pair<std::string_view, std::string_view> salidas[] = {
      {"X_ACTIVIDAD", values.x_actividad}, {"N_DIASEMANA", values.n_diasemana},
      {"X_TRAMO", values.x_tramo},         {"X_DEPCENTRO", values.x_depcentro},
      {"X_MATERIAOMC", values.x_materiaomc}, {"X_UNIDAD", values.x_unidad},
  };
  for (const auto& [name, value] : salidas) CheckValue(name, value);
  if (teacher.number_ > teachers_)
    throw Error(ErrorKind::kBadInput,
                "La entrada de profesor a la que se quiere añadir la sesión " + std::to_string(number) +
                    " no es de esta salida");
  if (teacher.number_ < teachers_ || !entry_open_)
    throw Error(ErrorKind::kBadInput,
                "La entrada de profesor a la que se quiere añadir la sesión " + std::to_string(number) +
                    " ya está escrita");
  entry_ += "<listasal seq=\"TRAMO_";
  entry_ += std::to_string(number);
  entry_ += "\">";
  for (const auto& [name, value] : salidas) AppendSalida(entry_, name, value);
  entry_ += kEntryEnd;
}

std::string SauceOutputPath(const std::string& xml_path) {
  const std::string name = BaseNameOf(xml_path);
  const size_t name_start = xml_path.size() - name.size();
  return xml_path.substr(0, name_start) + std::string(kOutputPrefix) + name;
}

}  // namespace tvs
