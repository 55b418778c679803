// One update run: checks the signed update registry of an application,
// fetches the files newer than the installed ones into the update folder
// (value of "UPDATES", mode 0700), checks their hashes, and then copies,
// starts or announces them. The run talks to the user only through the
// callbacks of its context and writes its own log ("updateLog.txt").
//
// Only files fetched and hash-checked in this run are processed, and each is
// hashed again just before it is copied or started. A copy goes only below
// the application's data folder or the program folder, and lands whole or
// not at all. A refused copy does not stop the pass, but the run answers its
// error and the user is told which files were refused. Files copied, started
// or announced get their revisions recorded once the pass ends, so a started
// program runs again only for a new revision. A started file runs without a
// shell and without arguments.
#pragma once

#include <cstdint>

#include "core/common/result_codes.h"
#include "ctxviewer/config/update_config.h"
#include "rtl/TCString.h"

struct TCUpdationCtx;

// Asks the user: the pressed button's identifier (kUpdateAnswerYes = Yes).
using TUpdateAskUserFunc = int (*)(TCUpdationCtx* context, const char* text, unsigned style);
using TUpdateAfterRunFunc = void (*)(TCUpdationCtx* context);

inline constexpr int kUpdateAnswerYes = 6;
inline constexpr unsigned kUpdateAskStyleQuestion = 36;  // question, Yes and No
inline constexpr unsigned kUpdateAskStyleError = 16;

// Result flags of a run.
inline constexpr unsigned kUpdateMustClose = 1;
inline constexpr unsigned kUpdateRestartNeeded = 4;

// Run modes.
inline constexpr int kUpdateRunByCommand = 0;
inline constexpr int kUpdateRunAtStart = 1;
inline constexpr int kUpdateRunServiceFiles = 3;

inline constexpr uint32_t kUpdateCheckNotDue = vyrc::kUpdateCheckNotDue;

struct TCUpdationCtx {
  TUpdateAskUserFunc askUser = nullptr;
  intptr_t userValue = 0;
  TUpdateAfterRunFunc afterRun = nullptr;
  unsigned resultFlags = 0;
  TCString text;
};

// A null context takes a process-wide one without callbacks; a null name
// keeps the current application; a null address keeps the settings' "href".
// 0 (done or nothing to do), kUpdateCheckNotDue, or an error code.
unsigned checkForUpdates(int mode, TCUpdationCtx* context, const char* applicationName,
                         const char* registryAddress);
// Deletes the update folder's files except the update log.
bool clearUpdateCache();
// Fetches one file (an address beginning with "http", or a file path) into a
// folder; a download longer than maxBytes is refused.
unsigned fetchFile(const char* source, const char* folder, const TCUpdationConfig& settings, int64_t maxBytes);
// Extra trusted roots (a PEM file) of update downloads over HTTPS; empty: the
// system's roots only.
void setUpdateTrustFile(const char* pemFile);
