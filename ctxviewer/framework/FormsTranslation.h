// Form translation: forms are built with Russian texts; a translator on a
// form replaces the user-visible texts of the form's object tree by their
// translations into the current interface language before the form is first
// shown, can build a language-choice menu, and (the first translator, with
// UseMarkers) translates every other form without a translator of its own
// when it becomes active, once per language.
//
// The property names of PropsToChange are published properties of that name
// or, on Qt's widgets, the texts they stand for: "Caption" the window title
// of a form, the text of labels, buttons and actions, the title of group
// boxes and menus, the tab texts of tab widgets; "Hint" tool tips (also of
// tabs); "Items" the item texts of combo boxes and list widgets.
//
// One value is translated thus: an empty value is left alone; CRs are
// removed; trailing blanks are cut; the translation (or the text itself)
// has each backslash-n turned into a line break.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "rtl/TCString.h"

class QAction;
class QWidget;

// Shows the language-change notice: text, dialog kind, button set.
using TCFTrMessageFuncs = std::function<void(const QString& text, int kind, unsigned buttons)>;

class TCFormTranslator : public QObject {
  Q_OBJECT
  Q_PROPERTY(int DefLanguageID MEMBER defLanguageID_)
  Q_PROPERTY(QString PropsToChange READ GetPropsToChange WRITE SetPropsToChange)
  Q_PROPERTY(QMenu* SelectLanguageMenuItem READ langMenuItem WRITE SetLangMenuItem)
  Q_PROPERTY(bool Active MEMBER active_)
  Q_PROPERTY(bool UseMarkers MEMBER useMarkers_)

 public:
  static constexpr const char* kDefaultProps = "Caption,Hint,Items";
  explicit TCFormTranslator(QObject* owner);
  ~TCFormTranslator() override;

  // The first translator made (null once it is gone).
  static TCFormTranslator* mainTranslator();

  // Once the form is built (run before its first show, or called earlier):
  // the language menu, the form's texts, the hook for other forms.
  void Loaded();
  void TranslateFormCaptions();
  Q_INVOKABLE void translateComponentProps(QObject* component);
  // Translates a form without a translator of its own once per language.
  void checkFormPropsTranslation(QWidget* form);
  void initLangMenuItem();
  void newLangMenuItem(QMenu* menu);

  QString GetPropsToChange() const { return propNames_.join(','); }
  void SetPropsToChange(const QString& names);
  QMenu* langMenuItem() const { return langMenu_; }
  void SetLangMenuItem(QMenu* menu) { langMenu_ = menu; }

  TCFTrMessageFuncs OnMessage;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChangeLanguageClick(QAction* item, bool checkedNow);
  QWidget* ownerForm() const;

  int defLanguageID_ = 0;
  QStringList propNames_;
  QPointer<QMenu> langMenu_;
  bool active_ = false;
  bool useMarkers_ = false;
  bool loaded_ = false;
  bool hookedActivation_ = false;
};

// Records the language a form without a translator was last translated into.
class TCFormTranslMarker : public QObject {
  Q_OBJECT
 public:
  explicit TCFormTranslMarker(QObject* form) : QObject(form) {}
  int language = -1;
};

// Translates a tree made at run time with the main translator's names (or
// the default ones).
void translateComponentProperties(QObject* component);
// A text in the current language; an untranslated text comes back as the
// same (shared) string.
QString vlmTranslateStringW(const QString& text);
TCString vlmTranslateStringAS(const TCString& text);
QString vlmTranslateStringUN(const QString& text);
