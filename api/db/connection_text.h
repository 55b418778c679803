// The connection text handed to the object-database engine:
// "Server=...,Database=...,User_Name=...,Password=...". Each value escapes
// ',', '=' and '\' with a '\', so that no value can add or change a key.
#pragma once

#include <map>
#include <string>

std::string makeConnectionText(const char* server, const char* database, const char* login, const char* password);
// Keys and unescaped values; false for a text with a key without '='.
bool parseConnectionText(const char* text, std::map<std::string, std::string>& out);
