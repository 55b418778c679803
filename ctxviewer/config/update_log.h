// The update log "updateLog.txt" in the update folder: while an update run
// holds it, every line logged through the runtime is appended to it with the
// date and time and its code. It is taken only when no other log hook is
// installed, and the hook is removed when the run lets it go.
#pragma once

// Opens the log for appending (making the update folder, mode 0700) and
// installs its hook; nothing when a hook is already installed or the log is
// already open. False when the file could not be opened.
bool openUpdateLog();
// Removes the hook and closes the file, when this log is open.
void closeUpdateLog();
bool isUpdateLogOpen();
