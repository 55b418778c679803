#include "api/db/connection_text.h"

#include <cstring>

namespace {

void appendEscaped(std::string& out, const char* value) {
  for (const char* p = value; p != nullptr && *p != 0; ++p) {
    if (*p == ',' || *p == '=' || *p == '\\') out += '\\';
    out += *p;
  }
}

}  // namespace

std::string makeConnectionText(const char* server, const char* database, const char* login, const char* password) {
  // Room for every value escaped in full: the text never moves while it is
  // built, so the one block the caller wipes is the only copy of the password.
  size_t room = 64;
  for (const char* v : {server, database, login, password}) room += v == nullptr ? 0 : 2 * strlen(v);
  std::string text;
  text.reserve(room);
  text = "Server=";
  appendEscaped(text, server);
  text += ",Database=";
  appendEscaped(text, database);
  text += ",User_Name=";
  appendEscaped(text, login);
  text += ",Password=";
  appendEscaped(text, password);
  return text;
}

bool parseConnectionText(const char* text, std::map<std::string, std::string>& out) {
  out.clear();
  if (text == nullptr) return false;
  std::string key, value;
  bool inValue = false;
  auto finish = [&] {
    if (!inValue) return key.empty();
    out[key] = value;
    key.clear();
    value.clear();
    inValue = false;
    return true;
  };
  for (const char* p = text; *p != 0; ++p) {
    std::string& part = inValue ? value : key;
    if (*p == '\\' && p[1] != 0) {
      part += *++p;
    } else if (*p == ',') {
      if (!finish()) return false;
    } else if (*p == '=' && !inValue) {
      inValue = true;
    } else {
      part += *p;
    }
  }
  return finish();
}
