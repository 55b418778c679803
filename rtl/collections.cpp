/*
 * Keeps item pointers, or fixed-size records packed in one byte buffer, in insertion order or
 * sorted by key. The sorted classes find a position by binary search in search() and then call the
 * base class's atInsert by its qualified name, because their own atInsert override leads back to
 * insert. Pointers are detached from the array before they are released, while records are plain
 * bytes with nothing to release. Record vectors can also be written to a file and read back
 * through the whole-file helpers of rtl/files.h.
 */
#include "rtl/collections.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtl/files.h"

void defNoFreeItemFunc(void*) {}
void defFreeItemFunc(void* item) { std::free(item); }

// ---------------------------------------------------------------- TCNSCollection
TCNSCollection::TCNSCollection(int limit, int delta) : delta_(delta > 0 ? delta : 16) {
  if (limit > 0) items_.reserve(static_cast<size_t>(limit));
}
TCNSCollection::~TCNSCollection() {
  // Only the base's release routine is reachable here (see the header).
  for (void* p : items_)
    if (p && freeFunc_) freeFunc_(p);
  items_.clear();
}
void TCNSCollection::setLimit(int limit) {
  // Capacity is only ever raised here: a limit at or below the current count is ignored and no
  // item is dropped.
  if (limit > static_cast<int>(items_.size())) items_.reserve(static_cast<size_t>(limit));
}
// Geometric growth: at least the delta, at least doubling, so that n inserts
// cost O(n) copies in all and not O(n^2 / delta).
void TCNSCollection::grow() {
  // With delta 16, a full capacity of 16 asks for 32 and a full 32 asks for 64; from capacity 0
  // the request is the delta itself.
  if (items_.size() == items_.capacity())
    items_.reserve(items_.capacity() + std::max(items_.capacity(), static_cast<size_t>(delta_)));
}
void* TCNSCollection::at(int i) const {
  return (i >= 0 && i < getCount()) ? items_[static_cast<size_t>(i)] : nullptr;
}
int TCNSCollection::indexOf(const void* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return static_cast<int>(i);
  return -1;
}
int TCNSCollection::insert(void* item) {
  grow();
  items_.push_back(item);
  return getCount() - 1;
}
int TCNSCollection::atInsert(int i, void* item) {
  // Positions outside the range are clamped, not refused: with 3 items, -5 inserts at 0 and 9
  // appends at 3.
  if (i < 0) i = 0;
  if (i > getCount()) i = getCount();
  grow();
  items_.insert(items_.begin() + i, item);
  return i;
}
void TCNSCollection::atPut(int i, void* item) {
  if (i < 0 || i >= getCount()) return;
  void* old = items_[static_cast<size_t>(i)];
  // The new pointer is stored before the old one is released, so a release routine that looks at
  // the collection no longer finds the old item. Putting the same pointer back releases nothing,
  // since the slot still uses it.
  items_[static_cast<size_t>(i)] = item;
  if (old && old != item) freeItem(old);
}
void* TCNSCollection::add() {
  void* p = newItem();
  // When newItem gives null nothing is inserted, so the default newItem makes add() a no-op that
  // returns null.
  if (p) insert(p);
  return p;
}
void* TCNSCollection::atRemoveItem(int i) {
  if (i < 0 || i >= getCount()) return nullptr;
  void* p = items_[static_cast<size_t>(i)];
  items_.erase(items_.begin() + i);
  return p;
}
bool TCNSCollection::remove(void* item) {
  int i = indexOf(item);
  if (i < 0) return false;
  atRemove(i);
  return true;
}
void TCNSCollection::removeAll() { items_.clear(); }
void TCNSCollection::atFree(int i) {
  // Detaching comes first, so the item is already out of the array when freeItem runs. An index
  // outside the range gives null and frees nothing.
  void* p = atRemove(i);
  if (p) freeItem(p);
}
bool TCNSCollection::free(void* item) {
  int i = indexOf(item);
  if (i < 0) return false;
  atFree(i);
  return true;
}
void TCNSCollection::freeAll() {
  // Detach first, so that a release routine that looks at the collection sees it consistent.
  std::vector<void*> old;
  old.swap(items_);
  // The loop walks the local array, so an item that a release routine inserts meanwhile lands in
  // items_ and survives this call.
  for (void* p : old)
    if (p) freeItem(p);
}
void TCNSCollection::freeItem(void* item) {
  // A null release routine means that nothing is released.
  if (freeFunc_) freeFunc_(item);
}

// ---------------------------------------------------------- TCNSSortedCollection
TCNSSortedCollection::TCNSSortedCollection(int limit, int delta,
                                           int (*cmp)(const void*, const void*), bool duplicates)
    : TCNSCollection(limit, delta), cmp_(cmp), duplicates_(duplicates) {}

int TCNSSortedCollection::compare(const void* key1, const void* key2) const {
  // Without a compare function the keys are ordered by their addresses, not by what they point to.
  if (cmp_) return cmp_(key1, key2);
  return key1 < key2 ? -1 : (key1 > key2 ? 1 : 0);
}
// Finds the first position whose key is not less than the given one. With keys 10 20 20 30,
// searching 20 probes 1 (equal, go left), then 0 (less), and ends with index 1, found. Searching
// 25 ends with index 3, not found, which is where 25 would be inserted. An empty collection gives
// index 0. The items must already be in compare order, so resort() is needed after a key or the
// order changes.
bool TCNSSortedCollection::search(const void* key, int& index) const {
  int lo = 0, hi = getCount() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compare(keyOf(items_[static_cast<size_t>(mid)]), key);
    if (c < 0) lo = mid + 1;
    else {
      hi = mid - 1;
      if (c == 0) found = true;  // keep going left: the first equal item
    }
  }
  index = lo;
  return found;
}
void* TCNSSortedCollection::find(const void* key) const {
  int i;
  return search(key, i) ? at(i) : nullptr;
}
int TCNSSortedCollection::indexOfKey(const void* key) const {
  int i;
  return search(key, i) ? i : -1;
}
int TCNSSortedCollection::insert(void* item) {
  int i;
  bool found = search(keyOf(item), i);
  // On -1 the collection has not taken the item, so it still belongs to the caller.
  if (found && !duplicates_) return -1;
  if (found) {  // after the equal items: keeps insertion order among equals
    while (i < getCount() && compare(keyOf(items_[static_cast<size_t>(i)]), keyOf(item)) == 0) ++i;
  }
  // The qualified call matters: the virtual atInsert of this class calls insert, which would
  // recurse without end.
  return TCNSCollection::atInsert(i, item);
}
void TCNSSortedCollection::resort() {
  std::vector<void*> old;
  old.swap(items_);
  bool d = duplicates_;
  // Duplicates are allowed for the duration, because an item refused by insert would be in neither
  // array and so be lost. Equal items keep their relative order, as insert places each one after
  // its equals.
  duplicates_ = true;
  for (void* p : old) insert(p);
  duplicates_ = d;
}

// ---------------------------------------------------------------- TCVector
TCVector::TCVector(int itemSize, int limit, int delta)
    : size_(itemSize > 0 ? itemSize : 1), delta_(delta > 0 ? delta : 16) {
  if (limit > 0) buf_.reserve(static_cast<size_t>(limit) * size_);
}
TCVector::~TCVector() = default;
void* TCVector::at(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  // The address points into buf_, so it holds only until an insertion, removal or load changes the
  // buffer.
  return const_cast<uint8_t*>(buf_.data()) + static_cast<size_t>(i) * size_;
}
// Names TCVector::atInsert explicitly, so that a derived class whose atInsert calls insert does
// not send the call round in a circle.
int TCVector::insert(const void* record) { return TCVector::atInsert(count_, record); }
int TCVector::atInsert(int i, const void* record) {
  if (i < 0) i = 0;
  if (i > count_) i = count_;
  if (buf_.size() + size_ > buf_.capacity())  // geometric, as TCNSCollection::grow
    buf_.reserve(buf_.capacity() + std::max(buf_.capacity(), static_cast<size_t>(delta_) * size_));
  // Starts as zeros, so a null record inserts an all-zero one.
  std::vector<uint8_t> rec(static_cast<size_t>(size_), 0);
  if (record) memcpy(rec.data(), record, static_cast<size_t>(size_));
  buf_.insert(buf_.begin() + static_cast<size_t>(i) * size_, rec.begin(), rec.end());
  ++count_;
  return i;
}
void TCVector::put(int i, const void* record) {
  void* p = at(i);
  if (p && record) memcpy(p, record, static_cast<size_t>(size_));
}
bool TCVector::atRemove(int i) {
  if (i < 0 || i >= count_) return false;
  auto b = buf_.begin() + static_cast<size_t>(i) * size_;
  buf_.erase(b, b + size_);
  --count_;
  return true;
}
void TCVector::removeAll() {
  buf_.clear();
  count_ = 0;
}
int TCVector::indexOf(const void* record) const {
  for (int i = 0; i < count_; ++i)
    if (memcmp(buf_.data() + static_cast<size_t>(i) * size_, record, static_cast<size_t>(size_)) == 0) return i;
  return -1;
}
void TCVector::setLimit(int limit) {
  if (limit > count_) buf_.reserve(static_cast<size_t>(limit) * size_);
}
int TCVector::fileSave(const char* fileName) const {
  // The header is written byte by byte, low byte first, so it does not depend on the machine's
  // byte order; the records are copied as they lie in memory. Two records of 12 bytes give 02 00
  // 00 00, 0c 00 00 00 and 24 data bytes, 32 in all.
  std::vector<uint8_t> out(8 + buf_.size());
  uint32_t c = static_cast<uint32_t>(count_), s = static_cast<uint32_t>(size_);
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<uint8_t>(c >> (8 * k));
    out[4 + k] = static_cast<uint8_t>(s >> (8 * k));
  }
  if (!buf_.empty()) memcpy(out.data() + 8, buf_.data(), buf_.size());
  return writeBuff(fileName, out.data(), static_cast<int64_t>(out.size()));
}
int TCVector::fileLoad(const char* fileName) {
  int64_t len = 0;
  int err = 0;
  uint8_t* b = readFileBuff(fileName, &len, &err);
  if (!b) return err ? err : -5;
  int r = 0;
  if (len < 8) {
    r = -22;
  } else {
    uint32_t c = 0, s = 0;
    for (int k = 0; k < 4; ++k) {
      c |= uint32_t(b[k]) << (8 * k);
      s |= uint32_t(b[4 + k]) << (8 * k);
    }
    // The item size must match this vector's, and count times size must be exactly what follows
    // the header: 2 records of 12 need a file of 32 bytes. The product is taken in 64 bits so that
    // it cannot wrap to a matching value. On a mismatch the current records stay as they were.
    if (s != static_cast<uint32_t>(size_) || uint64_t(c) * s != uint64_t(len - 8)) {
      r = -22;
    } else {
      buf_.assign(b + 8, b + len);
      count_ = static_cast<int>(c);
    }
  }
  freeFileBuff(b);
  return r;
}

// ---------------------------------------------------------------- TCSortedVector
TCSortedVector::TCSortedVector(int itemSize, int limit, int delta,
                               int (*cmp)(const void*, const void*), bool duplicates)
    : TCVector(itemSize, limit, delta), cmp_(cmp), duplicates_(duplicates) {}
int TCSortedVector::compare(const void* key1, const void* key2) const {
  if (cmp_) return cmp_(key1, key2);
  // Compares size_ bytes from each key as unsigned bytes, so little-endian integers do not sort by
  // value: 256 (00 01) comes before 1 (01 00). A keyOf that points inside the record needs its own
  // compare, or this reads past the record's end.
  return memcmp(key1, key2, static_cast<size_t>(size_));
}
bool TCSortedVector::search(const void* key, int& index) const {
  int lo = 0, hi = count_ - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compare(keyOf(at(mid)), key);
    if (c < 0) lo = mid + 1;
    else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  // As in the pointer collection, lo ends at the first equal record or at the insertion point.
  index = lo;
  return found;
}
void* TCSortedVector::find(const void* key) const {
  int i;
  return search(key, i) ? at(i) : nullptr;
}
int TCSortedVector::insert(const void* record) {
  int i;
  bool found = search(keyOf(record), i);
  if (found && !duplicates_) return -1;
  if (found)
    while (i < count_ && compare(keyOf(at(i)), keyOf(record)) == 0) ++i;
  return TCVector::atInsert(i, record);
}
void TCSortedVector::resort() {
  std::vector<uint8_t> old;
  // The records are reinserted from the swapped-out buffer, so their addresses stay valid while
  // buf_ grows. count_ must be zeroed along with it, since search and at() rely on it.
  old.swap(buf_);
  int n = count_;
  count_ = 0;
  bool d = duplicates_;
  duplicates_ = true;
  for (int i = 0; i < n; ++i) insert(old.data() + static_cast<size_t>(i) * size_);
  duplicates_ = d;
}
