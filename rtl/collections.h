// Owning pointer collections and by-value vectors.
//
// Ownership: a collection owns its items. "free" operations (free, atFree,
// freeAll, the destructor) destroy items through the collection's item-release
// routine; "remove" operations (remove, atRemove, removeAll) only detach them
// and hand them back to the caller.
//
// Item release: TCNSCollection holds untyped pointers and by default releases
// them with std::free (items from malloc); TCCollection<T> releases with
// `delete` (virtual destructors honoured); setFreeItemFunc replaces the
// routine (defNoFreeItemFunc: a collection that does not own its items).
// A derived class that overrides freeItem must call freeAll() in its own
// destructor (the base destructor cannot reach the override).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "rtl/rtl_base.h"

using TFreeItemFunc = void (*)(void* item);
// Releases nothing: installs "does not own its items".
RTL_API void defNoFreeItemFunc(void* item);
// Releases with std::free.
RTL_API void defFreeItemFunc(void* item);

class RTL_API TCNSCollection {
 public:
  explicit TCNSCollection(int limit = 16, int delta = 16);
  virtual ~TCNSCollection();
  TCNSCollection(const TCNSCollection&) = delete;
  TCNSCollection& operator=(const TCNSCollection&) = delete;

  int getCount() const { return static_cast<int>(items_.size()); }
  int count() const { return getCount(); }
  bool isEmpty() const { return items_.empty(); }
  int getLimit() const { return static_cast<int>(items_.capacity()); }
  int getDelta() const { return delta_; }
  virtual void setLimit(int limit);
  void setDelta(int delta) { delta_ = delta > 0 ? delta : 1; }

  void* at(int i) const;                  // null outside 0..count-1
  virtual void* getItem(int i) const { return at(i); }
  void* first() const { return at(0); }
  void* last() const { return at(getCount() - 1); }
  virtual int indexOf(const void* item) const;    // -1 when absent
  // A new item for add() (default: none; override to make items).
  virtual void* newItem() { return nullptr; }
  // newItem() appended; the item, or null when newItem gives none.
  virtual void* add();
  virtual int insert(void* item);          // appends; the index
  virtual int atInsert(int i, void* item); // i clamped to 0..count; the index
  void atPut(int i, void* item);           // replaces (the old item is freed)

  // Detach only.
  void* atRemove(int i) { return atRemoveItem(i); }   // the item, or null
  virtual void* atRemoveItem(int i);
  bool remove(void* item);
  void removeAll();
  // Destroy.
  void atFree(int i);
  bool free(void* item);                   // false when the item is not held
  void freeAll();
  virtual void shutDown() { freeAll(); }
  virtual void freeItem(void* item);       // the item-release routine

  void setFreeItemFunc(TFreeItemFunc f) { freeFunc_ = f; }
  TFreeItemFunc getFreeItemFunc() const { return freeFunc_; }
  bool ownsItems() const { return freeFunc_ != &defNoFreeItemFunc; }

  void** items() { return items_.data(); }
  void* const* items() const { return items_.data(); }
  // Applies f to every item in order; stops at the first true, returning it.
  template <typename F>
  void* firstThat(F f) const {
    for (void* p : items_)
      if (f(p)) return p;
    return nullptr;
  }

 protected:
  void grow();
  std::vector<void*> items_;
  int delta_;
  TFreeItemFunc freeFunc_ = &defFreeItemFunc;
};

// Sorted collection: items kept in the order of compare(keyOf(a), keyOf(b)).
// Override keyOf and compare, or give a compare function on keys (default:
// the item itself is its key and pointers are compared).
class RTL_API TCNSSortedCollection : public TCNSCollection {
 public:
  explicit TCNSSortedCollection(int limit = 16, int delta = 16,
                                int (*cmp)(const void* key1, const void* key2) = nullptr,
                                bool duplicates = false);
  virtual const void* keyOf(const void* item) const { return item; }
  virtual int compare(const void* key1, const void* key2) const;
  // Binary search: true when found; index = its position or where it would go.
  virtual bool search(const void* key, int& index) const;
  void* find(const void* key) const;       // the item or null
  int indexOfKey(const void* key) const;   // -1 when absent
  // Inserts in order; without duplicates an item whose key exists is not
  // inserted and -1 is returned (the caller keeps it).
  int insert(void* item) override;
  int atInsert(int /*i*/, void* item) override { return insert(item); }
  bool duplicates() const { return duplicates_; }
  void setDuplicates(bool d) { duplicates_ = d; }
  void resort();

 protected:
  int (*cmp_)(const void*, const void*);
  bool duplicates_;
};

namespace rtl_detail {
template <typename T>
void deleteItem(void* p) { delete static_cast<T*>(p); }
}  // namespace rtl_detail

// Typed owning collection; items released with delete.
template <typename T>
class TCCollection : public TCNSCollection {
 public:
  explicit TCCollection(int limit = 16, int delta = 16) : TCNSCollection(limit, delta) {
    freeFunc_ = &rtl_detail::deleteItem<T>;
  }
  T* at(int i) const { return static_cast<T*>(TCNSCollection::at(i)); }
  T* operator[](int i) const { return at(i); }
  T* first() const { return at(0); }
  T* last() const { return at(getCount() - 1); }
  virtual int insert(T* item) { return TCNSCollection::insert(item); }
  int insert(void* item) override { return insert(static_cast<T*>(item)); }
  T* atRemove(int i) { return static_cast<T*>(TCNSCollection::atRemove(i)); }
  void* newItem() override {
    if constexpr (std::is_default_constructible_v<T>) return new T();
    else return nullptr;
  }
  T* addNew() { return static_cast<T*>(add()); }
  // Range-for over the items.
  T** begin() { return reinterpret_cast<T**>(items_.data()); }
  T** end() { return reinterpret_cast<T**>(items_.data() + items_.size()); }
  T* const* begin() const { return reinterpret_cast<T* const*>(items_.data()); }
  T* const* end() const { return reinterpret_cast<T* const*>(items_.data() + items_.size()); }
};

// Typed owning sorted collection; override keyOf/compare (on keys).
template <typename T>
class TCSortedCollection : public TCNSSortedCollection {
 public:
  explicit TCSortedCollection(int limit = 16, int delta = 16,
                              int (*cmp)(const void*, const void*) = nullptr,
                              bool duplicates = false)
      : TCNSSortedCollection(limit, delta, cmp, duplicates) {
    freeFunc_ = &rtl_detail::deleteItem<T>;
  }
  T* at(int i) const { return static_cast<T*>(TCNSCollection::at(i)); }
  T* find(const void* key) const { return static_cast<T*>(TCNSSortedCollection::find(key)); }
  T* atRemove(int i) { return static_cast<T*>(TCNSCollection::atRemove(i)); }
};

// Records of a fixed size held by value (copied in with memcpy).
class RTL_API TCVector {
 public:
  TCVector(int itemSize, int limit = 16, int delta = 16);
  virtual ~TCVector();
  TCVector(const TCVector&) = delete;
  TCVector& operator=(const TCVector&) = delete;

  int getCount() const { return count_; }
  int count() const { return count_; }
  int itemSize() const { return size_; }
  bool isEmpty() const { return count_ == 0; }
  void* at(int i) const;                      // null outside
  virtual int insert(const void* record);     // appends a copy; the index
  virtual int atInsert(int i, const void* record);
  virtual void put(int i, const void* record);        // overwrites record i
  bool atRemove(int i);                       // deletes record i
  void removeAll();
  void freeAll() { removeAll(); }
  virtual void shutDown() { removeAll(); }
  virtual int indexOf(const void* record) const;      // bytewise equal record; -1
  virtual void setLimit(int limit);
  void* data() { return buf_.data(); }
  const void* data() const { return buf_.data(); }
  // Stream form: 4-byte count, 4-byte item size, then the records. 0 or negative error.
  virtual int fileSave(const char* fileName) const;
  virtual int fileLoad(const char* fileName);

 protected:
  std::vector<uint8_t> buf_;
  int size_;
  int count_ = 0;
  int delta_;
};

// Sorted records: ordered by compare(keyOf(a), keyOf(b)); override them or
// give a compare function on records.
class RTL_API TCSortedVector : public TCVector {
 public:
  TCSortedVector(int itemSize, int limit = 16, int delta = 16,
                 int (*cmp)(const void*, const void*) = nullptr, bool duplicates = true);
  virtual const void* keyOf(const void* record) const { return record; }
  virtual int compare(const void* key1, const void* key2) const;
  virtual bool search(const void* key, int& index) const;
  void* find(const void* key) const;
  int insert(const void* record) override;   // in order; -1 for a duplicate when not allowed
  int atInsert(int /*i*/, const void* record) override { return insert(record); }
  void resort();

 protected:
  int (*cmp_)(const void*, const void*);
  bool duplicates_;
};
