// Shared dialogs of the program's windows: viewing or confirming one PKI
// object, the file-open and file-save dialogs with the program's filters,
// saving and loading certificates and requests, the HTML background of the
// viewers, tool-bar separator clean-up and the region list of address editors.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "rtl/TCString.h"

class QToolBar;
class QWidget;
class TVyX509;
class TVyX509Base;

// The background of every HTML viewer of the container views (0xFCFFFF as a
// Windows colour value: blue in the high byte).
QColor htmlBackgroundColor();
// A Windows colour value (0x00BBGGRR) as a Qt colour.
QColor colorFromBGR(unsigned bgr);

// The tool-bar image switch of the object-list editor (the second image list)
// and the owner-data editor's switch.
inline constexpr int kObjListToolbarImages = 1;
inline constexpr int kOwnerDataEditorSwitch = 0;

// The 25 region names offered by address editors, in their fixed order.
const QStringList& regionNames();

// Shows the object in the object view: confirm = accept or refuse (mode 0),
// otherwise viewing only (mode 3); the title (a source-language text) is
// translated here. The view's modal result (1 when accepted).
int showObject(TVyX509Base* object, bool confirm, const char* title);

// The active window, or the main window when none is active.
QWidget* activeOrMainForm();

// A Windows filter "A|*.x|B|*.y" as a Qt name-filter list "A (*.x)", "B (*.y)".
QStringList qtNameFilters(const QString& windowsFilter);

// Qt's own file dialogs (not native ones). `file` is in and out: a given name
// starts the dialog in its folder with its name. True when OK was chosen.
bool openFileDialog(TCString& file, const char* title, const char* filter, const char* defaultExtension);
bool saveFileDialog(TCString& file, const char* title, const char* filter, const char* defaultExtension);

// Typed dialogs; titles and filters are translated.
bool chooseCertificateToOpen(TCString& file, const char* title);
bool chooseCertificateToSave(TCString& file);
bool chooseRequestToSave(TCString& file, bool signedForm, const char* title);
bool chooseSignedRequestToSave(TCString& file, const char* title);

// The file name a certificate is proposed under: a CA certificate's subject
// serial, otherwise the owner's transliterated common name; with ".crt".
TCString proposedCertificateName(TVyX509& certificate);
// Whether a chosen name is written in PEM form (its extension is ".pem" in any case).
bool isPemFileName(const TCString& file);

// Saves into a file the user chooses (asked again after a failed write);
// false when cancelled.
bool saveCertificate(TVyX509* certificate);
bool saveRequest(TVyX509Base* request);

// Reads a certificate from a file the user chooses; with `confirm` the user
// accepts it in the object view first (a refused one asks for a file again).
bool loadCertificateFile(const char* title, TVyX509& certificate, bool confirm);

// Deletes a separator that is followed, among the visible items, by another separator.
void removeDoubledSeparators(QToolBar* toolBar);

// Gives an HTML viewer the program's background; false for any other control.
bool applyHtmlBackground(QWidget* control);

// Fills a compound history editor with the region names (read-only, 10 rows,
// history not saved, button shown).
void fillRegionEditor(QWidget* control);

// The program has no object database attached: always 0, outputs untouched.
int lookupObjectStatus(const char* name, TCString* commonName, TCString* profileCaption);

// HTML-escaped UTF-8 text as a QString.
QString htmlEscaped(const TCString& text);
