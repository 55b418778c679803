/*
 * Turns the argument list into a TCommandLine and acts on it in two ways. readCommandLine only
 * collects and changes no global state, so both callers can run it on the same arguments.
 * answerOnTerminal prints help or version text without applying any option, while parseCommandLine
 * writes the options to the process-wide switches and checks the container name. Both ask
 * answersOnTerminal, so they agree on which requests need no window.
 */
#include "ctxviewer/app/command_line.h"

#include <cstdio>
#include <cstdlib>

#include "api/devices/storage_kinds.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/modules.h"
#include "rtl/translate.h"

namespace {

// Expects the name in lower case without its first character. The entry "-help" is what lets
// "/-help" become "--help".
bool isKnownOption(const QString& name) {
  static const QStringList known = {"noupd", "norest", "cahsm", "config", "?", "h", "help", "-help"};
  return known.contains(name);
}

}  // namespace

TCommandLine readCommandLine(const QStringList& arguments) {
  TCommandLine line;
  for (const QString& argument : arguments) {
    QString option = argument.toLower();
    // "/CONFIG" becomes "-config" here, while "/home/a.key" leaves "home/a.key", which is not in
    // the list, and so stays a path.
    if (option.startsWith('/') && isKnownOption(option.mid(1))) option[0] = '-';
    if (option.startsWith('-')) {
      if (option == "-noupd") line.noUpdate = true;
      else if (option == "-norest") line.noRestore = true;
      else if (option == "-cahsm") line.caHsm = true;
      else if (option == "-config") line.config = true;
      if (option == "-?" || option == "-h" || option == "-help" || option == "--help") {
        line.help = true;
        line.onTerminal = option == "-h" || option == "--help";
        // Reading stops at the help request: "-norest -? a.key" keeps noRestore but leaves
        // containerName empty.
        return line;
      }
      if (option == "--version") {
        line.version = line.onTerminal = true;
        return line;
      }
      // An unknown option is skipped silently and is never taken for a container name.
      continue;
    }
    // Stores the argument and not its lower-case copy, because file names are case-sensitive. A
    // later bare argument replaces an earlier one.
    line.containerName = argument;
  }
  return line;
}

QString commandLineHelpText() {
  // Continuation lines are indented by 58 and 14 blanks.
  const struct {
    int indent;
    const char* text;
  } lines[] = {
      {0, "Командная строка:"},
      {0, "VyX509_CTXViewer <имя контейнера личных ключей> [-noupd] [-norest] [-cahsm] [-config] [-?|-h|--version] где:"},
      {0, "    имя контейнера личных ключей - полный путь к файлу или имя ностителя"},
      {58, "c контейнером личных ключей;"},
      {0, "    -noupd  - не проверять наличие обновлений при старте;"},
      {0, "    -norest - не восстанавливать сохраненные размеры и позицию"},
      {14, "окон и элементов управления в процессе работы программы;"},
      {0, "    -cahsm  - разрешить работу со служебными HSM-токенами ЦСК (OCSP, TSA и т.д.);"},
      {0, "    -config - показать диалог редактирования конфигурации в процессе старта;"},
      {0, "    -?, или -help - вывод данного окна справки;"},
      {0, "    -h, или --help - вывод справки в терминал;"},
      {0, "    --version - вывод версии программы в терминал."},
  };
  // Each line is translated without its indent, so the blanks are not part of the lookup text.
  QStringList out;
  for (const auto& line : lines) out << QString(line.indent, ' ') + trText(line.text);
  return out.join('\n');
}

// Decides from the environment alone and opens no connection, so it can run before a QApplication
// exists.
bool displayAvailable() {
  const char* wanted = getenv("QT_QPA_PLATFORM");
  const auto set = [](const char* name) {
    const char* value = getenv(name);
    // A variable that is set but empty counts as not set.
    return value != nullptr && *value != '\0';
  };
  if (wanted == nullptr || *wanted == '\0') return set("DISPLAY") || set("WAYLAND_DISPLAY");
  // Qt tries the platforms of the list in turn; offscreen and the like need no display.
  for (const QString& platform : QString::fromLocal8Bit(wanted).split(';', Qt::SkipEmptyParts)) {
    if (platform.startsWith("xcb")) {
      if (set("DISPLAY")) return true;
    } else if (platform.startsWith("wayland")) {
      if (set("WAYLAND_DISPLAY")) return true;
    } else {
      // One usable platform in the list is enough: "wayland;xcb" with only DISPLAY set passes at
      // the second entry.
      return true;
    }
  }
  return false;
}

bool answersOnTerminal(const TCommandLine& line) { return line.onTerminal || (line.help && !displayAvailable()); }

bool answerOnTerminal(const QStringList& arguments) {
  const TCommandLine line = readCommandLine(arguments);
  if (!answersOnTerminal(line)) return false;
  const QString text = line.version
                          ? "VyX509_CTXViewer " + QString::fromUtf8(TCModuleVersionInfo(nullptr).asString().c_str())
                          : commandLineHelpText();
  std::fputs((text + '\n').toUtf8().constData(), stdout);
  // Flushed at once, so the text is out before the caller goes on to end the program.
  std::fflush(stdout);
  return true;
}

bool parseCommandLine(const QStringList& arguments) {
  const TCommandLine line = readCommandLine(arguments);
  // Options before a help request have taken effect, as they were read.
  if (line.noUpdate) setNoStartUpdate(true);
  // The switches are set before the help checks below, so they hold even when the function returns
  // false.
  if (line.noRestore) cstNoRestoreComponens();
  if (line.caHsm) caHsmMode = true;
  if (line.config) configAtStart = true;
  if (answersOnTerminal(line)) return false;  // main answered it before the program started
  if (line.help) {
    // On the terminal it was started from, and in the help box.
    std::fputs((commandLineHelpText() + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
    showMessageView(commandLineHelpText(), mkInformation, msgButton(mbOK));
    return false;
  }
  if (line.containerName.isEmpty()) return true;
  const TCString name = u8(line.containerName);
  // A file that is not there is said before any password is asked; the
  // prompt then opens without it.
  if (VyX_GetContainerType(name.c_str()) == 0 && !fileExists(name.c_str())) {
    const TCString text =
        TCString::format(vlmTranslateString("Файл контейнера личных ключей \"%s\" не найден!"), name.c_str());
    showMessageView(qs(text), mkError, msgButton(mbOK));
    // A missing file does not end the start: the result is true and commandLineContainerName stays
    // unset.
    return true;
  }
  // Reached for a name that has a non-zero container type, which skips the file check, or for a
  // file that exists.
  commandLineContainerName = name.str();
  return true;
}
