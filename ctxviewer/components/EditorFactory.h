// The editor for each value type of an edit entry (bool box, number edit,
// date and time pickers, file-name edit, OID edit, flag-set boxes, password
// edit, text edit with history).
#pragma once

#include "core/descr/edit_entry.h"
#include "ctxviewer/components/TCompoundEdit.h"

// The history key of text editors, "software\velmar\X509Editors\" + name.
extern const char* const kEditorsHistoryKey;
// The setting [Editors] History of the program's store (on when absent):
// off, no text editor keeps a history.
bool editorsHistoryEnabled();
// The editor of the type, named name, owned (and parented) by owner; null
// for xvtNone and -1. It stays hidden until placed. Without withHistory a
// text editor keeps no history.
TCompoundEdit* createCEditor(QWidget* owner, int type, const TCString& name, bool withHistory = true);
// The tallest editor createCEditor has made.
int tallestEditorHeight();
