#include "ctxviewer/framework/SecretEdit.h"

#include <QLineEdit>

#include "rtl/password.h"

// text() shares the edit's buffer, so the characters are wiped in place
// before the edit lets the buffer go.
void wipeLineEdit(QLineEdit* edit) {
  const QString shared = edit->text();
  if (!shared.isEmpty())
    rtlWipe(const_cast<QChar*>(shared.constData()), static_cast<size_t>(shared.size()) * sizeof(QChar));
  edit->clear();
}
