// A shown list view with columns and rows made by the test.
#pragma once

#include <QHeaderView>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "ctxviewer/components/TCAdvancedListView.h"

namespace listtest {

// The form is the view's parent, so the raw view pointer is good for as long as this object lives.
// Tests send mouse and key events to the view, which is why the form is really shown and the view
// given the focus.
struct ShownList {
  QWidget form;
  TCAdvancedListView* view;
  // The first caption names column 0; each row lists caption and sub-items.
  ShownList(const std::vector<const char*>& captions, const std::vector<std::vector<const char*>>& rows) {
    form.setObjectName("frmList");
    view = new TCAdvancedListView(&form);
    view->setObjectName("lvList");
    for (const char* c : captions) view->Columns()->Add(QString::fromUtf8(c), 90);
    for (const auto& r : rows) {
      QStringList subs;
      for (size_t i = 1; i < r.size(); ++i) subs << QString::fromUtf8(r[i]);
      // r[0] is read without a check, so each row needs at least a caption.
      view->AddItem(QString::fromUtf8(r[0]), subs);
    }
    // Each column is 90 wide, so three columns give 274 pixels, and every header section lies in
    // view where a click can reach it.
    view->resize(90 * static_cast<int>(captions.size()) + 4, 160);
    form.resize(view->size());
    form.show();
    view->setFocus();
  }
  std::vector<std::string> column(int c) const {
    std::vector<std::string> out;
    for (int i = 0; i < view->Count(); ++i) {
      const QString* t = view->Item(i).text(c);
      out.push_back(t ? t->toStdString() : "<none>");
    }
    return out;
  }
  void clickHeader(int section) {
    QHeaderView* h = view->header();
    // The click goes to the viewport, which receives the header's mouse events, at the middle of
    // the section: a section at 90 with width 90 is hit at x = 135.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
  }
};

}  // namespace listtest
