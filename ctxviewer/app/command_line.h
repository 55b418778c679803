// The program's command line: options (with '-' or '/', any case) and one
// container name (the last bare argument). A slash starts an option only for
// the known option names: any other argument starting with '/' is a path.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLine {
  QString containerName;  // the last bare argument, as given
  bool noUpdate = false;  // -noupd
  bool noRestore = false; // -norest
  bool caHsm = false;     // -cahsm
  bool config = false;    // -config
  bool help = false;      // -?, -h, -help
};

// Reads the arguments (without the program's name).
TCommandLine readCommandLine(const QStringList& arguments);
// Reads the arguments and applies them to the run; false when the help text
// was shown and the program must end.
bool parseCommandLine(const QStringList& arguments);
// The help text (translated).
QString commandLineHelpText();
