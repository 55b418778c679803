/*
 * Moves entries between attribute lists and distinguished names, and turns the values into
 * escaped, HTML or separated text. assignName rebuilds the list from a name, while the two value
 * methods keep the entries and look up their values in the name by NID.
 */
#include "core/names/name_list.h"

#include "core/names/x509_name.h"
#include <cstring>

#include "core/xml/doc_text.h"

void TCX509NameList::assignName(const TVyX509Name& name) {
  freeAll();
  for (int i = 0; i < name.entryCount(); ++i) {
    auto* e = new TCX509Entry(name.nid(i));
    e->setValue(name.getEntry(i));
    TCXEditsList::append(e);
  }
}

// Appends to name without clearing it. Entries that addEntryByNid refuses, such as those with an
// empty value, are left out silently.
TVyX509Name& TCX509NameList::getX509name(TVyX509Name& name) {
  for (int i = 0; i < count(); ++i) name.addEntryByNid(at(i)->getNid(), at(i)->getValue());
  return name;
}

TVyX509Name TCX509NameList::asX509name() {
  TVyX509Name n;
  getX509name(n);
  return n;
}

// Attributes absent from the name become empty here, and entries that share a NID all get the
// name's first value for it.
void TCX509NameList::valuesFromName(const TVyX509Name& name) {
  for (int i = 0; i < count(); ++i) at(i)->setValue(name.getEntryByNid(at(i)->getNid()));
}

void TCX509NameList::updateValuesFromName(const TVyX509Name& name) {
  for (int i = 0; i < count(); ++i)
    if (at(i)->Value().empty()) at(i)->setValue(name.getEntryByNid(at(i)->getNid()));
}

void TCX509NameList::parseOSSLOneLine(const std::string& text) {
  std::vector<std::string> items = vydoc::split(text, "/");
  for (size_t i = 1; i < items.size(); ++i) {
    const std::string& p = items[i];
    size_t eq = p.find('=');
    // Both sides of the first '=' must be non-empty: "CN=" and "=x" are skipped, while "CN=a=b"
    // gives the value "a=b".
    if (eq == std::string::npos || eq == 0 || eq + 1 >= p.size()) continue;
    auto* e = new TCX509Entry(p.substr(0, eq).c_str());
    e->setValue(p.substr(eq + 1));
    TCXEditsList::append(e);
  }
}

namespace {

void escapeBefore(std::string& s, const char* chars) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    // strchr also finds the terminating zero of chars, so the test on c keeps a zero byte from
    // being escaped.
    if (strchr(chars, c) && c) out += '\\';
    out += c;
  }
  s.swap(out);
}

}  // namespace

void TCX509NameList::prepareValues2DN(int maxLength) {
  for (int i = 0; i < count(); ++i) {
    std::string& v = at(i)->Value();
    // Backslashes go first; done later, this step would double the ones added for quotes and
    // signs.
    escapeBefore(v, "\\");
    escapeBefore(v, "\"");
    for (auto& c : v)
      if (c == ',') c = ' ';
    escapeBefore(v, "=+<>#;");
    if (maxLength > 0 && static_cast<int>(v.size()) > maxLength) v.resize(static_cast<size_t>(maxLength));
  }
}

std::string TCX509NameList::getHTML(bool withTable) {
  std::string out = withTable ? "<table>" : "";
  for (int i = 0; i < count(); ++i)
    out += "<tr><td><b>" + vydoc::htmlEscape(at(i)->longName()) + " :</b></td><td><font color=\"#083B7A\">" +
           vydoc::htmlEscape(at(i)->getValue()) + "</font></td></tr>";
  if (withTable) out += "</table>";
  return out;
}

std::string getObjectName(const TVyX509Name& name, const char* shortNames, const char* separator) {
  TCX509NameList list(name);
  std::string sep = separator ? separator : "";
  std::string out;
  for (std::string item : vydoc::split(shortNames ? shortNames : "", ",;")) {
    item = vydoc::trim(item);
    TCXEditsEntry* e = list.find(item.c_str(), true);
    if (!e) continue;
    std::vector<std::string> parts = vydoc::split(e->getValue(), ",;");
    // The parts of one value are written last first: "a,b" under OU with separator "," adds "
    // OU=b, OU=a,", and the outer space and final separator are removed after the loop.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
      out += " " + e->name() + "=" + vydoc::trim(*it) + sep;
  }
  out = vydoc::trim(out);
  if (out.size() >= sep.size()) out.resize(out.size() - sep.size());
  return out;
}
