// The table of objects: one row per object, its columns named like the
// record's fields, plus the row identifier, the object's DER bytes, the
// archive mark and the time of the last status change. Conditions built
// here carry every value as a bound parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyx509db/sql_statement.h"

class TVyX509ObjInfo;
class TVyXDBFilter;

namespace vydb {

// The SQL function through which wildcard masks match: vy_mask(text, mask,
// ignoreCase), with the runtime's own mask matching.
inline constexpr const char* kMaskFunction = "vy_mask";

// CREATE TABLE / INDEX statements, run on every open.
const char* schemaSql();
// "c1, c2, ..." of the record columns (RowID, ObjectClass, UsedFields, the fields).
const std::string& recordColumns();
// INSERT of a row, replacing the row of the same class and key identifier.
const std::string& putSql();
// Parameters of putSql for the row; key identifiers upper-cased.
std::vector<SqlValue> putValues(const TVyX509ObjInfo& row, int64_t now);
// Fills the record from the recordColumns() of a result row.
void readRecord(const SqlStatement& st, TVyX509ObjInfo& row);

// A WHERE clause with its parameters.
struct Condition {
  std::string sql;
  std::vector<SqlValue> params;
  void add(const std::string& c) { sql += (sql.empty() ? "" : " AND ") + c; }
  std::string where() const { return sql.empty() ? std::string() : " WHERE " + sql; }
};

// The conditions under which a row matches the pattern's used fields, as the
// record's matchFields decides; fields in skip take no part.
void addPatternConditions(Condition& c, const TVyX509ObjInfo& pattern, bool ignoreCase, uint64_t skip);
// Class, archive selector, pattern, status set and date bounds of a filter;
// the order of the rows (the newest registration first under a registration bound).
Condition filterCondition(const TVyXDBFilter& filter, std::string& orderBy);

}  // namespace vydb
