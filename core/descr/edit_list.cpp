/*
 * Keeps an ordered list of owned entries and offers lookups, merging, removal and text forms on
 * top of it. append and insertAt take ownership of the pointer they get, detach hands it back, and
 * freeAll runs on destruction, while addEntry and copyEnries leave the source entries with their
 * owner and store duplicates. Lookups return the first match in list order, and the value
 * accessors are built on them. The completeness check walks the entries through enumerateEnties,
 * gathers its findings in one TCXEditsCheckState and settles the result only after the walk.
 */
#include "core/descr/edit_list.h"

#include <algorithm>

#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"

namespace {
constexpr uint32_t kDebugEdits = 0x2000;
}

// Sees one entry at a time, so it can only note facts in st; the city and the region may come in
// either order, which is why the exception for "ST" waits for xeditsFinishCheck.
void xeditsExamine(TCXEditsEntry* e, TCXEditsCheckState& st) {
  if (!e || e->canEmpty()) return;
  std::string v = e->getValue();
  if (e->name() == "L" && strIsKiev(v)) {
    st.cityFound = true;
    vydoc::debugFmt(kDebugEdits, "Subject attrs hase 'Kiev' found");
  } else if (v.empty()) {
    st.complete = false;
    if (st.missing) st.missing->push_back(e->name());
    vydoc::debugFmt(kDebugEdits, "Add missin attr '%s'", e->name().c_str());
  }
}

// Must run after the last xeditsExamine call. With the city found, a missing list of {"ST"}
// becomes empty and complete turns true again; {"ST", "O"} shrinks to {"O"} and complete stays
// false.
void xeditsFinishCheck(TCXEditsCheckState& st) {
  if (!st.missing || !st.cityFound) return;
  auto it = std::find(st.missing->begin(), st.missing->end(), "ST");
  if (it != st.missing->end()) {
    st.missing->erase(it);
    vydoc::debugFmt(kDebugEdits, "Subject attrs hase 'Kiev' value, missing attr 'ST' excluded from list ");
  }
  if (st.missing->empty()) st.complete = true;
}

TCXEditsList::TCXEditsList() = default;

TCXEditsList::~TCXEditsList() { freeAll(); }

TCXEditsEntry* TCXEditsList::at(int i) const {
  return i >= 0 && i < count() ? items_[static_cast<size_t>(i)] : nullptr;
}

TCXEditsEntry* TCXEditsList::append(TCXEditsEntry* e) {
  if (e) items_.push_back(e);
  return e;
}

TCXEditsEntry* TCXEditsList::insertAt(int index, TCXEditsEntry* e) {
  if (!e) return e;
  // An index outside 0..count() means the end, so a bad position never loses the entry.
  if (index < 0 || index > count()) index = count();
  items_.insert(items_.begin() + index, e);
  return e;
}

// Ownership passes to the caller, who must delete the result or put it into another list. A bad
// index gives null, which freeAt can pass straight to delete.
TCXEditsEntry* TCXEditsList::detach(int i) {
  TCXEditsEntry* e = at(i);
  if (e) items_.erase(items_.begin() + i);
  return e;
}

void TCXEditsList::freeAt(int i) { delete detach(i); }

void TCXEditsList::freeAll() {
  std::vector<TCXEditsEntry*> old;
  // The list is already empty while the destructors run, so nothing can reach a half-destroyed
  // entry through items_.
  old.swap(items_);
  for (TCXEditsEntry* e : old) delete e;
}

int TCXEditsList::indexOf(const TCXEditsEntry* e) const {
  for (int i = 0; i < count(); ++i)
    if (items_[static_cast<size_t>(i)] == e) return i;
  return -1;
}

TCXEditsEntry* TCXEditsList::find(const char* name, bool ignoreCase) const {
  if (!name) return nullptr;
  for (TCXEditsEntry* e : items_)
    if (ignoreCase ? vydoc::equalsIC(e->name(), name) : e->name() == name) return e;
  return nullptr;
}

std::string TCXEditsList::oneLine(char separator, char prefix) const {
  std::string out;
  for (TCXEditsEntry* e : items_) {
    std::string v = e->Value();
    // A raw comma in a value could not be told from a comma used as separator once the entries are
    // joined.
    vydoc::replaceAll(v, ",", "&\xD1\x81m;");  // "&сm;" with a Cyrillic es
    if (prefix) out += prefix;
    out += e->name() + "=" + v;
    out += separator;
  }
  if (!out.empty() && out.back() == separator) out.pop_back();
  return out;
}

std::string TCXEditsList::bkOneLine(char separator, char prefix) const {
  std::string out;
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (prefix) out += prefix;
    out += (*it)->name() + "=" + (*it)->Value();
    out += separator;
  }
  if (!out.empty() && out.back() == ',') out.pop_back();
  return out;
}

TCXEditsEntry* TCXEditsList::findByName(const char* name, bool recursive) const {
  for (TCXEditsEntry* e : items_)
    if (TCXEditsEntry* f = e->findByName(name, recursive)) return f;
  return nullptr;
}

// For "A\B\C" it finds A here, B in A's sub-entries and C in B's, ignoring case. A simple entry
// before a separator ends the search with null. A trailing backslash, as in "A\", returns A
// itself, provided that A is not simple.
TCXEditsEntry* TCXEditsList::findByPath(const char* path) const {
  if (!path) return nullptr;
  const TCXEditsList* list = this;
  std::string rest(path);
  // Each step consumes one name of the path.
  while (list) {
    size_t sep = rest.find('\\');
    if (sep == std::string::npos || sep == 0) return list->find(rest.c_str(), true);
    TCXEditsEntry* e = list->find(rest.substr(0, sep).c_str(), true);
    if (!e || e->isSimple()) return nullptr;
    rest = rest.substr(sep + 1);
    if (rest.empty()) return e;
    list = e->subEntries();
  }
  return nullptr;
}

TCXEditsEntry* TCXEditsList::entrybyNid(int nid) const {
  for (TCXEditsEntry* e : items_)
    if (e->getNid() == nid) return e;
  return nullptr;
}

TCXEditsEntry* TCXEditsList::newEntry(const char* description) const { return new TCXEditsEntry(description); }

void TCXEditsList::fromShortNames(const char* text, bool keepEmptyItems) {
  // The old entries go before text is read, so text must not point into a string that one of them
  // owns. Null or empty text just leaves the list empty.
  freeAll();
  if (!text || !*text) return;
  for (std::string p : vydoc::split(text, ",;")) {
    p = vydoc::trim(p);
    if (p.empty()) {
      if (keepEmptyItems) append(newEntry(""));
      continue;
    }
    // Only items of one or two characters are upper-cased: "cn" becomes "CN", while a longer name
    // keeps its case.
    if (p.size() <= 2) p = vydoc::toUpperAscii(p);
    // An item with nothing before its type part names no member: it could
    // not be written back, so it is not read either.
    TCXEditsEntry* e = newEntry(p.c_str());
    if (e->name().empty()) {
      delete e;
      continue;
    }
    append(e);
  }
}

// Merges by name without regard to case: a known name has e copied over it, a new one gets a
// duplicate. The result is the entry held here, not e, which still belongs to the caller.
TCXEditsEntry* TCXEditsList::addEntry(TCXEditsEntry* e) {
  if (!e) return nullptr;
  if (TCXEditsEntry* found = find(e->name().c_str(), true)) {
    // The entry found may be e itself when the caller passes a member of this list; copying it
    // onto itself is skipped.
    if (found != e) e->copyTo(found);
    return found;
  }
  return append(e->duplicate(nullptr));
}

int TCXEditsList::copyEnries(const TCXEditsList& other) {
  if (&other == this) return count();
  std::vector<TCXEditsEntry*> src = other.items_;
  for (TCXEditsEntry* e : src) addEntry(e);
  return count();
}

// If both e and its namesake here have sub-entries, only those named by e are removed, and the
// namesake goes too once it is left simple. True means the name was found, not that an entry went
// away. When e is a member of this list it is destroyed, so the caller's pointer dies with it.
bool TCXEditsList::deleteEntry(TCXEditsEntry* e) {
  if (!e) return false;
  TCXEditsEntry* found = find(e->name().c_str(), true);
  if (!found) return false;
  if (found == e) {
    // Deleting an entry by itself names all of its sub-entries.
    freeAt(indexOf(found));
    return true;
  }
  if (!e->isSimple() && !found->isSimple()) found->subEntries()->deleteEntries(*e->subEntries());
  if (found->isSimple()) freeAt(indexOf(found));
  return true;
}

void TCXEditsList::deleteEntries(const TCXEditsList& other) {
  // Walks a copy of the pointers, because deleteEntry erases from items_ and other may be this
  // very list.
  std::vector<TCXEditsEntry*> src = other.items_;
  for (TCXEditsEntry* e : src) deleteEntry(e);
}

bool TCXEditsList::delByName(const char* name, bool recursive) {
  TCXEditsEntry* e = findByName(name, recursive);
  if (!e) return false;
  deleteEntry(e);
  return true;
}

// Order counts: entries are compared position by position, so the same entries in another order
// are not equal.
bool TCXEditsList::equal(const TCXEditsList* other) const {
  if (!other || other->count() != count()) return false;
  for (int i = 0; i < count(); ++i)
    if (!at(i)->equal(*other->at(i))) return false;
  return true;
}

bool TCXEditsList::setValue(int nid, const std::string& text) {
  TCXEditsEntry* e = entrybyNid(nid);
  if (!e) return false;
  e->setValue(text);
  return true;
}

bool TCXEditsList::getValue(int nid, std::string& out) const {
  TCXEditsEntry* e = entrybyNid(nid);
  if (!e) return false;
  out = e->getValue();
  return true;
}

bool TCXEditsList::setValue(const char* name, const std::string& text) {
  TCXEditsEntry* e = find(name, false);
  if (!e) return false;
  e->setValue(text);
  return true;
}

bool TCXEditsList::getValue(const char* name, std::string& out) const {
  TCXEditsEntry* e = find(name, false);
  if (!e) return false;
  out = e->getValue();
  return true;
}

// The type is used only for a new entry; an existing one, matched with case, gets the text and
// keeps its type.
bool TCXEditsList::addValue(const char* name, const std::string& text, int type) {
  if (setValue(name, text)) return true;
  TCXEditsEntry* e = newEntry(name);
  e->setValueType(type);
  e->setValue(text);
  append(e);
  return true;
}

// A non-zero result from cb stops the whole walk, nested levels included, and is returned. The
// snapshot lets cb add entries, but cb must not free an entry still to be visited, nor the current
// one in a recursive walk, since it is used again after the call.
int TCXEditsList::enumerateEnties(TCXEditsEntry::EnumFunc cb, void* user, bool recursive) const {
  std::vector<TCXEditsEntry*> snapshot = items_;
  for (TCXEditsEntry* e : snapshot) {
    int r = cb(e, user);
    if (r) return r;
    if (recursive) {
      r = e->enumerateEnties(cb, user, true);
      if (r) return r;
    }
  }
  return 0;
}

bool TCXEditsList::checkEmpty(bool recursive, std::vector<std::string>* missing) const {
  TCXEditsCheckState st;
  st.missing = missing;
  enumerateEnties(
      [](TCXEditsEntry* e, void* u) {
        xeditsExamine(e, *static_cast<TCXEditsCheckState*>(u));
        return 0;
      },
      &st, recursive);
  xeditsFinishCheck(st);
  return st.complete;
}
