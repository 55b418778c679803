// What every password and PIN field of the program does with its text when
// the text is no longer needed.
#pragma once

class QLineEdit;

// Overwrites the edit's text where the edit keeps it, then clears the edit.
void wipeLineEdit(QLineEdit* edit);
