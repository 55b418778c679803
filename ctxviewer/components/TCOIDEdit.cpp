/*
 * Filters typed keys to digits and dots, while the form of the whole identifier is checked only on
 * validate, which also covers pasted text.
 */
#include "ctxviewer/components/TCOIDEdit.h"

#include <QKeyEvent>

bool isDottedOid(const std::string& text) {
  std::vector<std::string> arcs(1);
  for (char c : text) {
    if (c == '.')
      arcs.emplace_back();
    else if (c >= '0' && c <= '9')
      arcs.back() += c;
    else
      return false;
  }
  if (arcs.size() < 2) return false;
  // A leading, trailing or doubled dot leaves an empty arc, as in "1..2".
  for (const std::string& a : arcs)
    if (a.empty()) return false;
  if (arcs[0].size() != 1 || arcs[0][0] > '2') return false;
  if (arcs[0][0] < '2') {
    std::string second = arcs[1];
    while (second.size() > 1 && second[0] == '0') second.erase(0, 1);
    // The length test comes first, so stoi cannot overflow; "039" passes as 39, "040" fails.
    if (second.size() > 2 || std::stoi(second) >= 40) return false;
  }
  return true;
}

bool TCOIDEdit::validate() const { return isDottedOid(trimBlanks(text()).toStdString()); }

void TCOIDEdit::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // Shortcuts (Ctrl+A, Ctrl+V ...) are not typing.
  if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return TCompoundHistoryEdit::keyPressEvent(e);
  if (t.size() == 1 && t[0].isPrint() && !(t[0] == '.' || (t[0] >= '0' && t[0] <= '9'))) return;
  TCompoundHistoryEdit::keyPressEvent(e);
}
