// The history list rules and its stored form, shared by the two history
// editors: newest first, no duplicates (case-insensitive in the user's
// locale), at most a given number of entries; kept in the registry as one
// text value, each entry followed by CR LF.
#pragma once

#include <QStringList>

class QWidget;
class TRegistryInfo;

namespace history {
// Puts the entry on top, removing an equal one, keeping at most maxCount.
void addEntry(QStringList& list, const QString& entry, int maxCount);
void trim(QStringList& list, int maxCount);
QString listText(const QStringList& list);
QStringList fromText(const QString& text);
// The key with the process-wide suffix.
QString keyPath(const TRegistryInfo& info);
// Fills an empty key and value name: "Software\Velmar\<form>" and the editor's name.
void fillDefaults(TRegistryInfo& info, const QWidget* editor);

struct Stored {
  bool keyOpened = false;
  bool listRead = false;
  QStringList list;
  QString value;        // the "_value" text, empty when missing
};
// Reads the list (at most bufferSize-1 characters of it) and the current text.
Stored load(const TRegistryInfo& info, int bufferSize);
// Writes the list and, with withValue, the current text; true on success.
bool save(const TRegistryInfo& info, const QStringList& list, bool withValue, const QString& value);
}  // namespace history
