// transvelmar: the converter's command-line tool, for batch use and scripts.
//
//   transvelmar exportar FILE.xml [--vtemp DIR] [--marcos A[,B]] [--informe FILE.csv]
//   transvelmar importar FILE.xml [--vtemp DIR] [--informe FILE.csv]
//   transvelmar revisar FILE.xml [--marcos A[,B]] [--vtemp DIR]
//   transvelmar marcos FILE.xml
//   transvelmar tabla NAME|FILE.dbf [--vtemp DIR] [--csv]
//   transvelmar copias [--vtemp DIR]
//   transvelmar restaurar [COPIA] [--vtemp DIR]
//
// Exit status 0 on success; on failure a Spanish message on stderr and the
// status of the failure's kind (cli/exit_status.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "platform/error.h"
#include "platform/os_file.h"
#include "working/working_folder.h"

namespace tvs {
namespace {

// CLI11 writes its help and its usage errors in English: its labels, the
// help flag, the groups and the failure message are given in Spanish here,
// before the subcommands are added (they inherit all of it).
void SpeakSpanish(CLI::App& app) {
  const auto formatter = app.get_formatter();
  const std::pair<const char*, const char*> labels[] = {
      {"Usage", "Uso"},           {"OPTIONS", "OPCIONES"},     {"SUBCOMMAND", "ORDEN"},
      {"SUBCOMMANDS", "ÓRDENES"}, {"Positionals", "Argumentos"}, {"REQUIRED", "OBLIGATORIO"},
      {"TEXT", "TEXTO"}};
  for (const auto& [key, text] : labels) formatter->label(key, text);
  app.option_defaults()->group("Opciones");
  app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
  app.group("Órdenes");
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    std::string message;
    const std::string what = e.what();
    const std::string required = " is required";
    if (dynamic_cast<const CLI::RequiredError*>(&e) && what == "A subcommand is required") {
      message = "Falta la orden: exportar, importar, revisar, marcos, tabla, copias o restaurar";
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) && what.size() > required.size() &&
               what.compare(what.size() - required.size(), required.size(), required) == 0) {
      message = "Falta el argumento " + what.substr(0, what.size() - required.size());
    } else if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
      message = "Sobran argumentos: " + what.substr(what.find(':') == std::string::npos ? 0 : what.find(':') + 2);
    } else {
      message = "Línea de órdenes no válida: " + what;
    }
    const std::string command =
        failed->get_parent() == nullptr ? "transvelmar" : "transvelmar " + failed->get_name();
    return message + "\nEscriba «" + command + " --help» para ver la ayuda.\n";
  });
}

}  // namespace
}  // namespace tvs

int main(int argc, char** argv) {
  tvs::OsPrepareConsole();
  // The arguments in UTF-8 (on Windows from the UTF-16 command line), in the
  // reverse order CLI11 takes them, the program's name left out.
  std::vector<std::string> arguments = tvs::OsProgramArguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  std::reverse(arguments.begin(), arguments.end());

  CLI::App app{"transvelmar: convierte datos entre Sauce (XML) y Tavoleno (tablas dBase)", "transvelmar"};
  tvs::SpeakSpanish(app);
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Muestra la ayuda de todas las órdenes");
  std::string vtemp = tvs::DefaultWorkingFolder();
  std::string xml, marcos, table, informe, copia;
  bool csv = false;
  const std::string vtemp_help =
      "Carpeta de trabajo de Tavoleno (por omisión TRANSVELMAR_VTEMP, o el C:\\VTEMP de Tavoleno: " + vtemp + ")";

  auto* exportar = app.add_subcommand("exportar", "Crea las tablas de trabajo de Tavoleno desde un documento de exportación de Sauce");
  exportar->add_option("archivo", xml, "Documento XML de Sauce")->required();
  exportar->add_option("--vtemp", vtemp, vtemp_help);
  exportar->add_option("--marcos", marcos, "Marcos horarios elegidos (uno o dos códigos separados por coma) cuando el documento tiene varios");
  const std::string informe_help =
      "Escribe en este archivo (CSV en UTF-8, separado por ;) los avisos de lo que se cambió, recortó o no se pudo pasar";
  exportar->add_option("--informe", informe, informe_help);

  auto* importar = app.add_subcommand("importar", "Escribe el horario de SOLUC en un documento de importación para Sauce");
  importar->add_option("archivo", xml, "Documento XML de Sauce en el que se escribe el horario")->required();
  importar->add_option("--vtemp", vtemp, vtemp_help);
  importar->add_option("--informe", informe, informe_help);

  auto* revisar = app.add_subcommand(
      "revisar", "Lista lo que la exportación cambiaría o perdería, sin tocar la carpeta de trabajo");
  revisar->add_option("archivo", xml, "Documento XML de Sauce")->required();
  revisar->add_option("--marcos", marcos, "Marcos horarios elegidos (uno o dos códigos separados por coma) cuando el documento tiene varios");
  revisar->add_option("--vtemp", vtemp, vtemp_help + "; se lee para contar los datos de Tavoleno que se perderían");

  auto* lista_marcos = app.add_subcommand("marcos", "Lista los marcos horarios de un documento con sus intervalos");
  lista_marcos->add_option("archivo", xml, "Documento XML de Sauce")->required();

  auto* tabla = app.add_subcommand("tabla", "Muestra una tabla de trabajo (por su nombre) o un archivo .dbf");
  tabla->add_option("tabla", table, "Nombre de la tabla (ASIGNOMT, SOLUC...) o ruta de un archivo .dbf")->required();
  tabla->add_option("--vtemp", vtemp, vtemp_help);
  tabla->add_flag("--csv", csv, "Salida en formato CSV");

  auto* copias = app.add_subcommand(
      "copias", "Lista las copias de las tablas que las exportaciones han sustituido (carpeta copias)");
  copias->add_option("--vtemp", vtemp, vtemp_help);

  auto* restaurar = app.add_subcommand(
      "restaurar", "Devuelve una copia a la carpeta de trabajo y guarda como copia las tablas que sustituye");
  restaurar->add_option("copia", copia, "Nombre de la copia (AAAAMMDD-HHMMSS); por omisión, la más reciente");
  restaurar->add_option("--vtemp", vtemp, vtemp_help);

  // A subcommand's own help flags were made before it took the option group.
  for (CLI::App* sub : app.get_subcommands({}))
    for (CLI::Option* help : {sub->get_help_ptr(), sub->get_option_no_throw("--help-all")})
      if (help != nullptr) help->group("Opciones");

  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? tvs::kExitOk : tvs::kExitNotFound;
  }

  try {
    if (*exportar) return tvs::Exportar(xml, vtemp, marcos, informe);
    if (*importar) return tvs::Importar(xml, vtemp, informe);
    if (*revisar) return tvs::Revisar(xml, marcos, vtemp);
    if (*lista_marcos) return tvs::Marcos(xml);
    if (*tabla) return tvs::Tabla(table, vtemp, csv);
    if (*copias) return tvs::Copias(vtemp);
    if (*restaurar) return tvs::Restaurar(copia, vtemp);
  } catch (const tvs::Error& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return tvs::ExitStatus(e.kind());
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return tvs::kExitBadInput;
  }
  return tvs::kExitBadInput;
}
