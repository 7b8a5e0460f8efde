// transvelmar: the converter's command-line tool, for batch use and scripts.
//
//   transvelmar exportar FILE.xml [--vtemp DIR] [--marcos A[,B]] [--informe FILE.csv] [--conservar]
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
#include "cli/nearest_word.h"
#include "platform/error.h"
#include "platform/process.h"
#include "working/working_folder.h"

namespace tvs {
namespace {

constexpr char kOrders[] = "exportar, importar, revisar, marcos, tabla, copias o restaurar";

// CLI11 writes its help and its usage errors in English: its labels, the
// help flag and the groups are given in Spanish here, before the subcommands
// are added (they inherit all of it); its errors are told by UsageError.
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
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The long names of an order's options ("--vtemp"), help left out.
std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    if (option == app.get_help_ptr() || option == app.get_help_all_ptr()) continue;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// "a", "a o b", "a, b o c".
std::string ListedWithOr(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) out += (i == 0 ? "" : i + 1 == words.size() ? " o " : ", ") + words[i];
  return out;
}

// What is wrong with a command line CLI11 refused, in Spanish, with the
// nearest right word when the user mistyped one: the order (`exporta`) or an
// option of the order (`--marco`).
std::string UsageError(const CLI::App& app, const CLI::ParseError& e) {
  const std::vector<CLI::App*> given = app.get_subcommands();
  const CLI::App* order = given.empty() ? nullptr : given.front();
  // The words no order or option took, in the order they were written: CLI11
  // keeps each with the order it came after, or with the tool.
  const std::vector<std::string> before_order = app.remaining();
  const std::vector<std::string> after_order = order == nullptr ? std::vector<std::string>() : order->remaining();
  const auto first_option = [](const std::vector<std::string>& words) -> std::string {
    for (const std::string& w : words)
      if (w.size() > 1 && w[0] == '-') return w.substr(0, w.find('='));
    return "";
  };
  const std::string what = e.what();

  if (const std::string option = first_option(after_order); !option.empty()) {
    const std::string nearest = NearestWord(option, OptionNames(*order));
    return "La orden " + order->get_name() + " no tiene la opción " + option +
           (nearest.empty() ? "" : ". ¿Quería decir " + nearest + "?");
  }
  if (const std::string option = first_option(before_order); !option.empty()) {
    // An order's option before the order: say which orders take it.
    std::vector<std::string> orders;
    for (const CLI::App* sub : app.get_subcommands({})) {
      const std::vector<std::string> names = OptionNames(*sub);
      if (std::find(names.begin(), names.end(), option) != names.end()) orders.push_back(sub->get_name());
    }
    if (order != nullptr && std::find(orders.begin(), orders.end(), order->get_name()) != orders.end())
      return "La opción " + option + " va después de la orden " + order->get_name();
    if (!orders.empty()) return "La opción " + option + " va después de la orden (" + ListedWithOr(orders) + ")";
    return "No existe la opción " + option;
  }
  if (order == nullptr) {
    if (before_order.empty()) return std::string("Falta la orden: ") + kOrders;
    std::vector<std::string> orders;
    for (const CLI::App* sub : app.get_subcommands({})) orders.push_back(sub->get_name());
    const std::string nearest = NearestWord(before_order.front(), orders);
    return "No existe la orden «" + before_order.front() + "». " +
           (nearest.empty() ? std::string("Las órdenes son: ") + kOrders : "¿Quería decir " + nearest + "?");
  }
  std::vector<std::string> extra = after_order;
  extra.insert(extra.end(), before_order.begin(), before_order.end());
  if (!extra.empty()) {
    std::string words;
    for (const std::string& w : extra) words += (words.empty() ? "" : " ") + w;
    return "Sobran argumentos: " + words;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) && EndsWith(what, " is required"))
    return "Falta el argumento " + what.substr(0, what.size() - std::string(" is required").size());
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && what.rfind("--", 0) == 0 && what.find(':') != std::string::npos)
    return "Falta el valor de la opción " + what.substr(0, what.find(':'));
  return "Línea de órdenes no válida: " + what;
}

// The working folder's line in the help: the folder the orders use unless
// --vtemp names another, and where it comes from.
std::string WorkingFolderHelp(const std::string& folder) {
  const std::string from_environment = OsEnvironmentVariable("TRANSVELMAR_VTEMP");
  std::string help = "Carpeta de trabajo de Tavoleno (por omisión " + folder;
  if (!from_environment.empty()) return help + ", que indica TRANSVELMAR_VTEMP)";
  if (folder != "C:\\VTEMP") help += ", el C:\\VTEMP de Tavoleno en Wine";
  return help + "; TRANSVELMAR_VTEMP puede indicar otra)";
}

// The end of the tool's help: what the exit statuses mean, and how to see
// before an export what it would change.
constexpr char kHelpFooter[] =
    "Antes de exportar, «transvelmar revisar ARCHIVO.xml» lista lo que la exportación cambiaría o\n"
    "perdería; en exportar e importar, --informe INFORME.csv guarda esos avisos en una hoja de cálculo.\n"
    "\n"
    "Estado de salida:\n"
    "  0  la orden terminó bien\n"
    "  1  el contenido del documento o de las tablas, o la elección de marcos, no es válido\n"
    "  2  no existe el archivo, la tabla o la carpeta indicada, o la orden está mal escrita\n"
    "  3  una tabla está dañada o no es una tabla dBase\n"
    "  4  otro programa (Tavoleno) tiene abierta una tabla\n"
    "  5  no queda espacio en el disco\n"
    "  6  el sistema no pudo leer, escribir o crear un archivo o una carpeta\n"
    "El motivo de un error, con el archivo, la tabla o la lista, se escribe en la salida de errores.";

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
  const std::string vtemp_help = tvs::WorkingFolderHelp(vtemp);

  auto* exportar = app.add_subcommand("exportar", "Crea las tablas de trabajo de Tavoleno desde un documento de exportación de Sauce");
  exportar->add_option("archivo", xml, "Documento XML de Sauce")->required();
  exportar->add_option("--vtemp", vtemp, vtemp_help);
  exportar->add_option("--marcos", marcos, "Marcos horarios elegidos (uno o dos códigos separados por coma) cuando el documento tiene varios");
  const std::string informe_help =
      "Escribe en este archivo los avisos de lo que se cambió, recortó o no se pudo pasar (CSV para hoja de "
      "cálculo: separado por ;, en UTF-8 con BOM)";
  exportar->add_option("--informe", informe, informe_help);
  bool conservar = false;
  exportar->add_flag("--conservar", conservar,
                     "Conserva lo que Tavoleno tiene de las tablas sustituidas: cada entrada mantiene su código "
                     "corto y sus datos de Tavoleno (departamento, profesor y aula asignados...)");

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
  tabla->add_flag("--csv", csv, "Salida en formato CSV (separado por ;, en UTF-8)");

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
  // Set after the orders were added: only the tool's own help ends with it.
  app.footer(tvs::kHelpFooter);

  try {
    app.parse(arguments);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::vector<CLI::App*> given = app.get_subcommands();
    const std::string help = given.empty() ? "transvelmar --help" : "transvelmar " + given.front()->get_name() + " --help";
    std::cerr << "Error: " << tvs::UsageError(app, e) << "\nEscriba «" << help << "» para ver la ayuda.\n";
    return tvs::kExitNotFound;
  }

  try {
    if (*exportar) return tvs::Exportar(xml, vtemp, marcos, informe, conservar);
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
