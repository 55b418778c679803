// The object-database engine plug-in over SQLite.
#include <sqlite3.h>

extern "C" __attribute__((visibility("default"))) const char* VyX509db_engineVersion() {
  return sqlite3_libversion();
}
