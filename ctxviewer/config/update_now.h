// The operator's command "update now": an update run that asks its
// questions in the program's message box, then offers to close the program
// when the copied files need a restart, and closes the main form when the
// run says the program must close.
#pragma once

class QWidget;
struct TCUpdationCtx;

// The program's question to the user in its message box ("Внимание!").
int askUserInMessageBox(TCUpdationCtx* context, const char* text, unsigned style);
void updateNow(QWidget* mainForm);
