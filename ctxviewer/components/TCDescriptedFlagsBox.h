// A flags box whose items come from the flag set registered under the box's
// own name: enumerations, sets and flag words, with their values as names
// (ConvertValue) or as numbers.
#pragma once

#include "ctxviewer/components/TCFlagsBox.h"

class TCDescriptedFlagsBox : public TCFlagsBox {
  Q_OBJECT
  Q_PROPERTY(bool ConvertValue MEMBER convertValue_)

 public:
  explicit TCDescriptedFlagsBox(QWidget* parent = nullptr) : TCFlagsBox(parent) {}

  bool convertValue() const { return convertValue_; }
  void setConvertValue(bool on) { convertValue_ = on; }
  // Names the box and adds the items of the flag set of that name.
  void SetName(const QString& name);
  // Empty text, an unreadable number or a missing flag set: mask 0, false.
  bool setTextValue(const TCString& text) override;
  TCString getTextValue() const override;

 private:
  bool convertValue_ = false;
};

// A 64-bit number as the window framework reads it: decimal (optionally
// signed) or hexadecimal after "$" or "0x"; false when it cannot be read.
bool readInt64Text(const std::string& text, uint64_t& out);
