#include "working/notices.h"

namespace tvs {

std::string_view NoticeTag(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::kEntradaOmitida: return "entrada_omitida";
    case NoticeKind::kCodigoCambiado: return "codigo_cambiado";
    case NoticeKind::kAsignaturaSinGrupos: return "asignatura_sin_grupos";
    case NoticeKind::kGrupoSinCurso: return "grupo_sin_curso";
    case NoticeKind::kValorRecortado: return "valor_recortado";
    case NoticeKind::kCaracterSustituido: return "caracter_sustituido";
    case NoticeKind::kIntervaloNoElegido: return "intervalo_no_elegido";
    case NoticeKind::kIntervaloIncompleto: return "intervalo_incompleto";
    case NoticeKind::kDatoDeTavoleno: return "dato_de_tavoleno";
    case NoticeKind::kProfesorDesconocido: return "profesor_desconocido";
    case NoticeKind::kValorNoEncontrado: return "valor_no_encontrado";
    case NoticeKind::kDiaCero: return "dia_cero";
    case NoticeKind::kSolucAnterior: return "soluc_anterior";
  }
  return "aviso";
}

std::string_view NoticeTitle(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::kEntradaOmitida: return "Entradas que no pasan a las tablas";
    case NoticeKind::kCodigoCambiado: return "Códigos cortos distintos de su origen";
    case NoticeKind::kAsignaturaSinGrupos: return "Asignaturas sin grupos (sin filas en ASIGT)";
    case NoticeKind::kGrupoSinCurso: return "Grupos cuyo curso no existe";
    case NoticeKind::kValorRecortado: return "Valores recortados a la anchura de su campo";
    case NoticeKind::kCaracterSustituido: return "Caracteres sustituidos";
    case NoticeKind::kIntervaloNoElegido: return "Intervalos de marcos horarios no elegidos";
    case NoticeKind::kIntervaloIncompleto: return "Intervalos sin ORDEN o sin CLAVE_JORNADA";
    case NoticeKind::kDatoDeTavoleno: return "Datos de Tavoleno que la exportación deja en blanco";
    case NoticeKind::kProfesorDesconocido: return "Profesores de SOLUC que no están en PROFT";
    case NoticeKind::kValorNoEncontrado: return "Sesiones con valores no encontrados";
    case NoticeKind::kDiaCero: return "Registros de SOLUC con DIA 0 (omitidos)";
    case NoticeKind::kSolucAnterior: return "SOLUC anterior a la última exportación";
  }
  return "Avisos";
}

void Notices::Add(Notice notice) {
  if (!seen_.emplace(static_cast<int>(notice.kind), notice.list, notice.entry, notice.field, notice.value,
                     notice.detail)
           .second)
    return;
  notices_.push_back(std::move(notice));
}

std::vector<std::pair<NoticeKind, size_t>> CountNotices(const std::vector<Notice>& notices) {
  std::vector<std::pair<NoticeKind, size_t>> counts;
  for (NoticeKind kind : kAllNoticeKinds) {
    size_t n = 0;
    for (const Notice& notice : notices) n += notice.kind == kind;
    if (n > 0) counts.emplace_back(kind, n);
  }
  return counts;
}

namespace {

std::string CsvField(std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string NoticesCsv(const std::vector<Notice>& notices) {
  std::string out = "tipo;lista;entrada;campo;valor;detalle\n";
  for (const Notice& n : notices) {
    out += CsvField(NoticeTag(n.kind));
    out += ';' + CsvField(n.list);
    out += ';' + (n.entry == 0 ? std::string() : std::to_string(n.entry));
    out += ';' + CsvField(n.field);
    out += ';' + CsvField(n.value);
    out += ';' + CsvField(n.detail);
    out += '\n';
  }
  return out;
}

std::string NoticeLine(const Notice& n) {
  std::string line = n.list;
  if (n.entry != 0) line += (n.list == "SOLUC" ? ", registro " : ", entrada ") + std::to_string(n.entry);
  if (!n.field.empty()) line += ", " + n.field;
  if (!n.value.empty()) line += " «" + n.value + "»";
  if (!n.detail.empty()) line += ": " + n.detail;
  return line;
}

std::string NoticesText(const std::vector<Notice>& notices) {
  std::string out;
  for (const auto& [kind, count] : CountNotices(notices)) {
    if (!out.empty()) out += '\n';
    out += std::string(NoticeTitle(kind)) + " (" + std::to_string(count) + "):\n";
    for (const Notice& n : notices)
      if (n.kind == kind) out += "  - " + NoticeLine(n) + "\n";
  }
  return out;
}

std::string NoticesSummary(const std::vector<Notice>& notices) {
  std::string out;
  for (const auto& [kind, count] : CountNotices(notices))
    out += "  " + std::string(NoticeTitle(kind)) + ": " + std::to_string(count) + "\n";
  return out;
}

}  // namespace tvs
