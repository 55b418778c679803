/*
 * Keeps the rules of a history list and moves it between memory and the registry. load and save
 * build the same path with keyPath and use the same text format, so a change to listText needs its
 * counterpart in fromText. The current text is stored beside the list under the value name plus
 * "_value".
 */
#include "ctxviewer/components/HistoryStore.h"

#include <QLocale>
#include <QWidget>

#include "ctxviewer/components/RegistryInfo.h"
#include "ctxviewer/components/TCompoundEdit.h"
#include "ctxviewer/framework/qtext.h"

namespace history {

void addEntry(QStringList& list, const QString& entry, int maxCount) {
  if (maxCount <= 0 || entry.isEmpty()) return;
  QLocale locale;
  for (int i = 0; i < list.size(); ++i)
    if (locale.toLower(list[i]) == locale.toLower(entry)) {
      list.removeAt(i);
      break;
    }
  // Leaves room for the new entry. With maxCount 3, adding "d" to a, b, c drops c and gives d, a,
  // b; adding "B" has already removed b, so nothing is cut and the result is B, a, c.
  if (list.size() >= maxCount) list.erase(list.begin() + (maxCount - 1), list.end());
  list.prepend(entry);
}

void trim(QStringList& list, int maxCount) {
  while (list.size() > std::max(0, maxCount)) list.removeLast();
}

QString listText(const QStringList& list) {
  QString t;
  for (const QString& s : list) t += s + "\r\n";
  return t;
}

QStringList fromText(const QString& text) {
  QStringList l = text.split("\r\n");
  // Each entry ends with CR LF, so "a\r\nb\r\n" splits into a, b and an empty piece, dropped here.
  // An empty text gives an empty list.
  if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
  return l;
}

QString keyPath(const TRegistryInfo& info) {
  QString key = info.keyText();
  if (!histKeySuffix().isEmpty()) key += "\\" + qs(histKeySuffix());
  return key;
}

void fillDefaults(TRegistryInfo& info, const QWidget* editor) {
  if (info.Key().isEmpty()) {
    const QWidget* form = editor->window();
    // An editor that is its own window, or a form without an object name, gets the general key.
    info.setKeyText(form && form != editor && !form->objectName().isEmpty()
                        ? "Software\\Velmar\\" + form->objectName()
                        : QString("Software\\Velmar"));
  }
  if (info.ValueName().isEmpty()) info.setValueNameText(editor->objectName());
}

Stored load(const TRegistryInfo& info, int bufferSize) {
  Stored s;
  TRegistry reg(mkRootKey(info.rootKey()));
  if (!reg.openKeyReadOnly(u8(keyPath(info)))) return s;
  // Lets the caller tell a missing key from a key whose list could not be read.
  s.keyOpened = true;
  TCString text;
  if (regReadString(reg, info.ValueName(), text, bufferSize, "") == 0) {
    s.listRead = true;
    s.list = fromText(qs(text));
  }
  TCString value;
  if (reg.readString(info.ValueName() + "_value", value)) s.value = qs(value);
  return s;
}

bool save(const TRegistryInfo& info, const QStringList& list, bool withValue, const QString& value) {
  TRegistry reg(mkRootKey(info.rootKey()));
  if (!reg.openKey(u8(keyPath(info)), true)) return true;
  TCRegistryBatch batch;
  int r = regWriteString(reg, info.ValueName(), u8(listText(list)));
  if (withValue) regWriteString(reg, info.ValueName() + "_value", u8(value));
  return batch.finish() && r == 0;
}

}  // namespace history
