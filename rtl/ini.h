// INI files with the Windows private-profile semantics callers rely on
// (GetPrivateProfileString and friends):
//  - section and key names are compared case-insensitively (ASCII+Cyrillic);
//  - a missing file, section or key gives the default;
//  - a line is "key=value" split at the first '=', so a value may hold '=';
//    blanks around key and value are dropped, and one pair of enclosing
//    quotes ('...' or "...") is removed from a value;
//  - lines starting with ';' or '#' are comments;
//  - the empty section name "" is the section "[]" and also holds the keys
//    that come before the first section header;
//  - with a null key, the key names of the section are listed; with a null
//    section, the section names.
// Files are UTF-8 (leading BOMs are skipped; a save writes one back).
// Writes keep the other lines, comments and order, and save atomically, as
// files for the user alone (settings).
#pragma once

#include "rtl/TCString.h"
#include "rtl/TCStringList.h"

class RTL_API TCMemIniFile {
 public:
  TCMemIniFile() = default;
  explicit TCMemIniFile(const char* fileName) { load(fileName); }
  virtual ~TCMemIniFile();
  // Reads the file (a missing file gives an empty one); 0 or a negative error
  // (-ENOENT for a missing file, the object then empty).
  int load(const char* fileName);
  int save(const char* fileName = nullptr);     // atomic; 0 or negative
  const TCString& fileName() const { return file_; }
  bool modified() const { return modified_; }
  void clear();
  bool loadFromText(const char* text);
  TCString toText() const;

  TCString readString(const char* section, const char* key, const char* def = "") const;
  int readInt(const char* section, const char* key, int def = 0) const;     // decimal or 0x hex
  long long readInt64(const char* section, const char* key, long long def = 0) const;
  bool readBool(const char* section, const char* key, bool def = false) const;
  bool valueExists(const char* section, const char* key) const;
  bool sectionExists(const char* section) const;
  void writeString(const char* section, const char* key, const char* value);
  void writeInt(const char* section, const char* key, long long value);
  void writeBool(const char* section, const char* key, bool value);
  bool deleteKey(const char* section, const char* key);
  bool eraseSection(const char* section);
  void addSection(const char* section);                      // an empty one when missing
  int readSections(TCStringList& out) const;                 // appended; count
  int readSection(const char* section, TCStringList& keys) const;  // key names
  int readSectionValues(const char* section, TCStringList& lines) const;  // "key=value"

 private:
  struct Line {
    std::string raw;   // the line as read (comments, blanks)
    std::string key;   // empty for non-entries
    std::string value;
    bool isEntry = false;
  };
  struct Section {
    std::string name;
    bool hasHeader = false;
    std::vector<Line> lines;
  };
  Section* findSection(const char* name);
  Section* addSectionEntry(const char* name);
  const Section* findSection(const char* name) const;
  const Line* findKey(const Section* s, const char* key) const;
  std::vector<Section> sections_;
  TCString file_;
  bool modified_ = false;
  bool hasBom_ = false;  // the text read began with a byte-order mark: written back with one
};

// Plain-function forms, as the Windows API (file names are paths).
// Copies the value (or default) into out (at most size-1 bytes and a zero);
// returns the number of bytes copied. With a null key the key names, with a
// null section the section names, each followed by a zero, the list ended by
// a second zero.
RTL_API int getPrivateProfileString(const char* section, const char* key, const char* def,
                                    char* out, int size, const char* fileName);
RTL_API TCString getPrivateProfileString(const char* section, const char* key, const char* def,
                                         const char* fileName);
RTL_API int getPrivateProfileInt(const char* section, const char* key, int def,
                                 const char* fileName);
// Writes (value null: deletes the key; key null: deletes the section). Atomic.
RTL_API bool writePrivateProfileString(const char* section, const char* key, const char* value,
                                       const char* fileName);
// Byte blocks in the structure form: two hexadecimal digits per byte followed
// by a checksum byte (the byte sum modulo 256). Reading fails (out untouched)
// for a missing value, a length other than size, bad digits or a wrong sum.
RTL_API bool getPrivateProfileStruct(const char* section, const char* key, void* out, int size,
                                     const char* fileName);
// Writes the structure form (data null: deletes the key). Atomic.
RTL_API bool writePrivateProfileStruct(const char* section, const char* key, const void* data, int size,
                                       const char* fileName);
