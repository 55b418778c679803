// A compound edit holding one 64-bit integer, signed or unsigned, shown in
// decimal or hexadecimal: optional bounds, a default for empty or invalid
// input, a key filter, a radix button and a bounds check with a message.
#pragma once

#include <cstdint>

#include "ctxviewer/components/TCompoundEdit.h"

class QPushButton;

class TCNumberEdit : public TCompoundEdit {
  Q_OBJECT
  Q_PROPERTY(quint64 MinValue MEMBER min_)
  Q_PROPERTY(quint64 MaxValue MEMBER max_)
  Q_PROPERTY(bool AllowHex READ allowHex WRITE SetAllowHex)
  Q_PROPERTY(bool AllowConversion READ allowConversion WRITE SetAllowConversion)
  Q_PROPERTY(quint64 Value READ GetValue WRITE SetValue)
  Q_PROPERTY(bool UseBounds READ useBounds)
  Q_PROPERTY(quint64 Default READ getDefault WRITE SetDefault)
  Q_PROPERTY(bool SetDefaultValue MEMBER setDefaultValue_)
  Q_PROPERTY(bool IsUnsigned MEMBER isUnsigned_)

 public:
  explicit TCNumberEdit(QWidget* parent = nullptr);

  bool allowHex() const { return allowHex_; }
  void SetAllowHex(bool on);
  bool allowConversion() const { return button_ != nullptr; }
  void SetAllowConversion(bool on);
  QPushButton* button() const { return button_; }
  bool useBounds() const { return min_ != max_; }
  quint64 getDefault() const { return default_; }
  void SetDefault(quint64 value);
  void setBounds(quint64 minimum, quint64 maximum) { min_ = minimum; max_ = maximum; }
  void setSetDefaultValue(bool on) { setDefaultValue_ = on; }
  void setIsUnsigned(bool on) { isUnsigned_ = on; }

  void SetValue(quint64 value);
  // Parses the text again: empty, "-" or "+" and non-canonical texts give the default.
  quint64 GetValue();
  quint64 CheckBounds(quint64 value) const;
  TCString Val2Text(quint64 value) const;
  // The bounds check; with showMessage an error names the bounds and the
  // editor takes the focus.
  bool validate(bool showMessage);
  void BtnClick();

  bool setTextValue(const TCString& text) override;
  TCString getTextValue() const override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool inBounds(quint64 value) const;
  void ChekValue();
  void UpdateButton();
  QPushButton* button_ = nullptr;
  bool allowHex_ = false;
  quint64 min_ = 0;
  quint64 max_ = 0;
  quint64 value_ = 0;
  quint64 default_ = 0;
  bool setDefaultValue_ = false;
  bool isUnsigned_ = false;
};
