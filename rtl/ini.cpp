/*
 * Parses INI text into sections of lines, answers lookups by section and key, and writes the text
 * back. Each line keeps its raw text beside the decoded key and value: lookups use the decoded
 * pair, saving uses the raw text, so an edit has to change both. Names may repeat; reads and
 * writes settle on the first match in file order, while deletions take out every match. The plain
 * functions at the end build a temporary object per call, so each one reads the file anew, and the
 * writing ones load, change and save the whole file.
 */
#include "rtl/ini.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "rtl/files.h"
#include "rtl/textutil.h"

namespace {

// A carriage return is dropped only at the end, blanks and tabs at both ends. Text made up of
// blanks gives "".
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// A null name compares as "", so a null section passed to the lookups means the headerless part
// and "[]".
bool sameName(const std::string& a, const char* b) { return strCompareIC(a.c_str(), b ? b : "") == 0; }

// Settings files may hold passwords: their text is wiped before it is dropped.
void wipeString(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size());
}

}  // namespace

TCMemIniFile::~TCMemIniFile() { clear(); }

// The file name is kept, so a later save() without a name still goes to the same file.
void TCMemIniFile::clear() {
  for (auto& s : sections_)
    for (auto& l : s.lines) {
      wipeString(l.raw);
      wipeString(l.value);
    }
  sections_.clear();
  modified_ = false;
  hasBom_ = false;
}

bool TCMemIniFile::loadFromText(const char* text) {
  clear();
  if (!text) return true;
  // Every byte-order mark at the start goes (a file can carry two after an
  // editor added one to a file that had one): the writer puts back one, so
  // that the first key reads the same after a save.
  while (strncmp(text, kUtf8Bom, 3) == 0) {
    text += 3;
    hasBom_ = true;
  }
  // Any non-null text gets this section first, even when it stays empty. It gives sections_.back()
  // below a valid target before a header has been seen.
  sections_.push_back(Section{"", false, {}});  // keys before the first header
  const char* p = text;
  while (*p) {
    const char* e = p;
    while (*e && *e != '\n') ++e;
    std::string raw(p, e);
    // Without a final newline, p stops on the terminating zero. A final newline adds no empty last
    // line.
    p = *e ? e + 1 : e;
    // Every carriage return before the line end goes with it: one kept in
    // the line would be written back before a line end and read as part of it.
    while (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string t = trimmed(raw);
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      // A '[' line without ']' is kept as an ordinary line, so "[a=1" becomes an entry with the
      // key "[a".
      if (close != std::string::npos) {
        sections_.push_back(Section{trimmed(t.substr(1, close - 1)), true, {}});
        continue;
      }
    }
    Line l;
    l.raw = raw;
    if (!t.empty() && t[0] != ';' && t[0] != '#') {
      size_t eq = t.find('=');
      if (eq != std::string::npos) {
        l.key = trimmed(t.substr(0, eq));
        std::string v = trimmed(t.substr(eq + 1));
        // Trimming came first, so blanks inside the quotes survive: k = " a " gives " a " with its
        // blanks. The size test keeps a lone quote from counting as both ends. Only one pair goes,
        // and raw still holds the quotes for saving.
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        l.value = v;
        // A line such as "=x" has no key; it stays in the file but no lookup finds it.
        l.isEntry = !l.key.empty();
      }
    }
    sections_.back().lines.push_back(std::move(l));
  }
  return true;
}

int TCMemIniFile::load(const char* fileName) {
  // Set before the read, so that after a failed load, such as for a missing file, save() still
  // knows where to create it.
  file_ = fileName;
  clear();
  int64_t len = 0;
  int err = 0;
  uint8_t* b = readFileBuff(fileName, &len, &err);
  if (!b) return err ? err : -EIO;
  // The zero byte that readFileBuff puts after the data ends the text for the parser.
  loadFromText(reinterpret_cast<const char*>(b));
  OPENSSL_cleanse(b, static_cast<size_t>(len));
  freeFileBuff(b);
  return 0;
}

// Built from the raw lines, so comments, spacing and quoting come back as read. Headers are
// rebuilt from the section name, and every line ends in a single newline, also where the file had
// carriage returns.
TCString TCMemIniFile::toText() const {
  std::string out = hasBom_ ? kUtf8Bom : "";
  for (const auto& s : sections_) {
    if (s.hasHeader) out += "[" + s.name + "]\n";
    for (const auto& l : s.lines) out += l.raw + "\n";
  }
  return TCString(std::move(out));
}

int TCMemIniFile::save(const char* fileName) {
  if (fileName) file_ = fileName;
  if (file_.isEmpty()) return -EINVAL;
  TCString t = toText();
  // INI files hold settings: private to the user.
  int r = atomicWriteFile(file_.c_str(), t.c_str(), static_cast<size_t>(t.length()), kFileModePrivate);
  // After a failed write the flag stays set, so the changes still count as unsaved.
  if (r == 0) modified_ = false;
  return r;
}

// A headerless section without lines counts as missing. Writing a key to "" in a file that starts
// with "[A]" therefore appends a "[]" section.
TCMemIniFile::Section* TCMemIniFile::findSection(const char* name) {
  for (auto& s : sections_)
    if (sameName(s.name, name) && (s.hasHeader || !s.lines.empty())) return &s;
  return nullptr;
}
const TCMemIniFile::Section* TCMemIniFile::findSection(const char* name) const {
  return const_cast<TCMemIniFile*>(this)->findSection(name);
}
// Among duplicate keys the first wins. A null key finds nothing, which makes the readers return
// their default.
const TCMemIniFile::Line* TCMemIniFile::findKey(const Section* s, const char* key) const {
  if (!s || !key) return nullptr;
  for (const auto& l : s->lines)
    if (l.isEntry && sameName(l.key, key)) return &l;
  return nullptr;
}

TCString TCMemIniFile::readString(const char* section, const char* key, const char* def) const {
  // All sections of that name count (the headerless "" and "[]" both).
  for (const auto& s : sections_) {
    if (!sameName(s.name, section)) continue;
    // A key missing from the first section of that name is still looked for in later ones, so two
    // "[A]" blocks read as one.
    if (const Line* l = findKey(&s, key)) return TCString(l->value);
  }
  return TCString(def);
}
int TCMemIniFile::readInt(const char* section, const char* key, int def) const {
  TCString v = readString(section, key, "");
  int r;
  if (v.startsWith("0x", true)) {
    // The prefix is cut off before parsing: "0x1F" is read as "1F" in base 16, which is 31.
    TCString h = v.subString(2);
    return h.asInt(r, def, 16) ? r : def;
  }
  return v.asInt(r, def, 10) ? r : def;
}
long long TCMemIniFile::readInt64(const char* section, const char* key, long long def) const {
  TCString v = readString(section, key, "");
  long long r;
  // asInt64 takes the base before the default, the reverse of asInt above.
  if (v.startsWith("0x", true)) return v.subString(2).asInt64(r, 16, def) ? r : def;
  return v.asInt64(r, 10, def) ? r : def;
}
bool TCMemIniFile::readBool(const char* section, const char* key, bool def) const {
  TCString v = readString(section, key, "");
  if (v.compareIC("true") == 0 || v.compareIC("yes") == 0 || v.compareIC("on") == 0) return true;
  if (v.compareIC("false") == 0 || v.compareIC("no") == 0 || v.compareIC("off") == 0) return false;
  // Other texts, including the "1" and "0" that writeBool stores, are left to asBool.
  return v.asBool(def);
}
bool TCMemIniFile::valueExists(const char* section, const char* key) const {
  for (const auto& s : sections_)
    if (sameName(s.name, section) && findKey(&s, key)) return true;
  return false;
}
bool TCMemIniFile::sectionExists(const char* section) const { return findSection(section) != nullptr; }

void TCMemIniFile::writeString(const char* section, const char* key, const char* value) {
  if (!key || !*key) return;
  if (!value) value = "";
  std::string v(value);
  // A value with blanks at its ends or quotes at both ends keeps them through quoting.
  bool quote = !v.empty() && (v.front() == ' ' || v.back() == ' ' || v.front() == '\t' || v.back() == '\t' ||
                              (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]));
  // The added pair is the one loading strips again: the value 'x' is stored as "'x'" and reads
  // back with its own quotes.
  std::string raw = std::string(key) + "=" + (quote ? "\"" + v + "\"" : v);
  for (auto& s : sections_) {
    if (!sameName(s.name, section)) continue;
    for (auto& l : s.lines)
      if (l.isEntry && sameName(l.key, key)) {
        // The search order is that of readString, so the entry replaced is the one a read returns.
        // Raw and value change together, or the file and the lookups would disagree.
        l.raw = raw;
        l.value = v;
        modified_ = true;
        return;
      }
  }
  Section* s = addSectionEntry(section);
  // Steps back over blank lines at the section's end, so the new key joins the others and the gap
  // before the next header stays. With the lines "a=1", "", "" the position goes from 3 to 1.
  size_t pos = s->lines.size();
  while (pos > 0 && trimmed(s->lines[pos - 1].raw).empty()) --pos;
  Line l;
  l.raw = raw;
  l.key = key;
  l.value = v;
  l.isEntry = true;
  s->lines.insert(s->lines.begin() + static_cast<long>(pos), l);
  modified_ = true;
}
// The pointer returned is into sections_ and holds only until a section is added or removed.
TCMemIniFile::Section* TCMemIniFile::addSectionEntry(const char* section) {
  Section* s = findSection(section);
  if (s) return s;
  if (!section) section = "";
  // Keep a blank line between sections.
  if (!sections_.empty() && !sections_.back().lines.empty() && !trimmed(sections_.back().lines.back().raw).empty())
    sections_.back().lines.push_back(Line{"", "", "", false});
  sections_.push_back(Section{section, true, {}});
  modified_ = true;
  return &sections_.back();
}
void TCMemIniFile::addSection(const char* section) { addSectionEntry(section); }
void TCMemIniFile::writeInt(const char* section, const char* key, long long value) {
  writeString(section, key, TCString(value, 10).c_str());
}
void TCMemIniFile::writeBool(const char* section, const char* key, bool value) {
  writeString(section, key, value ? "1" : "0");
}
// Removes every duplicate in all sections of that name; a remaining one would show up in the next
// read. The index stands still after an erase because the next line has moved into its place.
bool TCMemIniFile::deleteKey(const char* section, const char* key) {
  bool any = false;
  for (auto& s : sections_) {
    if (!sameName(s.name, section)) continue;
    for (size_t i = 0; i < s.lines.size();)
      if (s.lines[i].isEntry && sameName(s.lines[i].key, key)) {
        s.lines.erase(s.lines.begin() + static_cast<long>(i));
        any = true;
      } else {
        ++i;
      }
  }
  if (any) modified_ = true;
  return any;
}
bool TCMemIniFile::eraseSection(const char* section) {
  bool any = false;
  for (size_t i = 0; i < sections_.size();)
    if (sameName(sections_[i].name, section)) {
      if (!sections_[i].hasHeader) {
        sections_[i].lines.clear();  // the headerless part stays as an empty place
        ++i;
      } else {
        sections_.erase(sections_.begin() + static_cast<long>(i));
      }
      any = true;
    } else {
      ++i;
    }
  if (any) modified_ = true;
  return any;
}
int TCMemIniFile::readSections(TCStringList& out) const {
  int n = 0;
  for (const auto& s : sections_) {
    // Keys before the first header are listed under "", but only when there is a real entry;
    // comments alone do not count.
    if (!s.hasHeader) {
      bool hasEntry = false;
      for (const auto& l : s.lines) hasEntry |= l.isEntry;
      if (!hasEntry) continue;
    }
    bool seen = false;
    // Compares with everything already in out, so names the caller put there are neither repeated
    // nor counted.
    for (int i = 0; i < out.getCount() && !seen; ++i) seen = strCompareIC(out.textAt(i), s.name.c_str()) == 0;
    if (!seen) {
      out.add(s.name.c_str());
      ++n;
    }
  }
  return n;
}
int TCMemIniFile::readSection(const char* section, TCStringList& keys) const {
  int n = 0;
  for (const auto& s : sections_)
    if (sameName(s.name, section))
      for (const auto& l : s.lines)
        if (l.isEntry) {
          keys.add(l.key.c_str());
          ++n;
        }
  return n;
}
int TCMemIniFile::readSectionValues(const char* section, TCStringList& lines) const {
  int n = 0;
  for (const auto& s : sections_)
    if (sameName(s.name, section))
      for (const auto& l : s.lines)
        if (l.isEntry) {
          // Uses the decoded value, so a line k="a" is listed as k=a.
          lines.add((l.key + "=" + l.value).c_str());
          ++n;
        }
  return n;
}

// ------------------------------------------------------------------ functions
static int copyOut(const std::string& v, char* out, int size) {
  if (!out || size <= 0) return 0;
  int n = static_cast<int>(v.size());
  // Cuts to leave room for the zero: "abcdef" with size 4 gives "abc" and returns 3.
  if (n > size - 1) n = size - 1;
  memcpy(out, v.data(), static_cast<size_t>(n));
  out[n] = 0;
  return n;
}

int getPrivateProfileString(const char* section, const char* key, const char* def, char* out, int size,
                            const char* fileName) {
  TCMemIniFile ini(fileName);
  if (!section || !key) {
    TCStringList names;
    if (!section) ini.readSections(names);
    else ini.readSection(section, names);
    if (!out || size < 2) return 0;
    int pos = 0;
    for (int i = 0; i < names.getCount(); ++i) {
      const char* n = names.textAt(i);
      int len = static_cast<int>(strlen(n));
      if (len == 0) continue;  // an empty name cannot be listed in this form
      // The 2 covers the name's own zero and the one ending the list. With size 6, "ab" and "c"
      // just fit: 3 + 1 + 2 = 6, and 5 is returned. A name that does not fit ends the list instead
      // of being cut.
      if (pos + len + 2 > size) break;
      memcpy(out + pos, n, static_cast<size_t>(len) + 1);
      pos += len + 1;
    }
    out[pos] = 0;
    // An empty list also ends in two zeros, for callers that scan for the pair.
    if (pos == 0 && size >= 2) out[1] = 0;
    return pos;
  }
  return copyOut(ini.readString(section, key, def ? def : "").str(), out, size);
}

TCString getPrivateProfileString(const char* section, const char* key, const char* def, const char* fileName) {
  TCMemIniFile ini(fileName);
  // Unlike the buffer form, this one lists no names: a null key gives the default and a null
  // section reads as "".
  return ini.readString(section, key, def ? def : "");
}

int getPrivateProfileInt(const char* section, const char* key, int def, const char* fileName) {
  TCMemIniFile ini(fileName);
  return ini.readInt(section, key, def);
}

bool writePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
  if (!fileName) return false;
  TCMemIniFile ini;
  int r = ini.load(fileName);
  // A missing file is fine and gets created. Any other read error stops here, since saving would
  // replace the existing content with this one change.
  if (r < 0 && r != -ENOENT) return false;
  if (!key) ini.eraseSection(section);
  else if (!value) ini.deleteKey(section, key);
  else ini.writeString(section, key, value);
  return ini.save(fileName) == 0;
}

// The structure form: two upper-case hexadecimal digits per byte, then the
// checksum byte (the byte sum modulo 256) in the same form.
static std::string structText(const void* data, int size) {
  // The bytes 01 FF sum to 0x100, whose low byte is 00, so the text is "01FF00".
  const auto* b = static_cast<const unsigned char*>(data);
  unsigned sum = 0;
  for (int i = 0; i < size; ++i) sum += b[i];
  unsigned char check = static_cast<unsigned char>(sum & 0xFF);
  return bin2hex(data, static_cast<size_t>(size)) + bin2hex(&check, 1);
}

bool getPrivateProfileStruct(const char* section, const char* key, void* out, int size, const char* fileName) {
  if (!section || !key || !out || size <= 0 || !fileName) return false;
  TCString text = TCMemIniFile(fileName).readString(section, key, "");
  // Two digits per byte plus two for the checksum: a block of 2 bytes needs exactly 6 characters.
  if (text.length() != 2 * size + 2) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(size) + 1);
  if (hex2bin(text.c_str(), bytes.data(), size + 1) != size + 1) return false;
  unsigned sum = 0;
  for (int i = 0; i < size; ++i) sum += bytes[static_cast<size_t>(i)];
  if ((sum & 0xFF) != bytes[static_cast<size_t>(size)]) return false;
  // Copied only after length, digits and sum have passed, so a failure leaves out as it was.
  memcpy(out, bytes.data(), static_cast<size_t>(size));
  return true;
}

bool writePrivateProfileStruct(const char* section, const char* key, const void* data, int size,
                               const char* fileName) {
  // A negative size deletes the key too, just as null data does.
  if (!data || size < 0) return writePrivateProfileString(section, key, nullptr, fileName);
  return writePrivateProfileString(section, key, structText(data, size).c_str(), fileName);
}
