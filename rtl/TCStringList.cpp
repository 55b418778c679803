/*
 * Keeps an ordered list of pointers to strings, each with a tag and an object pointer, plus a
 * variant held in sorted order. Text is turned into entries by createString and then insert or
 * atInsert, and the splitting, line and file loaders feed that same path. The remove methods hand
 * the string back unfreed, while the free methods pass it to freeItem, so the choice between them
 * decides who owns it. The sorted variant finds entries by binary search, which holds only while
 * the texts stay in the order its comparison gives.
 */
#include "rtl/TCStringList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "rtl/files.h"
#include "rtl/textutil.h"

// Used as a free routine, this leaves the strings alive, for a list whose strings belong to
// someone else.
void defNoFreeStringFunc(TCString*) {}

TCStringList::TCStringList(int limit, int delta) : delta_(delta > 0 ? delta : 16) {
  if (limit > 0) items_.reserve(static_cast<size_t>(limit));
}
TCStringList::TCStringList(const char* text, char separator) : delta_(16) {
  assignText(text, separator);
}
TCStringList::~TCStringList() {
  // Destroy with the installed routine (a derived freeItem override is not
  // reachable from here: derived classes free their items themselves).
  std::vector<Entry> old;
  old.swap(items_);
  for (auto& e : old) {
    if (!e.str) continue;
    if (freeFunc_) freeFunc_(e.str);
    else delete e.str;
  }
}
// Strings are duplicated, but object pointers are copied as they are, so both lists then refer to
// the same objects. The free routine is not taken over, which fits strings made here with plain
// new.
TCStringList::TCStringList(const TCStringList& o) : delta_(o.delta_) {
  for (const auto& e : o.items_) items_.push_back({new TCString(e.str ? e.str->str() : std::string()), e.tag, e.object});
}
TCStringList& TCStringList::operator=(const TCStringList& o) {
  if (this == &o) return *this;
  // The old strings go through this list's own free routine, which stays installed, as does its
  // growth step.
  freeAll();
  for (const auto& e : o.items_) items_.push_back({createString(e.str ? e.str->c_str() : ""), e.tag, e.object});
  return *this;
}

TCString* TCStringList::at(int i) const {
  return (i >= 0 && i < getCount()) ? items_[static_cast<size_t>(i)].str : nullptr;
}
const char* TCStringList::textAt(int i) const {
  TCString* s = at(i);
  return s ? s->c_str() : "";
}
int TCStringList::tagAt(int i) const { return (i >= 0 && i < getCount()) ? items_[static_cast<size_t>(i)].tag : 0; }
void TCStringList::setTag(int i, int tag) { if (i >= 0 && i < getCount()) items_[static_cast<size_t>(i)].tag = tag; }
void* TCStringList::objectAt(int i) const {
  return (i >= 0 && i < getCount()) ? items_[static_cast<size_t>(i)].object : nullptr;
}
void TCStringList::setObject(int i, void* o) { if (i >= 0 && i < getCount()) items_[static_cast<size_t>(i)].object = o; }

TCString* TCStringList::createString(const char* text) { return new TCString(text); }

int TCStringList::add(const char* text, int tag, void* object) {
  return insert(createString(text ? text : ""), tag, object);
}
int TCStringList::addf(const char* fmt, ...) {
  TCString* s = createString("");
  va_list ap;
  va_start(ap, fmt);
  s->vprintf(fmt, ap);
  va_end(ap);
  return insert(s);
}
int TCStringList::insert(TCString* item, int tag, void* object) {
  return TCStringList::atInsert(getCount(), item, tag, object);
}
int TCStringList::atInsert(int i, TCString* item, int tag, void* object) {
  if (i < 0) i = 0;
  if (i > getCount()) i = getCount();
  // Grows by delta_ when full. The reserve must come before the insert, otherwise the vector would
  // pick its own growth.
  if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + static_cast<size_t>(delta_));
  items_.insert(items_.begin() + i, Entry{item, tag, object});
  return i;
}
int TCStringList::atInsert(int i, const char* text, int tag) { return atInsert(i, createString(text), tag, nullptr); }
// Compares pointers, not text: an equal string at another address is not found.
int TCStringList::indexOf(const TCString* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].str == item) return static_cast<int>(i);
  return -1;
}
// Null entries are passed over, so they do not match even an empty text.
int TCStringList::find(const char* text, bool ignoreCase) const {
  if (!text) text = "";
  for (size_t i = 0; i < items_.size(); ++i) {
    const TCString* s = items_[i].str;
    if (!s) continue;
    if (ignoreCase ? s->compareIC(text) == 0 : s->compare(text) == 0) return static_cast<int>(i);
  }
  return -1;
}
int TCStringList::findTag(int tag) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].tag == tag) return static_cast<int>(i);
  return -1;
}
int TCStringList::findObject(const void* o) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].object == o) return static_cast<int>(i);
  return -1;
}

// The string is not freed; the caller must take it over. Later entries move down one index, so a
// loop that removes while counting upwards must not advance after a removal.
TCString* TCStringList::atRemove(int i) {
  if (i < 0 || i >= getCount()) return nullptr;
  TCString* s = items_[static_cast<size_t>(i)].str;
  items_.erase(items_.begin() + i);
  return s;
}
bool TCStringList::remove(TCString* item) {
  int i = indexOf(item);
  if (i < 0) return false;
  atRemove(i);
  return true;
}
// Drops the entries without freeing the strings, so they must be owned elsewhere.
void TCStringList::removeAll() { items_.clear(); }
void TCStringList::atFree(int i) {
  TCString* s = atRemove(i);
  if (s) freeItem(s);
}
bool TCStringList::free(TCString* item) {
  int i = indexOf(item);
  if (i < 0) return false;
  atFree(i);
  return true;
}
void TCStringList::freeAll() {
  std::vector<Entry> old;
  // The list is already empty while the strings are being freed, so a free routine that looks at
  // it meets no dangling pointers.
  old.swap(items_);
  for (auto& e : old)
    if (e.str) freeItem(e.str);
}
void TCStringList::freeItem(TCString* item) {
  if (freeFunc_) freeFunc_(item);
  else delete item;
}

// Each character of separators splits on its own; they are not matched as one string. With ",",
// the text "a,,b," gives "a", "", "b", or "a", "b" with skipEmpty. Unless append is set the old
// strings are freed first, so text must not point into them. The result is the total count,
// including entries that were there before.
int TCStringList::assignText(const char* text, const char* separators, bool skipEmpty, bool append) {
  if (!append) freeAll();
  if (!text) return getCount();
  if (!separators || !*separators) {
    if (*text || !skipEmpty) add(text);
    return getCount();
  }
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == 0 || strchr(separators, *p)) {
      // Empty items between separators are kept (unless skipEmpty); a text
      // that ends with a separator (or an empty text) gives no empty last item.
      if ((p > start || !skipEmpty) && !(*p == 0 && p == start))
        insert(createString(std::string(start, p).c_str()));
      if (*p == 0) break;
      start = p + 1;
    }
  }
  return getCount();
}
int TCStringList::assignText(const char* text, char separator, bool skipEmpty, bool append) {
  // A zero separator makes an empty set, so the whole text becomes one item.
  char seps[2] = {separator, 0};
  return assignText(text, seps, skipEmpty, append);
}
int TCStringList::assignLines(const char* text, bool append) {
  if (!append) freeAll();
  if (!text) return getCount();
  const char* start = text;
  const char* p = text;
  while (*p) {
    if (*p == '\r' || *p == '\n') {
      add(std::string(start, p).c_str());
      // CR LF counts as one break, while a lone CR or LF also ends a line. "a\r\nb\n\nc" gives
      // "a", "b", "", "c".
      if (*p == '\r' && p[1] == '\n') ++p;
      start = p + 1;
    }
    ++p;
  }
  // Adds a last line that has no line break; a text ending in a break gets no extra empty line.
  if (p > start) add(start);
  return getCount();
}
TCString TCStringList::oneLine(char separator) const {
  char seps[2] = {separator, 0};
  return oneLine(seps);
}
TCString TCStringList::oneLine(const char* separator) const {
  TCString out;
  for (size_t i = 0; i < items_.size(); ++i) {
    // A null entry still gets its separator, so positions are kept. Nothing is escaped: a text
    // containing the separator will split differently when read back.
    if (i && separator) out += separator;
    if (items_[i].str) out += *items_[i].str;
  }
  return out;
}

TCString TCStringList::name(int i) const {
  TCString* s = at(i);
  return s ? s->name() : TCString();
}
TCString TCStringList::value(int i) const {
  TCString* s = at(i);
  return s ? s->value() : TCString();
}
int TCStringList::indexOfName(const char* nm, bool ignoreCase) const {
  if (!nm) nm = "";
  for (int i = 0; i < getCount(); ++i) {
    TCString n = name(i);
    if (ignoreCase ? n.compareIC(nm) == 0 : n.compare(nm) == 0) return i;
  }
  return -1;
}
// def is returned when the name is absent; a name present with an empty value gives the empty
// text.
TCString TCStringList::valueOf(const char* nm, const char* def, bool ignoreCase) const {
  int i = indexOfName(nm, ignoreCase);
  return i < 0 ? TCString(def) : value(i);
}
bool TCStringList::valueOf(const char* nm, TCString& v, bool ignoreCase) const {
  int i = indexOfName(nm, ignoreCase);
  if (i < 0) return false;
  v = value(i);
  return true;
}
// The name is matched ignoring case, and a replaced line takes the new spelling while keeping its
// index, tag and object.
void TCStringList::setValue(const char* nm, const char* v) {
  TCString line;
  line.printf("%s=%s", nm ? nm : "", v ? v : "");
  int i = indexOfName(nm, true);
  if (i < 0) add(line);
  else items_[static_cast<size_t>(i)].str->assign(line.c_str());
}

void TCStringList::sort(bool ignoreCase) {
  std::stable_sort(items_.begin(), items_.end(), [ignoreCase](const Entry& a, const Entry& b) {
    const char* x = a.str ? a.str->c_str() : "";
    const char* y = b.str ? b.str->c_str() : "";
    return ignoreCase ? strCompareIC(x, y) < 0 : strcmp(x, y) < 0;
  });
}

int TCStringList::saveToFile(const char* fileName) const {
  std::string data;
  for (const auto& e : items_) {
    if (e.str) data += e.str->str();
    data += '\n';
  }
  int r = atomicWriteFile(fileName, data.data(), data.size());
  return r < 0 ? r : getCount();
}
int TCStringList::loadFromFile(const char* fileName, bool append) {
  int64_t len = 0;
  int err = 0;
  uint8_t* b = readFileBuff(fileName, &len, &err);
  // A failed read returns before assignLines, so the existing entries survive.
  if (!b) return err ? err : -EIO;
  const char* t = reinterpret_cast<const char*>(b);
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first line. Only t
  // moves, as b is still needed for freeing.
  if (len >= 3 && memcmp(t, "\xEF\xBB\xBF", 3) == 0) t += 3;
  int before = append ? getCount() : 0;
  assignLines(t, append);
  freeFileBuff(b);
  return getCount() - before;
}

// ------------------------------------------------------------ TCSortedStringList
TCSortedStringList::TCSortedStringList(bool ignoreCase, int (*cmp)(const char*, const char*), int limit,
                                       int delta)
    : TCStringList(limit, delta), ignoreCase_(ignoreCase), cmp_(cmp) {}

int TCSortedStringList::cmpText(const char* a, const char* b) const {
  if (cmp_) return cmp_(a, b);
  return ignoreCase_ ? strCompareIC(a, b) : strcmp(a, b);
}
bool TCSortedStringList::search(const char* text, int& index) const {
  if (!text) text = "";
  int lo = 0, hi = getCount() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = cmpText(textAt(mid), text);
    if (c < 0) lo = mid + 1;
    else {
      // Keeps searching to the left after a match, so index ends at the first of several equal
      // entries. For "b" in "a", "b", "b", "c": mid 1 matches, mid 0 is smaller, and lo stops at
      // 1. Without a match, index is where the text belongs: "bb" gives 3.
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}
// The case argument is ignored, because a binary search must compare the same way the list is
// ordered.
int TCSortedStringList::find(const char* text, bool) const {
  int i;
  return search(text, i) ? i : -1;
}
// Equal entries are adjacent, so checking the one after from is enough. Start with the index from
// find and repeat until -1.
int TCSortedStringList::findNext(const char* text, int from) const {
  int i = from + 1;
  if (i >= 0 && i < getCount() && cmpText(textAt(i), text ? text : "") == 0) return i;
  return -1;
}
// Works in reverse: looks for a list entry that occurs inside text, and returns the first such in
// list order. Sorting does not help here, so entries are tried in turn and empty ones skipped.
int TCSortedStringList::findContainedSubString(const char* text) const {
  if (!text) return -1;
  TCString t(text);
  for (int i = 0; i < getCount(); ++i) {
    const char* s = textAt(i);
    if (*s && (ignoreCase_ ? t.posIC(s) : t.pos(s)) >= 0) return i;
  }
  return -1;
}
int TCSortedStringList::insert(TCString* item, int tag, void* object) {
  const char* text = item ? item->c_str() : "";
  int i;
  bool found = search(text, i);
  if (found && !duplicates_) return -1;  // the caller keeps the item
  if (found)
    while (i < getCount() && cmpText(textAt(i), text) == 0) ++i;
  return TCStringList::atInsert(i, item, tag, object);
}
// Restores the order search relies on, for instance after texts were changed in place through
// at().
void TCSortedStringList::sort() {
  std::stable_sort(items_.begin(), items_.end(), [this](const Entry& a, const Entry& b) {
    return cmpText(a.str ? a.str->c_str() : "", b.str ? b.str->c_str() : "") < 0;
  });
}
