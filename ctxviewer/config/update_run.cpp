/*
 * Carries out an update run in two passes over one registry list. The download pass fetches the
 * registry, has its signature checked and brings newer files into the update folder; the
 * processing pass then copies, starts or announces exactly those files. checkForUpdates sets up
 * macros, log, folder and settings before either pass, since each later step reads what the
 * earlier ones prepared. The passes share a list of pointers to registry entries, and outcomes
 * reach the caller through the returned code and the context's result flags. Revisions are written
 * at the end of the processing pass, so a run that fails while downloading records nothing.
 */
#include "ctxviewer/config/update_run.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_log.h"
#include "ctxviewer/config/update_registry.h"
#include "ctxviewer/net/TCWinHTTP.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/translate.h"

// POSIX leaves this declaration to the program. startProgram hands it to posix_spawn, so a started
// update inherits this process's environment.
extern char** environ;

namespace {

constexpr uint32_t kUpdateFileLoaded = vyrc::kUpdateFileLoaded;
constexpr uint32_t kUpdateFileSaved = vyrc::kUpdateFileSaved;
constexpr uint32_t kUpdateAvailable = vyrc::kUpdateAvailable;

// Guards updateTrustFile, which setUpdateTrustFile writes and fetchFile reads, possibly on
// different threads.
std::mutex updateTrustLock;
std::string updateTrustFile;

// The translated text is used as a format string, so a translation must keep the conversions of
// the source text in the same order and of the same types.
RTL_FORMAT_ARG(1) const char* runTr(const char* text) { return vlmTranslateString(text); }

// The part of an address after its last '/', else after its last '\'; a
// download's query and fragment are not part of the file's name.
TCString lastAddressPart(const TCString& address) {
  TCString path = address;
  if (path.startsWith("http", true)) path = path.str().substr(0, path.str().find_first_of("?#"));
  int cut = path.lastCharPos('/');
  if (cut < 0) cut = path.lastCharPos('\\');
  return cut < 0 ? path : path.subString(cut + 1);
}

// A folder path without its trailing '/' (the root stays "/").
std::string updateFolderForm(const char* path) {
  // Both sides of the folder comparison pass through here, so "/opt/app/" and "/opt/app" count as
  // the same folder.
  std::string folder = normalisePath(path).c_str();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Tells whether path is folder itself or lies under it, by comparing text only. An empty or
// relative folder matches nothing, so a macro without a value permits no destination.
bool isBelowUpdateRoot(const std::string& path, const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  if (path == folder) return true;
  // The added '/' makes the match end at a whole folder name: with folder "/opt/app",
  // "/opt/app/lib" matches but "/opt/app2" does not. The root already ends in '/' and gets no
  // second one.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// A copy goes only to an absolute folder without "..", at or below the
// application's data folder or the program folder.
bool isAllowedDestination(const TCString& dest) {
  const std::string path = updateFolderForm(dest.c_str());
  if (path.empty() || path[0] != '/') return false;
  // Walks the path part by part, because a prefix test alone would accept "/opt/app/../../etc".
  // Only a part that is exactly ".." is refused; a name such as "..data" passes. After the last
  // part, from becomes size + 1 and ends the loop.
  size_t from = 0;
  while (from <= path.size()) {
    const size_t slash = path.find('/', from);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (path.compare(from, end - from, "..") == 0 && end - from == 2) return false;
    from = end + 1;
  }
  return isBelowUpdateRoot(path, updateFolderForm(getCFGMacroValue("APPLDATA").c_str())) ||
         isBelowUpdateRoot(path, updateFolderForm(getCFGMacroValue("PROGRAMDIR").c_str()));
}

// Holds the state of a single run: call downloadPass first, and processingPass only when it
// returned 0. The context and the list are references and must outlive the object.
class TUpdateRun {
 public:
  TUpdateRun(int mode, TCUpdationCtx& context, TCUpdateFilesList& list)
      : mode_(mode), context_(context), list_(list) {}

  // The files to update are fetched and checked: 0 with their number in
  // count, or the error that ends the run.
  unsigned downloadPass(int& count);
  unsigned processingPass();

 private:
  unsigned copyEntry(const TCUPFileInfo& entry);
  void noteRefused(const TCUPFileInfo& entry, unsigned& result, unsigned rc);
  // Records the handled entries' revisions and tells the user what was refused.
  void finishPass();
  unsigned runEntry(const TCUPFileInfo& entry, bool& stop);
  unsigned startProgram(const TCUPFileInfo& entry);

  int mode_;
  TCUpdationCtx& context_;
  TCUpdateFilesList& list_;
  // These point at entries owned by list_, so the registry must not be loaded again between the
  // two passes.
  std::vector<const TCUPFileInfo*> fetched_;  // fetched and hash-checked in this run
  std::vector<const TCUPFileInfo*> handled_;  // copied, started or announced
  TCString refused_;                          // names of the refused copies
};

unsigned TUpdateRun::downloadPass(int& count) {
  count = 0;
  const TCUpdationConfig& config = list_.config();
  const TCString folder = list_.updateFolder();
  // The registry is fetched on every run, never taken from the folder as the update files may be,
  // so new revisions are noticed.
  unsigned rc = fetchFile(config.href.c_str(), folder.c_str(), config, kMaxRegistryBytes);
  if (rc != 0) return rc;
  const TCString registry = makePathName(folder.c_str(), lastAddressPart(config.href).c_str());
  rc = list_.loadRegistry(registry.c_str());
  if (rc != 0) return rc;
  // Must come before the loop: until it has run, installedRevision is 0 and each entry with a
  // revision above 0 would look new.
  list_.readInstalledRevisions();
  const int cut = config.href.lastCharPos('/');
  const TCString registryFolder = cut < 0 ? TCString() : config.href.left(cut);
  for (int i = 0; i < list_.count(); ++i) {
    const TCUPFileInfo& entry = *list_.at(i);
    if (TCUpdateFilesList::isUpToDate(entry)) continue;
    const TCString base = entry.href.isEmpty() ? registryFolder : entry.href;
    // A file left by an earlier run whose hash still matches is taken without another download. It
    // joins fetched_ like a new one and is hashed again before use.
    if (!list_.isFilePresentAndValid(entry, folder.c_str())) {
      const TCString source = TCString::format("%s/%s", base.c_str(), entry.c_str());
      rc = fetchFile(source.c_str(), folder.c_str(), config, entry.maxBytes());
      if (rc == 0) rc = list_.checkFileHash(entry, folder.c_str());
      // One failed file ends the whole run: checkForUpdates returns this code without starting the
      // processing pass, so files fetched before it are not installed either. They stay in the
      // folder, and the next run can reuse them.
      if (rc != 0) return rc;
    }
    VY_HLogFmtText(kUpdateFileLoaded, runTr("Обновленный файл '%s' успешно загружен из '%s'."),
                   list_.describeEntry(entry).c_str(), base.c_str());
    fetched_.push_back(&entry);
    ++count;
    // An exclusive entry closes the batch. If the second of three new entries is exclusive, count
    // is 2 and the third waits for a later run.
    if (entry.isExclusive()) break;
  }
  return 0;
}

unsigned TUpdateRun::processingPass() {
  unsigned result = 0;
  for (const TCUPFileInfo* entry : fetched_) {
    switch (entry->mode) {
      case kUpdateModeCopy: {
        // A refused copy does not stop the others; the run's result is the
        // first refusal, and the user is told every refused file.
        const unsigned rc = copyEntry(*entry);
        if (rc == 0)
          handled_.push_back(entry);
        else
          noteRefused(*entry, result, rc);
        break;
      }
      case kUpdateModeRun: {
        bool stop = false;
        const unsigned rc = runEntry(*entry, stop);
        if (rc == 0) handled_.push_back(entry);
        // A program that failed to start, was declined, or asks to stop ends the pass at once.
        // finishPass still runs first, so entries already handled keep their recorded revisions.
        if (rc != 0 || stop) {
          finishPass();
          return rc;
        }
        break;
      }
      case kUpdateModeNotify:
        VY_HLogFmtText(kUpdateAvailable, runTr("Доступно обновление '%s' %s."), list_.describeEntry(*entry).c_str(),
                       entry->c_str());
        handled_.push_back(entry);
        break;
      // An entry without a known action is only logged. It is not added to handled_, so its
      // revision stays unrecorded and the entry comes up again in the next run.
      default:
        VY_HLogFmtText(vyrc::kParameterMissing, runTr("Не задано действие для обновляемого файла '%s'!"),
                       entry->c_str());
        break;
    }
  }
  finishPass();
  return result;
}

void TUpdateRun::noteRefused(const TCUPFileInfo& entry, unsigned& result, unsigned rc) {
  // Keeps the first refusal: if two copies fail with codes 5 and 7, the pass answers 5, while both
  // names go into refused_.
  if (result == 0) result = rc;
  if (!refused_.isEmpty()) refused_ += ", ";
  refused_ += entry.c_str();
}

void TUpdateRun::finishPass() {
  // What was installed, started or announced is not done again until its
  // revision changes; a refused file keeps its old revision and is tried
  // again by the next run.
  if (!list_.writeInstalledRevisions(handled_))
    VY_HLogFmtText(vyrc::kWriteError, runTr("Ошибка записи редакций обновленных файлов в файл '%s'!"),
                   applicationVersionsFile().c_str());
  if (refused_.isEmpty()) return;
  const TCString logFile = makePathName(list_.updateFolder().c_str(), "updateLog.txt");
  const TCString text = TCString::format(runTr("Не сохранены обновленные файлы: %s. Подробности в протоколе обновлений '%s'."),
                                         refused_.c_str(), logFile.c_str());
  VY_HLogText(vyrc::kOperationFailed, text.c_str());
  if (context_.askUser != nullptr) context_.askUser(&context_, text.c_str(), kUpdateAskStyleError);
}

unsigned TUpdateRun::copyEntry(const TCUPFileInfo& entry) {
  if (entry.dest.isEmpty()) {
    VY_HLogFmtText(vyrc::kParameterMissing, runTr("Не задана папка для записи обновленного файла '%s'!"),
                   entry.c_str());
    return vyrc::kParameterMissing;
  }
  // The destination is tested before makeDirectory, so a refused entry does not even create a
  // folder.
  if (!isAllowedDestination(entry.dest)) {
    VY_HLogFmtText(vyrc::kOperationFailed,
                   runTr("Папка '%s' для записи обновленного файла '%s' находится вне папок приложения!"),
                   entry.dest.c_str(), entry.c_str());
    return vyrc::kOperationFailed;
  }
  // The cached file may have changed since it was checked.
  const TCString folder = list_.updateFolder();
  unsigned rc = list_.checkFileHash(entry, folder.c_str());
  if (rc != 0) return rc;
  const TCString source = makePathName(folder.c_str(), entry.c_str());
  int copied = makeDirectory(entry.dest.c_str(), 0755);
  if (copied == 0) copied = copyFile(source.c_str(), makePathName(entry.dest.c_str(), entry.c_str()).c_str());
  if (copied != 0) {
    rc = rtlErrorCode(copied);
    VY_HLogFmtText(rc, runTr("Копирование файла '%s' в '%s'. %s!"), source.c_str(), entry.dest.c_str(),
                   rtlErrorText(copied).c_str());
    return rc;
  }
  VY_HLogFmtText(kUpdateFileSaved, runTr("Обновленный файл '%s' успешно сохранен в папку '%s'."),
                 list_.describeEntry(entry).c_str(), entry.dest.c_str());
  // Both flags together give 5 (1 | 4). In the other run modes a copied exit entry leaves the
  // flags alone.
  if (entry.isExit() && mode_ == kUpdateRunByCommand) context_.resultFlags |= kUpdateMustClose | kUpdateRestartNeeded;
  return 0;
}

// Returns 0 when the program was started. An entry without the exit flag starts with no question;
// an exit entry first needs the user's Yes, if the context has a callback to ask with. stop is set
// only for an entry that is both exit and exclusive.
unsigned TUpdateRun::runEntry(const TCUPFileInfo& entry, bool& stop) {
  stop = false;
  if (!entry.isExit()) return startProgram(entry);
  // Set before the question, so that the callback already sees the flag in the context it is
  // given.
  context_.resultFlags |= kUpdateMustClose;
  if (context_.askUser != nullptr) {
    const TCString question = TCString::format(
        runTr("Для запуска обновления '%s' необходимо закрыть текущую программу.\nСделать это сейчас?"),
        list_.describeEntry(entry).c_str());
    if (context_.askUser(&context_, question.c_str(), kUpdateAskStyleQuestion) != kUpdateAnswerYes) {
      VY_HLogFmtText(vyrc::kCancelled, runTr("Запуск обновления '%s' был отменен."),
                     list_.describeEntry(entry).c_str());
      // Declining clears every flag, including those set by copies earlier in the pass. The entry
      // is not recorded as handled, so a later run offers it again.
      context_.resultFlags = 0;
      return vyrc::kCancelled;
    }
    // Drops the restart flag that an earlier copy may have set: 5 becomes 1, leaving only the
    // request to close.
    context_.resultFlags &= ~kUpdateRestartNeeded;
  }
  const unsigned rc = startProgram(entry);
  if (rc != 0) return rc;
  // Called before the pass writes the revisions, so the callback has to return for this update to
  // be recorded as started.
  if (context_.afterRun != nullptr) context_.afterRun(&context_);
  stop = entry.isExclusive();
  return 0;
}

// The hash check comes before chmod, so only a file with the expected content is made executable.
// Success means the program was started; its end and exit status are not waited for.
unsigned TUpdateRun::startProgram(const TCUPFileInfo& entry) {
  const TCString folder = list_.updateFolder();
  const unsigned checked = list_.checkFileHash(entry, folder.c_str());
  if (checked != 0) return checked;
  const TCString path = makePathName(folder.c_str(), entry.c_str());
  // Started directly: no shell reads its name, and it gets no arguments.
  int error = chmod(path.c_str(), 0700) == 0 ? 0 : errno;
  pid_t pid = 0;
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // posix_spawn returns its error number instead of setting errno, unlike chmod above. The text
  // look-up below is given the negated number.
  if (error == 0) error = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ);
  if (error == 0) {
    VY_HLogFmtText(0, runTr("Запущено обновление '%s'."), list_.describeEntry(entry).c_str());
    return 0;
  }
  const TCString text =
      TCString::format(runTr("Запуск обновления '%s'. %s!"), path.c_str(), rtlErrorText(-error).c_str());
  VY_HLogText(vyrc::kOperationFailed, text.c_str());
  if (context_.askUser != nullptr) context_.askUser(&context_, text.c_str(), kUpdateAskStyleError);
  return vyrc::kOperationFailed;
}

// The update folder exists and only its owner may enter it.
bool prepareUpdateFolder(const TCString& folder) {
  if (folder.isEmpty()) return false;
  // An existing folder skips the creation but still goes through chmod, which narrows wider
  // permissions left on it. If that fails, for instance because another user owns the folder, the
  // run does not start.
  if (!dirExists(folder.c_str()) && makeDirectory(folder.c_str(), 0700) != 0) return false;
  return chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

void setUpdateTrustFile(const char* pemFile) {
  std::lock_guard<std::mutex> guard(updateTrustLock);
  // A null pointer must not be assigned to a std::string, so it is turned into the empty text.
  updateTrustFile = pemFile != nullptr ? pemFile : "";
}

unsigned fetchFile(const char* source, const char* folder, const TCUpdationConfig& settings, int64_t maxBytes) {
  const std::string address = source != nullptr ? source : "";
  if (strncasecmp(address.c_str(), "http", 4) == 0) {
    TCWinHTTP http;
    http.setTimeout(static_cast<int>(getGlobalIntValue("HTTP_TIMEOUT")));
    http.setMaxBytes(maxBytes);
    {
      // The lock covers only the reading of the name, not the download, so setUpdateTrustFile does
      // not wait for a slow transfer.
      std::lock_guard<std::mutex> guard(updateTrustLock);
      http.setTrustFile(updateTrustFile.c_str());
    }
    if (!settings.proxy.isEmpty()) {
      http.setProxy(settings.proxy.c_str());
      if (!settings.proxyUser.isEmpty())
        http.setProxyCredentials(settings.proxyUser.c_str(), settings.proxyPassword.c_str());
    }
    if (http.download(address.c_str(), folder)) return 0;
    // A failed download may leave no error code. The fallback keeps such a failure from being
    // returned as 0, which callers take as success.
    const unsigned rc = http.lastError() != 0 ? static_cast<unsigned>(http.lastError()) : vyrc::kOperationFailed;
    VY_HLogFmtText(rc, runTr("Ошибка загрузки файла обновления по сcылке: '%s'"), address.c_str());
    return rc;
  }
  const int copied = copyFileTo(normalisePath(address.c_str()).c_str(), folder);
  if (copied == 0) return 0;
  const uint32_t rc = rtlErrorCode(copied);
  VY_HLogFmtText(rc, runTr("Копирование файла '%s' в '%s'. %s!"), address.c_str(), folder,
                 rtlErrorText(copied).c_str());
  return rc;
}

bool clearUpdateCache() {
  const TCString folder = getCFGMacroValue("UPDATES");
  if (folder.isEmpty() || !dirExists(folder.c_str())) return false;
  std::error_code failed;
  std::filesystem::directory_iterator files(folder.c_str(), failed);
  if (failed) return false;
  // The iterator does not descend, so subfolders and their contents stay. Files whose type cannot
  // be read are skipped too.
  for (const auto& file : files) {
    const std::string name = file.path().filename().string();
    if (!file.is_regular_file(failed) || TCString(name).containsIC("updateLog.txt")) continue;
    deleteFile(file.path().c_str());
  }
  VY_HLogFmtText(0, "%s", runTr("Кешированные ранее файлы обновлений успешно удалены из локальной папки"));
  return true;
}

unsigned checkForUpdates(int mode, TCUpdationCtx* context, const char* applicationName,
                         const char* registryAddress) {
  // Shared by all calls that pass no context. Having no callbacks, such a run starts exit entries
  // without asking and reports refusals only in the log.
  static TCUpdationCtx processContext;
  TCUpdationCtx& ctx = context != nullptr ? *context : processContext;
  setupApplicationMacros(applicationName);
  openUpdateLog();
  // The "::" is needed because the parameter of the same name hides the function.
  const TCString application = ::applicationName();
  if (application.isEmpty()) {
    VY_HLogFmtText(vyrc::kParameterMissing, "%s", runTr("Не задано имя обновления текущего приложения!"));
    // The list does not exist yet on this path, so the log has to be closed by hand; the later
    // returns leave that to the list's destructor.
    closeUpdateLog();
    return vyrc::kParameterMissing;
  }
  // The list closes the update log when it goes.
  TCUpdateFilesList list(application.c_str());
  if (!prepareUpdateFolder(list.updateFolder())) {
    VY_HLogFmtText(vyrc::kParameterMissing,
                   runTr("Ошибка создания папки обновлений '%s'.Обновление программы производится не будет"),
                   list.updateFolder().c_str());
    return vyrc::kParameterMissing;
  }
  TCUpdationConfig& config = list.config();
  config.loadConfig();
  list.loadRegistryCertificate();
  // Has to follow loadConfig, so that the caller's address takes precedence over the one from the
  // settings.
  if (registryAddress != nullptr) config.href = registryAddress;
  // Only the remaining modes, such as the check at start, obey the settings and the time of the
  // last check. A run by command or for service files goes ahead regardless.
  if (mode != kUpdateRunServiceFiles && mode != kUpdateRunByCommand) {
    if (!config.isStartCheckEnabled() || config.isCheckedRecently()) return kUpdateCheckNotDue;
    VY_HLogFmtText(0, "%s", runTr("Проверка наличия обновлений программы..."));
  }
  ctx.resultFlags = 0;
  TUpdateRun run(mode, ctx, list);
  int count = 0;
  const unsigned rc = run.downloadPass(count);
  if (rc != 0) return rc;
  // Reached only after a successful download pass, so a failed fetch leaves the check due. The
  // check counts as made even if processing then refuses a file; a service-files run does not
  // affect the time.
  if (mode != kUpdateRunServiceFiles) config.markChecked();
  if (count == 0) {
    VY_HLogFmtText(0, "%s", runTr("Обновления отсутствуют."));
    return 0;
  }
  return run.processingPass();
}
