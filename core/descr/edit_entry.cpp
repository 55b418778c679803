/*
 * Parses the name form of an editable field, keeps its value as text and converts that text to and
 * from numbers, dates and flag sets. A description passes through xvtParseName, which yields the
 * name, the type and the option flags. A set keeps its value as sub-entries instead: setValue
 * rebuilds them from text and getValue joins their names. Access by name first finds the entry
 * with findByName, then branches on its value type. The sub-entry list is made on demand and is
 * deleted by the entry only while ownsSubs_ is true.
 */
#include "core/descr/edit_entry.h"

#include <cstring>
#include <ctime>

#include "core/descr/edit_list.h"
#include "core/descr/flag_sets.h"
#include "core/xml/doc_log.h"
#include "core/xml/doc_text.h"

namespace {

struct TypeName {
  const char* name;
  int type;
};

// One table serves both directions, so a type name written by xvtByType is read back by xvtByName.
// The numbers must agree with TCEditsEntryType.
const TypeName kTypes[] = {
    {"none", 0},  {"str", 1},   {"bool", 2},     {"int", 3},  {"date", 4},  {"datetime", 5},
    {"bin", 6},   {"obj", 7},   {"enum", 8},     {"set", 9},  {"time", 10}, {"flags", 11},
    {"binFile", 12}, {"aux", 13}, {"smp", 14},   {"passw", 15}, {"undef", -1},
};

}  // namespace

int xvtByName(const char* name) {
  if (!name) return -1;
  for (const auto& t : kTypes)
    if (vydoc::equalsIC(t.name, name)) return t.type;
  return -1;
}

const char* xvtByType(int type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "undef";
}

// For example, "cn?~#str" yields the name "cn", type 1 and both marks. "~" must stand before "#":
// in "cn?#~str" the text left after "#" is "~str", which is no type name and gives -1. Without a
// "?" the flags stay as the caller passed them.
std::string xvtParseName(const char* description, int& type, uint32_t& flags) {
  std::string s = description ? description : "";
  if (s.size() > 1023) s.resize(1023);
  type = -1;
  size_t q = s.find('?');
  if (q == std::string::npos) return s;
  std::string rest = s.substr(q + 1);
  s.resize(q);
  size_t i = 0;
  if (i < rest.size() && rest[i] == '~') {
    flags |= xefOptional;
    ++i;
  } else {
    flags &= ~xefOptional;
  }
  if (i < rest.size() && rest[i] == '#') {
    flags |= xefDisabled;
    ++i;
  }
  type = xvtByName(rest.c_str() + i);
  return s;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool escapedAt(const std::string& text, size_t i) {
  return text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0;
}

}  // namespace

// For example, "a,b" becomes "a%2Cb" and "%41" becomes "%2541", while the percent sign in "5%"
// stays because no two hex digits follow it. Blanks are escaped only from position end onwards, so
// those inside the text stay readable.
std::string xeEscapeMemberPart(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && vydoc::isBlank(text[end - 1])) --end;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',' || c == ';' || i >= end || escapedAt(text, i)) {
      static const char kHex[] = "0123456789ABCDEF";
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Decoded characters are not scanned again: "%2541" gives "%41" and not "A", which is what makes
// this the inverse of the escaping.
std::string xeUnescapeMemberPart(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (escapedAt(text, i)) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A substring match on the lower-cased text, so the listed names must be in lower case and a
// longer text that contains one of them matches too.
bool strIsKiev(const std::string& text) {
  std::string low = vydoc::toLowerUtf8(text);
  static const char* const kCities[] = {"киев", "київ", "kyiv", "kiev", "kiyv", "севастополь", "sevastopol"};
  for (const char* c : kCities)
    if (low.find(c) != std::string::npos) return true;
  return false;
}

// ---- construction ----------------------------------------------------------------

TCXEditsEntry::TCXEditsEntry() = default;

TCXEditsEntry::TCXEditsEntry(const char* description) {
  type_ = -1;
  // Virtual dispatch does not reach subclasses here; they call their own
  // setName in their constructors.
  TCXEditsEntry::setName(description);
}

// The argument is not used. The entry keeps the member defaults and so is of type xvtStr, whereas
// a description without a type part gives -1.
TCXEditsEntry::TCXEditsEntry(int) {}

// The cast is needed because copyTo is not const: it calls getValue, which rewrites the stored
// text of a set.
TCXEditsEntry::TCXEditsEntry(const TCXEditsEntry& src) : TCString() { const_cast<TCXEditsEntry&>(src).copyTo(this); }

TCXEditsEntry::~TCXEditsEntry() {
  if (ownsSubs_) delete subs_;
  subs_ = nullptr;
}

// The caller keeps ownership of the new list and must keep it alive while the entry refers to it.
// After a null list, getSubEntries makes an owned one.
void TCXEditsEntry::setForeignList(TCXEditsList* list) {
  if (ownsSubs_) delete subs_;
  subs_ = list;
  ownsSubs_ = false;
}

// flags_ goes in by reference, so option flags other than the optional and disabled marks survive
// a renaming.
void TCXEditsEntry::setName(const char* description) {
  int type = -1;
  str() = xvtParseName(description, type, flags_);
  type_ = type;
  nid_ = nidBySN(str().c_str());
}

// The star marks a field that must be filled in.
std::string TCXEditsEntry::longName_nf() const {
  std::string s = longName();
  if (!canEmpty()) s += "*";
  return s;
}

TCXEditsList* TCXEditsEntry::getSubEntries() {
  if (!subs_) {
    subs_ = newSubEntries();
    ownsSubs_ = true;
  }
  return subs_;
}

bool TCXEditsEntry::isSimple() const { return !subs_ || subs_->count() == 0; }

// For a set, value_ is only a cache that is rebuilt from the member names on each call. The names
// are joined without type parts or escapes; membersText gives the form that can be read back.
std::string TCXEditsEntry::getValue() {
  if (getValueType() == xvtSet && subs_) {
    std::string joined;
    for (int i = 0; i < subs_->count(); ++i) {
      if (i) joined += ",";
      joined += subs_->at(i)->name();
    }
    value_ = joined;
  }
  return value_;
}

std::string TCXEditsEntry::membersText() const {
  if (!subs_) return value_;
  std::string joined;
  for (int i = 0; i < subs_->count(); ++i) {
    if (i) joined += ",";
    joined += subs_->at(i)->memberText();
  }
  return joined;
}

void TCXEditsEntry::setValue(const std::string& text) {
  if (getValueType() == xvtSet) {
    TCXEditsList* members = getSubEntries();
    members->fromShortNames(text.c_str(), true);
    // Unescaping waits until the text has been split into members; done earlier, an escaped comma
    // inside a value would act as a separator.
    for (int i = 0; i < members->count(); ++i) members->at(i)->unescapeMember();
    return;
  }
  value_ = text;
}

std::string TCXEditsEntry::typePart(int bareType) const {
  const bool optional = flags_ & xefOptional, disabled = flags_ & xefDisabled;
  // "?undef" reads back as a bare name does: an undefined type is written
  // as the type it will be read as.
  const int type = type_ == xvtUndef ? bareType : type_;
  // The reader upper-cases an item of one or two characters ("cn" is "CN"):
  // such a name whose case would change keeps its type part, which makes
  // the item longer.
  const bool wouldChangeCase = str().size() <= 2 && vydoc::toUpperAscii(str()) != str();
  // With bareType -1, an optional xvtInt entry "age" gives "?~int", and an untyped "cn" gives
  // "?undef" only to protect its case. The marks are written in the order xvtParseName expects,
  // "~" before "#".
  if (type == bareType && !optional && !disabled && !wouldChangeCase) return {};
  return std::string("?") + (optional ? "~" : "") + (disabled ? "#" : "") + xvtByType(type);
}

// A bare name reads back with type -1.
std::string TCXEditsEntry::memberText() const { return str() + typePart(-1); }

// Changes the stored mask itself, so inputMask() also returns backslashes in place of line breaks
// afterwards.
std::string TCXEditsEntry::getInputMask() {
  for (auto& c : mask_)
    if (c == '\n') c = '\\';
  return mask_;
}

void TCXEditsEntry::disable(bool on) { flags_ = on ? (flags_ | xefDisabled) : (flags_ & ~xefDisabled); }

TCXEditsEntry* TCXEditsEntry::findByName(const char* name, bool recursive) {
  if (!name) return nullptr;
  if (vydoc::equalsIC(str(), name)) return this;
  if (subs_ && recursive) return subs_->findByName(name, true);
  return nullptr;
}

int TCXEditsEntry::enumerateEnties(EnumFunc cb, void* user, bool recursive) {
  return subs_ ? subs_->enumerateEnties(cb, user, recursive) : 0;
}

// Not const on either side: getValue refreshes the text of sets, and getSubEntries creates an
// empty list where there was none, so that both sides have a list to compare.
bool TCXEditsEntry::equal(TCXEditsEntry& other) {
  if (str() != other.str() || flags_ != other.flags_ || nid_ != other.nid_ ||
      getValueType() != other.getValueType())
    return false;
  if (getValue() != other.getValue()) return false;
  if (alt_ != other.alt_ || mask_ != other.mask_ || maxLength_ != other.maxLength_) return false;
  return getSubEntries()->equal(other.getSubEntries());
}

void TCXEditsEntry::copyTo(TCXEditsEntry* dst) {
  if (!dst || dst == this) return;
  dst->str() = str();
  dst->flags_ = flags_;
  dst->nid_ = nid_;
  // setValue still acts on the old type of dst. A destination that is not yet a set takes the
  // joined names as plain text, and the members themselves follow with the sub-entry copy at the
  // end.
  dst->setValue(getValue());
  dst->type_ = type_;
  dst->setAltList(alt_);
  dst->setInputMask(mask_);
  dst->maxLength_ = maxLength_;
  dst->attrDescriptor_ = attrDescriptor_;
  if (!isSimple()) dst->getSubEntries()->copyEnries(*subs_);
}

// When dst is null, the virtual newEntry chooses the class of the copy, and the caller owns the
// new object.
TCXEditsEntry* TCXEditsEntry::duplicate(TCXEditsEntry* dst) {
  if (!dst) dst = newEntry();
  copyTo(dst);
  return dst;
}

TCXEditsEntry* TCXEditsEntry::newEntry() const { return new TCXEditsEntry(); }

TCXEditsList* TCXEditsEntry::newSubEntries() const { return new TCXEditsList(); }

void TCXEditsEntry::clearValues(bool recursive) {
  value_.clear();
  if (!recursive || !subs_) return;
  // The members of a set are its value, so they are removed; other entries keep their sub-entries
  // and only have the values cleared.
  if (getValueType() == xvtSet) {
    subs_->freeAll();
    return;
  }
  for (int i = 0; i < subs_->count(); ++i) subs_->at(i)->clearValues(true);
}

// One state object gathers the findings for this entry and, if asked, for its descendants.
// xeditsFinishCheck must run after the last entry was examined and before the result is read.
bool TCXEditsEntry::checkEmpty(bool recursive, std::vector<std::string>* missing) {
  TCXEditsCheckState st;
  st.missing = missing;
  xeditsExamine(this, st);
  if (recursive)
    enumerateEnties(
        [](TCXEditsEntry* e, void* u) {
          xeditsExamine(e, *static_cast<TCXEditsCheckState*>(u));
          return 0;
        },
        &st, true);
  xeditsFinishCheck(st);
  return st.complete;
}

// ---- dates and times ---------------------------------------------------------------

bool TCXEditsEntry::setUxDateTime(uint32_t t) {
  // Zero means no time given: the old value stays and the call still succeeds.
  if (t == 0) return true;
  int y = 0, mo = 0, d = 0, h, mi, s;
  // Less than one day counts as a bare time of day without a date: 3661 gives "010101" for
  // xvtTime. As xvtDateTime it gives "00000000010101", which ymd refuses because the month is 0.
  // From 86400 on, the number is a UTC time, and 86400 itself is 2 January 1970.
  if (t >= 86400) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv {};
    gmtime_r(&tt, &tmv);
    y = tmv.tm_year + 1900;
    mo = tmv.tm_mon + 1;
    d = tmv.tm_mday;
    h = tmv.tm_hour;
    mi = tmv.tm_min;
    s = tmv.tm_sec;
  } else {
    h = static_cast<int>(t / 3600);
    mi = static_cast<int>((t - 3600 * h) / 60);
    s = static_cast<int>(t - 3600 * h - 60 * mi);
  }
  switch (getValueType()) {
    case xvtDate: value_ = vydoc::format("%04d%02d%02d000000", y, mo, d); return true;
    case xvtDateTime: value_ = vydoc::format("%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s); return true;
    case xvtTime: value_ = vydoc::format("%02d%02d%02d", h, mi, s); return true;
    default: return false;
  }
}

// Expects YYYYMMDDhhmmss in digits and ignores anything after the fourteenth character. The
// outputs are filled as the checks proceed, so after a false result some of them may already be
// overwritten.
bool TCXEditsEntry::ymd(uint16_t& y, uint16_t& mo, uint16_t& d, uint16_t& h, uint16_t& mi, uint16_t& s) const {
  if (value_.size() < 14) return false;
  for (int i = 0; i < 14; ++i)
    if (value_[i] < '0' || value_[i] > '9') return false;
  auto num = [&](int at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (value_[at + i] - '0');
    return static_cast<uint16_t>(v);
  };
  y = num(0, 4);
  mo = num(4, 2);
  if (mo < 1 || mo > 12) return false;
  d = num(6, 2);
  if (d < 1 || d > 31) return false;
  h = num(8, 2);
  if (h > 23) return false;
  mi = num(10, 2);
  if (mi > 59) return false;
  s = num(12, 2);
  return s <= 59;
}

bool TCXEditsEntry::getUxDateTime(uint32_t& t) {
  int type = getValueType();
  if (type == xvtDate || type == xvtDateTime) {
    uint16_t y, mo, d, h, mi, s;
    if (!ymd(y, mo, d, h, mi, s)) return false;
    struct tm tmv {};
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    t = static_cast<uint32_t>(timegm(&tmv));
    return true;
  }
  if (type == xvtTime) {
    // Reads hhmmss as seconds since midnight: "010101" gives 3600 + 60 + 1 = 3661.
    if (value_.size() < 6) return false;
    auto h = vydoc::parseUInt64(value_.substr(0, 2), 10);
    auto m = vydoc::parseUInt64(value_.substr(2, 2), 10);
    auto s = vydoc::parseUInt64(value_.substr(4, 2), 10);
    if (!h || !m || !s) return false;
    t = static_cast<uint32_t>(3600 * *h + 60 * *m + *s);
    return true;
  }
  return false;
}

// ---- typed access by name -------------------------------------------------------------

bool TCXEditsEntry::numValueByName(const char* name, uint32_t value) {
  // The result tells only whether the entry was found; types without a case below keep their value
  // and still give true.
  TCXEditsEntry* e = findByName(name, true);
  if (!e) return false;
  switch (e->getValueType()) {
    case xvtNone:
      // An entry without a type becomes an integer with its first number, so that readNumber can
      // read it back.
      e->setValueType(xvtInt);
      [[fallthrough]];
    case xvtStr: case xvtBool: case xvtInt: case xvtEnum: case xvtFlags:
      e->value_ = std::to_string(value);
      break;
    case xvtDate: case xvtDateTime: case xvtTime:
      e->setUxDateTime(value);
      break;
    case xvtSet:
      e->setValue(fbTextByFlag(name, value, true));
      break;
    default:
      break;
  }
  return true;
}

bool TCXEditsEntry::readNumber(const char* requestedName, uint64_t& out, bool wide) {
  TCXEditsEntry* e = findByName(requestedName, true);
  if (!e) return false;
  int type = e->getValueType();
  std::string text = e->getValue();
  switch (type) {
    case xvtBool:
    case xvtInt: {
      // Decimal goes first, so "10" is ten; base 16 is tried only when the decimal parse fails.
      auto v = vydoc::parseInt64(text, 10);
      if (!v) v = vydoc::parseInt64(text, 16);
      if (!v) return false;
      out = static_cast<uint64_t>(*v);
      return true;
    }
    case xvtDate: case xvtDateTime: case xvtTime: {
      uint32_t t = 0;
      if (!e->getUxDateTime(t)) return false;
      // Wide reading extends the sign of the 32-bit time: one second before 1970 is 0xFFFFFFFF and
      // becomes -1 in 64 bits, while narrow reading keeps the unsigned number.
      out = wide ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(t))) : t;
      return true;
    }
    case xvtEnum: case xvtFlags: case xvtSet: {
      bool ok = false;
      if (type != xvtSet) {
        auto v = vydoc::parseUInt64(text, 16);
        if (!v) v = vydoc::parseUInt64(text, 10);
        if (v && *v != 0) {
          out = *v;
          ok = true;
        }
      }
      // The look-up by text has the last word and replaces a parsed number. A parsed zero does not
      // count as an answer, so "0" succeeds only if this look-up knows it.
      uint64_t f = fbFlagsByText(requestedName, text.c_str(), type == xvtSet);
      if (f != kUnknownFlags) {
        out = f;
        ok = true;
      }
      return ok;
    }
    default:
      return false;
  }
}

bool TCXEditsEntry::getN64Value(const char* name, uint64_t& out, uint64_t& flags, uint64_t mask) {
  flags &= ~mask;
  // Reading into a local keeps out unchanged on failure, when the cleared mask bits tell the
  // caller that no value is present.
  uint64_t v = 0;
  if (!readNumber(name, v, true)) return false;
  out = v;
  flags |= mask;
  return true;
}
