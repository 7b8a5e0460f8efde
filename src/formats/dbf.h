// The dBase table engine: the working tables Tavoleno reads, and the solution
// table it writes, are dBase III/IV files (.DBF) without index files.
//
// A DbfTable is a whole table in memory: its field list and its records, kept
// as the fixed-width record bytes of the file. Text is Windows-1252: as stored
// in the tables written here, converted from its declared code page in a
// table read from a file.
// Writing a table is one encode of those bytes; reading one is one parse of
// the file, so a walk over a table never goes back to disk.
//
// Field types used by the working tables:
//   character n   'C', n bytes, blank-padded on the right;
//   logical       'L', 1 byte, 'T' or 'F' (blank when never set);
//   integer       'N', width 11, no decimals: any 32-bit value fits;
//   floating      'F', width 19, 4 decimals (the hours of ASIGT).
// Numbers are written right-aligned and blank-padded on the left; a field never
// set stays blank.
//
// The file layout (header, field descriptors, records, end-of-file byte) is
// described in docs/dbf-format.md and its constants live in dbf_format.h.
//
// Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

namespace tvs {

class OsFile;  // the system's open file, inside the engine

enum class DbfType : char {
  kCharacter = 'C',
  kLogical = 'L',
  kNumeric = 'N',
  kFloat = 'F',
  kDate = 'D',
  kMemo = 'M',
};

struct DbfField {
  std::string name;  // at most 10 characters, upper case in the working tables
  DbfType type = DbfType::kCharacter;
  uint8_t width = 0;
  uint8_t decimals = 0;
};

// Numeric ('N') and float ('F') fields: numbers, stored as right-aligned text.
inline bool IsNumericType(DbfType t) { return t == DbfType::kNumeric || t == DbfType::kFloat; }

DbfField CharField(std::string name, uint8_t width);
DbfField LogicalField(std::string name);
DbfField IntegerField(std::string name);
DbfField FloatField(std::string name);

class DbfTable {
 public:
  // REQUIRES: field names unique (ignoring letter case), 1 to 10 characters;
  // widths 1 to 254. `name` is the table's name, used in messages.
  DbfTable(std::string name, std::vector<DbfField> fields);

  const std::string& name() const { return name_; }
  const std::vector<DbfField>& fields() const { return fields_; }

  // Index of the field named `name`, letter case ignored; -1 when none.
  int FindField(std::string_view name) const;
  // As FindField; throws Error "La tabla X no tiene el campo Y" when none.
  size_t FieldIndex(std::string_view name) const;

  size_t RecordCount() const;

  // Appends a blank record; the setters without a record number then write
  // into it (append, set fields, post: there is no separate post).
  void Append();
  // Makes room for `records` records in all, so that appending up to that
  // many moves no record: for a builder that knows its row count.
  void Reserve(size_t records);
  // Field-width rule: a text longer than the field keeps its first bytes.
  // For a numeric field the text is stored right-aligned as it stands.
  // REQUIRES: a record was appended. Throws Error for an unknown field.
  void SetText(std::string_view field, std::string_view text);
  void SetLogical(std::string_view field, bool value);
  void SetInteger(std::string_view field, long long value);
  void SetNumber(std::string_view field, double value);
  // The text SetNumber() stores for `value` in field `field` (by position),
  // for a value written to many rows; throws Error as SetNumber() does.
  std::string NumberText(size_t field, double value) const;
  // Edit of any record in place (the slot builder renumbers rows).
  // REQUIRES: record < RecordCount(), field < fields().size().
  void SetText(size_t record, size_t field, std::string_view text);

  // Called by SetText when a character field keeps only part of a text (its
  // first bytes; blanks beyond the width do not count), with the whole text.
  // The text is stored as it would be without an observer.
  using CutObserver = std::function<void(size_t record, size_t field, std::string_view whole)>;
  void SetCutObserver(CutObserver observer) { on_cut_ = std::move(observer); }

  // Reading. REQUIRES: record < RecordCount(), field < fields().size().
  // Text as stored, trailing blanks (and NULs) removed, leading blanks kept.
  std::string_view Text(size_t record, size_t field) const;
  // The number a numeric (or character) field holds, rounded to the nearest
  // integer; 0 for a blank field. Throws Error naming the table, field, record
  // and text when the field holds something that is not a number.
  long long Integer(size_t record, size_t field) const;
  double Number(size_t record, size_t field) const;
  // 'T', 't', 'Y', 'y' are true; anything else false.
  bool Logical(size_t record, size_t field) const;

  // Internal layout, for the encoder and the parser.
  size_t RecordLength() const { return record_length_; }  // with the deletion flag
  const std::vector<size_t>& FieldOffsets() const { return offsets_; }
  const std::string& RecordBytes() const { return records_; }

 private:
  friend class DbfParser;  // fills the records in place (dbf.cc)
  std::string& MutableRecordBytes() { return records_; }

  char* FieldBytes(size_t record, size_t field);
  const char* FieldBytes(size_t record, size_t field) const;

  std::string name_;
  std::vector<DbfField> fields_;
  std::vector<size_t> offsets_;  // offset of each field inside a record
  size_t record_length_ = 1;
  std::string records_;  // RecordCount() * record_length_ bytes, live records only
  CutObserver on_cut_;
};

// The bytes of a dBase file holding `table`: a dBase III header marked with
// the Windows-1252 language driver (0x03), field descriptors, the records, and
// the end-of-file byte 0x1A.
std::string EncodeDbf(const DbfTable& table);

// EncodeDbf's bytes in their three parts, so that a large table can be
// written without a copy of its records: the header (with the field
// descriptors), the records (`table`'s own bytes, valid while it lives and
// does not change) and the end-of-file byte. Throws as EncodeDbf does.
struct DbfFileParts {
  std::string header;
  std::string_view records;
  std::string_view end;
};
DbfFileParts EncodeDbfParts(const DbfTable& table);

// The code page of a table's text by the language-driver mark of its header
// (byte 29): 437 for 0x01, 850 for 0x02, 1252 for 0x03 and 0x57, 852 for
// 0x64, 866 for 0x65, 865 for 0x66, 1250 for 0xC8, 1251 for 0xC9 ...
// (dbf_format.h lists them all); 1252 for 0x00 and for a mark not known.
int CodePageOfLanguageDriver(uint8_t mark);

// Parses a dBase III/IV file (version bytes 0x03, 0x04, 0x83, 0x8B, 0x30, 0xF5
// and the like). The text of the character fields is read in the code page
// the header declares (CodePageOfLanguageDriver) and handed over in
// Windows-1252, as Windows converts it through Unicode (a character
// Windows-1252 lacks becomes its best fit or '?'); a byte stays a byte, so
// field widths hold. Deleted records are skipped. Throws Error naming `name` and
// the fault for a truncated or malformed file, or saying that it is no dBase
// table when its first bytes are no table's; never reads out of bounds. A
// header that claims more records than the file holds is a fault.
DbfTable ParseDbf(std::string_view bytes, const std::string& name);

enum class OpenMode { kShared, kExclusive };

// A table file opened for reading and held until Close() or destruction: a
// shared hold lets others read it but not change it; an exclusive one is for
// a run that must see the table unchanged from start to end. Neither needs
// the right to write the file. On Windows (share modes) an exclusive hold
// lets nobody else open the file. On POSIX (whole-file locks) both holds are
// read locks, the only lock a read-only descriptor can take: they keep out
// every writer that locks (another converter about to replace the table, a
// program holding it open for writing), and other readers may share them.
// Opens against a writer's lock fail as in use, by this process or another.
class OpenDbf {
 public:
  OpenDbf();
  // Throws Error naming the table and `path` when the file is missing,
  // cannot be read, is malformed or no dBase table, or is locked by another
  // program.
  static OpenDbf Open(const std::string& path, OpenMode mode, const std::string& name);
  ~OpenDbf();
  OpenDbf(OpenDbf&&) noexcept;
  OpenDbf& operator=(OpenDbf&&) noexcept;
  OpenDbf(const OpenDbf&) = delete;
  OpenDbf& operator=(const OpenDbf&) = delete;

  const DbfTable& table() const { return table_; }
  void Close();

 private:
  std::unique_ptr<OsFile> file_;  // the held file; null when moved from
  DbfTable table_{"", {}};
};

}  // namespace tvs
