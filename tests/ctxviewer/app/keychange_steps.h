// The user's steps of a key change that the CA-action tests share: a
// container with due keys opened and the change accepted, the owner-data
// editor accepted (with a new password when it asks for one) and the log
// view that follows it closed, its text kept.
#pragma once

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TEditUserParmsForm.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/gui_test_env.h"

namespace caactions {

inline constexpr const char* kNewPassword = "Nov1-Parol";

struct EditorSeen {
  bool shown = false;
  bool passwordShown = false;
};

// Closes the next log view, keeping its text.
inline void keepLogView(std::string* text, const std::string& shot) {
  guitest::onModalOf("TLogGrabViewForm", [text, shot](QWidget* w) {
    auto* v = static_cast<TLogGrabViewForm*>(w);
    *text = v->text().toStdString();
    guitest::saveScreenshot(v, shot);
    v->done(2);
  });
}

// Accepts the next owner-data editor as a user would (the new password twice
// when it asks for one); the log view of the action that follows is kept.
inline void acceptEditor(EditorSeen* seen, std::string* logText, const std::string& shot) {
  guitest::onModalOf("TEditUserParmsForm", [seen, logText, shot](QWidget* w) {
    auto* form = static_cast<TEditUserParmsForm*>(w);
    seen->shown = true;
    seen->passwordShown = !form->passwordGroup()->isHidden();
    if (seen->passwordShown) {
      QTest::keyClicks(form->passwordEdit(), kNewPassword);
      QTest::keyClicks(form->passwordConfirm(), kNewPassword);
    }
    guitest::saveScreenshot(form, shot + "_editor");
    keepLogView(logText, shot + "_log");
    QTest::mouseClick(form->acceptButton(), Qt::LeftButton);
    if (form->isVisible()) {
      ADD_FAILURE() << "the editor stayed open";
      form->QDialog::done(QDialog::Rejected);
    }
  });
}

// The next open prompt gets the file and the password "pw", then OK.
inline void answerOpenPrompt(const std::string& file) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [file](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(file));
    p->passwordEdit()->setText("pw");
    p->Timer1Timer();
    p->okButton()->click();
  });
}

// Answers the opening of a container whose keys are due: the prompt gets the
// file and the password "pw", the question of the change "Да", the editor is
// accepted (acceptEditor) and the log view that follows is kept.
inline void answerOpenWithKeyChange(const std::string& file, EditorSeen* editor, std::string* logText,
                                    const std::string& shot) {
  answerOpenPrompt(file);
  guitest::onModalOf("TLogGrabViewForm", [editor, logText, shot](QWidget* w) {
    auto* v = static_cast<TLogGrabViewForm*>(w);
    guitest::saveScreenshot(v, shot + "_question");
    acceptEditor(editor, logText, shot);
    v->yesButton()->click();
  });
}

}  // namespace caactions
