// Carrying Tavoleno's work over a new export (exportar --conservar).
//
// The replaced set is read before the builders run. Rows of the old and new
// sets are "the same thing" when they hold the same Sauce key, as the tables
// store it (cut to its field, trailing blanks dropped, letter case counting):
//   ASIGNOMT CODLARGO; PROFT X_EMPLEADO; AULAT DEPCENTRO; CURSOST and GRUPOST
//   CLAVE; ASIGT the subject's CLAVE and the CLAVE of its group (the GRUPOST
//   row of the same set whose ABREV is the row's CGRUP); DIASHORAST CODDIHO
//   and DIA.
// Never by row number. When a key is held by several rows, the k-th old row
// matches the k-th new row holding it.
//
// Short codes: every code of the replaced set's ASIGNOMT COD, PROFT ABREV,
// AULAT ABREV and GRUPOST ABREV is reserved in its code list before any new
// code is made, so that no new entry is given one (not even the code of an
// entry gone from the document: a SOLUC built on the old set still means the
// old entry by it); an entry whose key held a code there keeps it.
//
// After the builders, the TavolenoFields of every matched old row that hold
// a value are copied onto the new row. Old rows that match no new row, and
// kept codes held by two old rows, become kNoConservado notices.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/short_codes.h"
#include "formats/dbf.h"
#include "working/working_set.h"
#include "working/notices.h"

namespace tvs {

class ConservedSet {
 public:
  // Reads the working tables `folder` holds (under its lock, after its
  // recovery). A folder without tables, or a table that cannot be read,
  // gives nothing to keep for it.
  static ConservedSet Read(const std::string& folder);
  // The same under a lock the caller holds, after its recovery.
  static ConservedSet Read(const WorkingFolderLock& lock);

  // Reserves the old codes of `table` (ASIGNOMT, PROFT, AULAT or GRUPOST) in
  // `codes`; a code already reserved by an earlier old row is noted in
  // `notices` and kept by no entry.
  void ReserveCodes(std::string_view table, CodeList& codes, Notices& notices);
  // The code the old set gave the entry whose key (as given to the table's
  // key field, uncut) is `key`, taken once per old row; "" when none is left.
  std::string TakeCode(std::string_view table, std::string_view key);

  // Copies the Tavoleno-side fields of matched rows onto `new_tables` and
  // notes the old rows that match none.
  void CarryOver(const std::vector<DbfTable*>& new_tables, Notices& notices) const;

 private:
  std::map<std::string, DbfTable, std::less<>> old_;
  // Table -> key -> the old codes of the rows holding it, in row order, not
  // yet taken.
  std::map<std::string, std::unordered_map<std::string, std::vector<std::string>>, std::less<>> codes_;
};

}  // namespace tvs
