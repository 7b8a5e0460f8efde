#include "working/notices.h"

#include "formats/csv.h"

namespace tvs {

// Gives the tag for each enumerator; a value outside the enumerators falls past the switch to
// "aviso".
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
    case NoticeKind::kNoConservado: return "no_conservado";
    case NoticeKind::kProfesorDesconocido: return "profesor_desconocido";
    case NoticeKind::kValorNoEncontrado: return "valor_no_encontrado";
    case NoticeKind::kDiaCero: return "dia_cero";
    case NoticeKind::kSolucVacia: return "soluc_vacia";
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
    case NoticeKind::kNoConservado: return "Filas de la tabla sustituida que no se pueden conservar";
    case NoticeKind::kProfesorDesconocido: return "Profesores de SOLUC que no están en PROFT";
    case NoticeKind::kValorNoEncontrado: return "Sesiones con valores no encontrados";
    case NoticeKind::kDiaCero: return "Registros de SOLUC con DIA 0 (omitidos)";
    case NoticeKind::kSolucVacia: return "Tabla SOLUC sin registros (ninguna sesión escrita)";
    case NoticeKind::kSolucAnterior: return "SOLUC anterior a la última exportación";
  }
  return "Avisos";
}

namespace {

// A key that tells notices (or groups) apart: their fields, each closed by a
// byte no text holds.
void AppendKeyPart(std::string& key, std::string_view part) {
  key += part;
  key += '\0';
}

}  // namespace

Notices::Notices(std::initializer_list<Notice> notices) {
  for (const Notice& notice : notices) Add(notice);
}

Notices::Notices(const std::vector<Notice>& notices) {
  for (const Notice& notice : notices) Add(notice);
}

void Notices::Add(Notice notice) {
  // The key covers all six fields, entry included, so the same value noted at two entries is kept
  // twice. seen_ holds one key per distinct notice, which is the per-notice memory AddDistinct
  // avoids.
  std::string key;
  AppendKeyPart(key, NoticeTag(notice.kind));
  AppendKeyPart(key, notice.list);
  AppendKeyPart(key, std::to_string(notice.entry));
  AppendKeyPart(key, notice.field);
  AppendKeyPart(key, notice.value);
  AppendKeyPart(key, notice.detail);
  if (!seen_.insert(std::move(key)).second) return;
  AddDistinct(std::move(notice));
}

void Notices::AddDistinct(Notice notice) {
  // Lists reads Count before this notice is counted. With kListedPerKind 1000, notices 1 to 1000
  // of a kind are kept whole, and the 1001st goes to CountDistinct, losing its entry and detail.
  if (Lists(notice.kind)) {
    ++total_;
    ++counts_[static_cast<size_t>(notice.kind)];
    listed_.push_back(std::move(notice));
    return;
  }
  CountDistinct(notice.kind, notice.list, notice.field, notice.value);
}

void Notices::CountDistinct(NoticeKind kind, std::string_view list, std::string_view field,
                            std::string_view value) {
  // A fresh tally per call, so every call looks up its group by key.
  Tally tally;
  CountDistinct(kind, list, field, value, tally);
}

void Notices::CountDistinct(NoticeKind kind, std::string_view list, std::string_view field, std::string_view value,
                            Tally& tally) {
  const auto k = static_cast<size_t>(kind);
  // The exact counts grow on every path, whether the notice lands in a group or in the kind's
  // other-values counter.
  ++total_;
  ++counts_[k];
  // A filled tally skips building the key and the map look-up.
  if (tally.group_ == Tally::kOtherValues) {
    ++other_values_[k];
    return;
  }
  if (tally.group_ != Tally::kUnset) {
    ++groups_[tally.group_].count;
    return;
  }
  // key_ is a member reused from call to call, so clearing it keeps its buffer instead of
  // allocating one for each of many notices.
  key_.clear();
  AppendKeyPart(key_, NoticeTag(kind));
  AppendKeyPart(key_, list);
  AppendKeyPart(key_, field);
  AppendKeyPart(key_, value);
  if (auto it = group_of_.find(key_); it != group_of_.end()) {
    ++groups_[it->second].count;
    tally.group_ = static_cast<uint32_t>(it->second);
  } else if (groups_per_kind_[k] < kGroupsPerKind) {
    ++groups_per_kind_[k];
    tally.group_ = static_cast<uint32_t>(groups_.size());
    group_of_.emplace(key_, groups_.size());
    groups_.push_back({kind, std::string(list), std::string(field), std::string(value), 1, false});
  } else {
    // The kind's groups are full for good: a value first met now is never
    // given a group of its own.
    tally.group_ = Tally::kOtherValues;
    ++other_values_[k];
  }
}

std::vector<Notices::Group> Notices::unlisted() const {
  std::vector<Group> out;
  // Scans every group once per kind, so groups come out by kind in kAllNoticeKinds order and,
  // within a kind, in the order first met.
  for (NoticeKind kind : kAllNoticeKinds) {
    for (const Group& group : groups_)
      if (group.kind == kind) out.push_back(group);
    if (const size_t n = other_values_[static_cast<size_t>(kind)]; n > 0)
      out.push_back({kind, "", "", "", n, true});
  }
  return out;
}

std::vector<std::pair<NoticeKind, size_t>> CountNotices(const Notices& notices) {
  std::vector<std::pair<NoticeKind, size_t>> counts;
  for (NoticeKind kind : kAllNoticeKinds)
    if (const size_t n = notices.Count(kind); n > 0) counts.emplace_back(kind, n);
  return counts;
}

std::vector<Notice> ReportedNotices(const Notices& notices) {
  std::vector<Notice> out = notices.listed();
  for (const Notices::Group& group : notices.unlisted()) {
    std::string detail;
    // A group of one takes the singular wording. For example, count 3 without other_values gives
    // "otros 3 avisos con este valor, que no se listan uno a uno".
    if (group.count == 1)
      detail = group.other_values ? "Hay otro aviso de este tipo con otro valor, que no se lista"
                                  : "otro aviso con este valor, que no se lista";
    else
      detail = (group.other_values ? "Hay otros " : "otros ") + std::to_string(group.count) +
               (group.other_values ? " avisos de este tipo con otros valores, que no se listan uno a uno"
                                   : " avisos con este valor, que no se listan uno a uno");
    out.push_back({group.kind, group.list, 0, group.field, group.value, std::move(detail)});
  }
  return out;
}

std::string NoticesCsv(const Notices& notices) {
  std::string out(kCsvFile.start);
  out += CsvRow({"tipo", "lista", "entrada", "campo", "valor", "detalle"}, kCsvFile);
  for (const Notice& n : ReportedNotices(notices))
    out += CsvRow({std::string(NoticeTag(n.kind)), n.list, n.entry == 0 ? std::string() : std::to_string(n.entry),
                   n.field, n.value, n.detail},
                  kCsvFile);
  return out;
}

std::string NoticeLine(const Notice& n) {
  std::string line = n.list;
  if (n.entry != 0) line += (n.list == "SOLUC" ? ", registro " : ", entrada ") + std::to_string(n.entry);
  if (!n.field.empty()) line += ", " + n.field;
  if (!n.value.empty()) line += " «" + n.value + "»";
  // The detail follows ": " only when something precedes it, so a notice with just a detail yields
  // the detail alone.
  if (!n.detail.empty()) line += (line.empty() ? "" : ": ") + n.detail;
  return line;
}

std::string NoticesText(const Notices& notices) {
  // Built once and filtered per kind, so lines keep the reported order within each kind while
  // kinds follow kAllNoticeKinds.
  const std::vector<Notice> reported = ReportedNotices(notices);
  std::string out;
  for (const auto& [kind, count] : CountNotices(notices)) {
    if (!out.empty()) out += '\n';
    out += std::string(NoticeTitle(kind)) + " (" + std::to_string(count) + "):\n";
    for (const Notice& n : reported)
      if (n.kind == kind) out += "  - " + NoticeLine(n) + "\n";
  }
  return out;
}

std::string NoticesSummary(const Notices& notices) {
  std::string out;
  for (const auto& [kind, count] : CountNotices(notices))
    out += "  " + std::string(NoticeTitle(kind)) + ": " + std::to_string(count) + "\n";
  return out;
}

}  // namespace tvs
