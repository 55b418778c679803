// A history edit for object identifiers: only digits and dots can be typed,
// and validate checks the identifier's form.
#pragma once

#include "ctxviewer/components/TCompoundHistoryEdit.h"

class TCOIDEdit : public TCompoundHistoryEdit {
  Q_OBJECT
 public:
  explicit TCOIDEdit(QWidget* parent = nullptr) : TCompoundHistoryEdit(parent) {}
  // The text, trimmed, is a dotted identifier: two or more numeric arcs, the
  // first 0, 1 or 2, the second below 40 under 0 and 1.
  bool validate() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

bool isDottedOid(const std::string& text);
