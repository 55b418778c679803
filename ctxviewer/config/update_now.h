// The operator's command "update now": an update run that asks its
// questions in the program's message box, then offers to close the program
// when the copied files need a restart, and closes the main form when the
// run says the program must close.
//
// Every update run of the program fetches over the network: it runs off the
// GUI thread under the progress window, whose Cancel ends the download (a
// file is written whole or not at all, so nothing half-fetched stays).
#pragma once

class QString;
class QWidget;
struct TCUpdationCtx;

// The program's question to the user in its message box ("Внимание!").
int askUserInMessageBox(TCUpdationCtx* context, const char* text, unsigned style);
void updateNow(QWidget* mainForm);
// checkForUpdates of the current application under the progress window with
// the text; its result (a cancelled download's failure when Cancel ended it).
unsigned runUpdateWithProgress(const QString& text, int mode, TCUpdationCtx* context, const char* registryAddress);
// Whether the settings ask for a check of the program's files at this start.
bool updateCheckDueAtStart();
