/*
 * Fills the configuration-macro registry with the program's names and folders.
 * setupApplicationMacros registers the shared data folder first and then calls setApplicationName,
 * which needs "ALLUSERS" to build the per-application paths.
 */
#include "ctxviewer/config/app_macros.h"

#include <strings.h>

#include "core/common/cfg_macros.h"
#include "rtl/files.h"
#include "rtl/settings.h"

TCString applicationName() { return getCFGMacroValue("APPL"); }

void setupApplicationMacros(const char* name) {
  // A repeated call without a name keeps the application name already registered.
  if (!applicationName().isEmpty() && (name == nullptr || *name == 0)) return;
  registerCFGMacro("PROGRAMDIR", getMainPathName("").c_str());
  const TCString programFile = getModuleFileName(nullptr);
  registerCFGMacro("APPLFILENAME", programFile.c_str());
  // The system's shared data folders are the user's data folder here.
  const TCString data = TCSettings::dataDir();
  registerCFGMacro("ALLUSERS", data.c_str());
  registerCFGMacro("PUBLIC", data.c_str());
  TCString application = name != nullptr && *name ? TCString(name) : extractFileName(programFile.c_str());
  if (name == nullptr || *name == 0) {
    const int dot = application.lastCharPos('.');
    // Just the last extension goes: "tool.v2.exe" gives "tool.v2".
    if (dot > 0) application = application.left(dot);
  }
  setApplicationName(application.c_str());
}

void setApplicationName(const char* name) {
  if (name == nullptr || strcasecmp(name, applicationName().c_str()) == 0) return;
  registerCFGMacro("APPL", name);
  // Looked up only when the name changes, so "APPLDATA_NAME" must be registered beforehand.
  const TCString dataName = getCFGMacroValue("APPLDATA_NAME");
  TCString appData = makePathName("$ALLUSERS$", dataName.isEmpty() ? name : dataName.c_str());
  // Expands $ALLUSERS$ now, so the folders derived below start from a real path.
  substCFGMacroValues(appData, true);
  registerCFGMacro("APPLDATA", appData.c_str());
  registerCFGMacro("XCFG", makePathName(appData.c_str(), "xcfg").c_str());
  registerCFGMacro("PFT", makePathName(appData.c_str(), "nctx").c_str());
  registerCFGMacro("UPDATES", makePathName(appData.c_str(), "updates").c_str());
}
