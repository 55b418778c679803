/*
 * Builds the SQL text and parameter lists for the Objects table and turns result rows back into
 * records. One column list, expanded from VYX_OBJ_FIELDS, drives the schema, the insert, the read
 * and the pattern conditions, so its order fixes the order of columns, placeholders and values
 * alike. Nothing here prepares or runs a statement; the caller binds the parameters by position,
 * in the order they were appended.
 */
#include "vyx509db/object_table.h"

#include "api/db/db_filter.h"
#include "api/db/engine_entries.h"
#include "rtl/TCString.h"

namespace vydb {

namespace {

enum class Kind { TEXT, LONG, ULONG, TIME, REGTIME };

struct Column {
  uint64_t bit;
  const char* name;
  Kind kind;
};

// The field's name becomes the SQL column name, and its bit number becomes the mask that the
// record's accessors take.
#define VYX_COLUMN(bit, name, kind, cap, ic) {uint64_t(1) << bit, #name, Kind::kind},
const Column kColumns[] = {VYX_OBJ_FIELDS(VYX_COLUMN)};
#undef VYX_COLUMN

// Result columns before the fields: RowID, ObjectClass, UsedFields.
constexpr int kFirstFieldColumn = 3;

std::string joinColumns(const char* prefix) {
  std::string s;
  for (const Column& c : kColumns) s += std::string(", ") + prefix + "\"" + c.name + "\"";
  return s;
}

// The UNIQUE key compares text case-sensitively, so without this "ab01" and "AB01" would be stored
// as two rows.
std::string upperKey(const char* key) { return TCString(key).upper().c_str(); }

}  // namespace

// The static string keeps the returned pointer valid after the call. putSql needs the UNIQUE pair
// as its conflict target. An existing table is left as it is, so a field added to the list does
// not appear in it.
const char* schemaSql() {
  static const std::string sql = [] {
    std::string s = "CREATE TABLE IF NOT EXISTS Objects (RowID INTEGER NOT NULL, ObjectClass INTEGER NOT NULL, "
                    "UsedFields INTEGER NOT NULL";
    for (const Column& c : kColumns)
      s += std::string(", \"") + c.name + "\"" + (c.kind == Kind::TEXT ? " TEXT NOT NULL DEFAULT ''" : " INTEGER NOT NULL DEFAULT 0");
    s += ", Object BLOB, Archived INTEGER NOT NULL DEFAULT 0, StatusChanged INTEGER NOT NULL DEFAULT 0, "
         "UNIQUE (ObjectClass, SubjectKeyID));\n"
         "CREATE INDEX IF NOT EXISTS ObjectsByClassAndRegistration ON Objects (ObjectClass, RegistrationDate);\n";
    return s;
  }();
  return sql.c_str();
}

const std::string& recordColumns() {
  static const std::string s = "RowID, ObjectClass, UsedFields" + joinColumns("");
  return s;
}

const std::string& putSql() {
  static const std::string s = [] {
    std::string sql = "INSERT INTO Objects (" + recordColumns() + ", Object, StatusChanged) VALUES (?";
    // One "?" is already in the text, so counting from 1 gives three leading columns, the fields,
    // Object and StatusChanged: the same number putValues produces.
    for (size_t i = 1; i < kFirstFieldColumn + std::size(kColumns) + 2; ++i) sql += ", ?";
    sql += ") ON CONFLICT (ObjectClass, SubjectKeyID) DO UPDATE SET RowID = excluded.RowID, "
           "UsedFields = excluded.UsedFields";
    // SQLite evaluates every right-hand side against the old row, so the Status comparison below
    // still sees the old status although Status is assigned here. Archived is not in the list, so
    // a replaced row keeps its mark.
    for (const Column& c : kColumns) sql += std::string(", \"") + c.name + "\" = excluded.\"" + c.name + "\"";
    // A row stored without its object keeps the bytes it had; the status
    // change time moves only when the status does.
    sql += ", Object = COALESCE(excluded.Object, Object), "
           "StatusChanged = CASE WHEN Status = excluded.Status THEN StatusChanged ELSE excluded.StatusChanged END";
    return sql;
  }();
  return s;
}

std::vector<SqlValue> putValues(const TVyX509ObjInfo& row, int64_t now) {
  std::vector<SqlValue> v;
  v.reserve(kFirstFieldColumn + std::size(kColumns) + 2);
  v.emplace_back(static_cast<int64_t>(row.RowID));
  v.emplace_back(static_cast<int64_t>(row.ObjectClass));
  v.emplace_back(static_cast<int64_t>(row.UsedFields & ~TVyX509ObjInfo::kBlobBit));
  for (const Column& c : kColumns) {
    if (c.kind != Kind::TEXT)
      v.emplace_back(row.getNumValue(c.bit));
    else if (c.bit == TVyX509ObjInfo::fSubjectKeyID || c.bit == TVyX509ObjInfo::fIssuerKeyID)
      v.emplace_back(upperKey(row.getStrCharValue(c.bit)));
    else
      v.emplace_back(std::string(row.getStrCharValue(c.bit)));
  }
  // Blob only points into the row, so the row must stay alive until the values are bound. The null
  // is what lets COALESCE in putSql keep the stored bytes.
  if (row.blob() != nullptr)
    v.emplace_back(Blob{row.blob(), static_cast<int>(row.blobSize())});
  else
    v.emplace_back(nullptr);
  v.emplace_back(now);
  return v;
}

// Reads by position, so the query must select recordColumns() first and unchanged.
void readRecord(const SqlStatement& st, TVyX509ObjInfo& row) {
  row.RowID = static_cast<uint64_t>(st.integer(0));
  row.ObjectClass = static_cast<int32_t>(st.integer(1));
  int at = kFirstFieldColumn;
  for (const Column& c : kColumns) {
    switch (c.kind) {
      case Kind::TEXT: row.setStrValue(c.bit, st.text(at)); break;
      case Kind::LONG: row.setLongValue(c.bit, static_cast<int32_t>(st.integer(at))); break;
      case Kind::ULONG: row.setULongValue(c.bit, static_cast<uint32_t>(st.integer(at))); break;
      case Kind::TIME:
      case Kind::REGTIME: row.setUI64Value(c.bit, st.integer(at)); break;
    }
    ++at;
  }
  // Bits stored for empty values come back as they were stored.
  row.UsedFields = static_cast<uint64_t>(st.integer(2)) | (row.UsedFields & TVyX509ObjInfo::kBlobBit);
}

void addPatternConditions(Condition& c, const TVyX509ObjInfo& pattern, bool ignoreCase, uint64_t skip) {
  using R = TVyX509ObjInfo;
  const uint64_t used = pattern.UsedFields & ~skip;
  // Flags match when all the pattern's bits are set, whatever else is: a pattern of 6 accepts 7
  // but not 4. The value is bound twice, once for each placeholder.
  if ((used & R::fFlags) != 0) {
    c.add("(Flags & ?) = ?");
    c.params.emplace_back(pattern.getNumValue(R::fFlags));
    c.params.emplace_back(pattern.getNumValue(R::fFlags));
  }
  constexpr uint64_t kEqual = R::fStatus | R::fRevokeReason | R::fObjectPofileID | R::fNotBeforeDate |
                              R::fNotAfterDate | R::fRevokationDate | R::fRegistrationDate;
  // 0x3FFF covers bits 0 to 13. A used field in neither group adds no condition in the loop.
  constexpr uint64_t kMasked = 0x3FFF | R::fExternalUserID | R::fAlgorithmID | R::fEDRPOUCode | R::fDRFOUCode |
                               R::fPSPNumber | R::fTokenSerial;
  for (const Column& col : kColumns) {
    if ((used & col.bit) == 0) continue;
    const std::string name = std::string("\"") + col.name + "\"";
    if ((kEqual & col.bit) != 0) {
      c.add(name + " = ?");
      c.params.emplace_back(pattern.getNumValue(col.bit));
    } else if ((kMasked & col.bit) != 0) {
      // The mask function must be registered on the connection before such a statement is
      // prepared, or SQLite rejects it as unknown.
      c.add(std::string(kMaskFunction) + "(" + name + ", ?, " + (ignoreCase ? "1" : "0") + ")");
      c.params.emplace_back(std::string(pattern.getStrCharValue(col.bit)));
    }
  }
}

Condition filterCondition(const TVyXDBFilter& f, std::string& orderBy) {
  Condition c;
  if (f.ObjectClass != 0) {
    c.add("ObjectClass = ?");
    c.params.emplace_back(static_cast<int64_t>(f.ObjectClass));
  }
  // Any other selector adds no condition, so live and archived rows both match.
  if (f.arcType() == kLiveRows || f.arcType() == kArchivedRows) {
    c.add("Archived = ?");
    c.params.emplace_back(static_cast<int64_t>(f.arcType()));
  }
  // A status set (kept in Status after the filter's preparation dropped the
  // field's bit) selects the codes it lists; a set listing none selects nothing.
  const bool statusSet = (f.Status() & TVyXDBFilter::kStatusSetMask) != 0;
  // Status is skipped when it holds a set, because the equality test would compare the whole set
  // with a single code.
  addPatternConditions(c, f, true, statusSet ? TVyX509ObjInfo::fStatus : 0);
  if (statusSet) {
    const std::vector<int32_t> codes = f.statusCodes();
    std::string list;
    for (int32_t code : codes) {
      list += list.empty() ? "?" : ", ?";
      c.params.emplace_back(static_cast<int64_t>(code));
    }
    c.add(codes.empty() ? "0 = 1" : "Status IN (" + list + ")");
  }
  static const char* const kDates[] = {"NotBeforeDate", "NotAfterDate", "RevokationDate", "RegistrationDate"};
  // Bounds come in pairs per date, the even one lower: b = 5 gives 5 / 2 = 2 and an odd remainder,
  // so "RevokationDate <= ?".
  for (int b = 0; b < TVyXDBFilter::kBoundCount; ++b) {
    if (!f.inForce(b)) continue;
    const bool lower = b % 2 == 0;
    c.add(std::string(kDates[b / 2]) + (lower ? " >= ?" : " <= ?"));
    c.params.emplace_back(lower ? f.bound(b) : f.upperBoundValue(b));
  }
  const bool byRegistration =
      f.inForce(TVyXDBFilter::kRegistrationDateFrom) || f.inForce(TVyXDBFilter::kRegistrationDateTo);
  // The table's own RowID column hides SQLite's rowid under that name, so _rowid_ is used to reach
  // the built-in one. It also gives rows with equal dates a fixed order.
  orderBy = byRegistration ? " ORDER BY RegistrationDate DESC, _rowid_" : " ORDER BY _rowid_";
  return c;
}

}  // namespace vydb
