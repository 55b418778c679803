// Owning string lists. Every item is a TCString (or a class derived from it)
// with an integer tag and an object pointer (the object is not owned).
// Ownership as collections.h: free* destroy (by default `delete`, honouring
// virtual destructors), remove* detach.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "rtl/TCString.h"

class TCStringList;
using TFreeStringFunc = void (*)(TCString* item);
RTL_API void defNoFreeStringFunc(TCString* item);

class RTL_API TCStringList {
 public:
  explicit TCStringList(int limit = 16, int delta = 16);
  // The text split at the separator character (see assignText).
  TCStringList(const char* text, char separator);
  virtual ~TCStringList();
  TCStringList(const TCStringList& other);          // deep copy of texts, tags, objects
  TCStringList& operator=(const TCStringList& other);

  int getCount() const { return static_cast<int>(items_.size()); }
  int count() const { return getCount(); }
  bool isEmpty() const { return items_.empty(); }

  TCString* at(int i) const;                      // null outside
  TCString* operator[](int i) const { return at(i); }
  const char* textAt(int i) const;                // "" outside
  int tagAt(int i) const;                         // 0 outside
  void setTag(int i, int tag);
  void* objectAt(int i) const;
  void setObject(int i, void* object);

  // Appends; the index.
  int add(const char* text, int tag = 0, void* object = nullptr);
  int add(const TCString& text, int tag = 0, void* object = nullptr) { return add(text.c_str(), tag, object); }
  int addf(const char* fmt, ...) RTL_PRINTF(2, 3);
  virtual int insert(TCString* item, int tag = 0, void* object = nullptr);   // takes ownership
  virtual int atInsert(int i, TCString* item, int tag = 0, void* object = nullptr);
  int atInsert(int i, const char* text, int tag = 0);
  int indexOf(const TCString* item) const;
  // Index of the first item equal to text (ignoreCase: case-folded); -1.
  virtual int find(const char* text, bool ignoreCase = false) const;
  int findTag(int tag) const;
  int findObject(const void* object) const;

  TCString* atRemove(int i);                      // detach
  bool remove(TCString* item);                    // detach
  void removeAll();                               // detach all
  void atFree(int i);
  bool free(TCString* item);
  void freeAll();
  void clear() { freeAll(); }
  virtual void freeItem(TCString* item);
  void setFreeItemFunc(TFreeStringFunc f) { freeFunc_ = f; }

  // Splits text at any of the separator characters and appends the items
  // (empty items between adjacent separators are kept unless skipEmpty);
  // the list is emptied first unless append. Returns the count.
  int assignText(const char* text, const char* separators, bool skipEmpty = false,
                 bool append = false);
  int assignText(const char* text, char separator, bool skipEmpty = false, bool append = false);
  // Lines of a text ("\n", "\r\n" or "\r" ends), appended.
  int assignLines(const char* text, bool append = false);
  // Joins the items with the separator (0: nothing between).
  TCString oneLine(char separator = ',') const;
  TCString oneLine(const char* separator) const;
  TCString text() const { return oneLine("\n"); }

  // "name=value" items: the item's parts around its first '='.
  TCString name(int i) const;
  TCString value(int i) const;
  int indexOfName(const char* name, bool ignoreCase = true) const;
  // Value of the item named name, or def.
  TCString valueOf(const char* name, const char* def = "", bool ignoreCase = true) const;
  bool valueOf(const char* name, TCString& value, bool ignoreCase = true) const;
  void setValue(const char* name, const char* value);   // replaces or appends "name=value"

  void sort(bool ignoreCase = false);
  // Whole files: lines in UTF-8, '\n' line ends (CR before LF removed on reading).
  // saveToFile is atomic; it returns the number of lines written or a
  // negative error; loadFromFile returns the number of lines read or a negative error.
  int saveToFile(const char* fileName) const;
  int loadFromFile(const char* fileName, bool append = false);

  struct Entry {
    TCString* str;
    int tag;
    void* object;
  };
  const std::vector<Entry>& entries() const { return items_; }

 protected:
  // Makes the item for a new text (override to make a derived class).
  virtual TCString* createString(const char* text);
  std::vector<Entry> items_;
  int delta_;
  TFreeStringFunc freeFunc_ = nullptr;   // null: delete
};

// A string list kept sorted by text. The option `ignoreCase` (false: bytewise)
// or a compare function on texts sets the order. Duplicates are allowed unless
// setDuplicates(false), in which case add() of an existing text returns the
// existing index and does not add.
class RTL_API TCSortedStringList : public TCStringList {
 public:
  explicit TCSortedStringList(bool ignoreCase = false,
                              int (*cmp)(const char*, const char*) = nullptr,
                              int limit = 16, int delta = 16);
  int insert(TCString* item, int tag = 0, void* object = nullptr) override;
  int atInsert(int /*i*/, TCString* item, int tag = 0, void* object = nullptr) override {
    return insert(item, tag, object);
  }
  // Binary search (the ignoreCase flag of find is the list's own order here).
  int find(const char* text, bool ignoreCase = false) const override;
  bool search(const char* text, int& index) const;
  int findNext(const char* text, int from) const;           // next equal item after from
  int findContainedSubString(const char* text) const;       // first item contained in text
  virtual void sort();
  void setDuplicates(bool d) { duplicates_ = d; }
  bool ignoreCase() const { return ignoreCase_; }

 protected:
  int cmpText(const char* a, const char* b) const;
  bool ignoreCase_;
  int (*cmp_)(const char*, const char*);
  bool duplicates_ = true;
};

// A typed owning string list: items are T (derived from TCString). A copy
// clones every item as a T (T's copy constructor), so the copy's items keep
// their type and their own data; a list of a T that cannot be copied cannot
// be copied either.
template <typename T>
class TCTypedStringList : public TCStringList {
 public:
  explicit TCTypedStringList(int limit = 16, int delta = 16) : TCStringList(limit, delta) {}
  TCTypedStringList(const TCTypedStringList& other)
    requires std::is_copy_constructible_v<T>
      : TCStringList(16, other.delta_) {
    cloneItems(other);
  }
  TCTypedStringList& operator=(const TCTypedStringList& other)
    requires std::is_copy_constructible_v<T>
  {
    if (this != &other) {
      freeAll();
      cloneItems(other);
    }
    return *this;
  }
  T* at(int i) const { return static_cast<T*>(TCStringList::at(i)); }
  T* operator[](int i) const { return at(i); }
  T* atRemove(int i) { return static_cast<T*>(TCStringList::atRemove(i)); }
  T* byName(const char* text, bool ignoreCase = false) const {
    int i = find(text, ignoreCase);
    return i < 0 ? nullptr : at(i);
  }

 protected:
  TCString* createString(const char* text) override {
    if constexpr (std::is_constructible_v<T, const char*>) return new T(text);
    else return TCStringList::createString(text);
  }

 private:
  void cloneItems(const TCTypedStringList& other) {
    items_.reserve(other.items_.size());
    for (const auto& e : other.items_)
      items_.push_back({e.str ? new T(*static_cast<const T*>(e.str)) : createString(""), e.tag, e.object});
  }
};
