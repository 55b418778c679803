// The program's main form: the window the program was built around, whose
// closing ends it. The start routine names it once it exists; forms that
// behave differently as the main form (or beside it) ask here.
#pragma once

class QWidget;

// The form stays named until another is named or it is destroyed.
void setProgramMainForm(QWidget* form);
QWidget* programMainForm();
bool isProgramMainForm(const QWidget* form);
