/*
 * Ties a flags box to the registered flag set that carries the box's object name. SetName stores
 * the name and fills the items, so it has to come before text is read or written as names.
 * setTextValue turns text into a mask for the check list, and getTextValue turns the mask back
 * into text. With convertValue_ off the mask travels as a number instead.
 */
#include "ctxviewer/components/TCDescriptedFlagsBox.h"

#include <cerrno>
#include <cstdlib>

#include "core/descr/flag_sets.h"
#include "ctxviewer/framework/qtext.h"

bool readInt64Text(const std::string& text, uint64_t& out) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  int base = 10;
  size_t start = 0;
  if (!t.empty() && t[0] == '$') {
    base = 16;
    start = 1;
  } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    start = 2;
  }
  const std::string digits = t.substr(start);
  if (digits.empty()) return false;
  if (base == 16 && !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
  errno = 0;
  char* end = nullptr;
  if (base == 16) {
    out = strtoull(digits.c_str(), &end, 16);
  } else {
    if (!std::isdigit(static_cast<unsigned char>(digits[0])) && digits[0] != '-' && digits[0] != '+') return false;
    // The signed read covers negative text: "-1" becomes a mask with all 64 bits set. Decimal
    // numbers above the signed maximum overflow and are refused, so a positive mask with the top
    // bit set must come as hexadecimal.
    out = static_cast<uint64_t>(strtoll(digits.c_str(), &end, 10));
  }
  return errno == 0 && end && *end == 0 && end != digits.c_str();
}

void TCDescriptedFlagsBox::SetName(const QString& name) {
  setObjectName(name);
  if (const TCFlagsBoxDescriptor* set = findFBFields(name.toUtf8().constData()))
    for (const TCFBoxField& f : set->values()) AddItem(qs(f.caption.c_str()), f.value, true);
  UpdateText();
}

bool TCDescriptedFlagsBox::setTextValue(const TCString& text) {
  uint64_t mask = 0;
  bool ok = false;
  if (!text.empty()) {
    if (convertValue_) {
      // Without its flag set no name can be read: nothing is checked.
      const QByteArray set = objectName().toUtf8();
      if (findFBFields(set.constData())) {
        mask = fbFlagsByText(set.constData(), text.c_str(), true);
        ok = true;
      }
    } else {
      ok = readInt64Text(text.str(), mask);
    }
  }
  // A failed read can leave a partial number in mask, as 12 from "12a", so it is cleared before
  // the items are set.
  if (!ok) mask = 0;
  SetChecked(mask);
  return ok;
}

TCString TCDescriptedFlagsBox::getTextValue() const {
  const uint64_t mask = GetChecked();
  if (mask == 0) return TCString();
  if (convertValue_) return TCString(fbTextByFlag(objectName().toUtf8().constData(), mask, true));
  char buf[24];
  snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(mask));
  return TCString(buf);
}
