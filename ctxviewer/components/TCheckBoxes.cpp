/*
 * Turns lines of text into check boxes and folds their states into one 32-bit mask and back.
 * SetStrings keeps the lines, rebuilds the boxes from scratch and then lays them out. A box
 * carries its parsed tag as a dynamic property, so masks are computed from the boxes and not by
 * parsing the lines again. The rebuild, the height adjustment and resizeEvent share creating_,
 * which holds back a layout while one of the others is at work.
 */
#include "ctxviewer/components/TCheckBoxes.h"

#include <QCheckBox>

namespace {
constexpr const char* kTagProperty = "Tag";

// "caption|flag" (the '|' after the first character); otherwise all caption.
void splitItem(const QString& line, QString& caption, uint32_t& tag) {
  // The search starts at index 1, so a leading bar belongs to the caption: "|x" is all caption,
  // while "Read|0x10" gives "Read" and tag 16.
  int bar = static_cast<int>(line.indexOf('|', 1));
  if (bar < 1) {
    caption = line;
    tag = 0;
    return;
  }
  caption = line.left(bar).trimmed();
  bool ok = false;
  QString flag = line.mid(bar + 1).trimmed();
  // Parsing as 64 bits lets a flag use bit 31; the cast then keeps the low 32 bits. A flag that is
  // no number gives tag 0, so the box falls back to its plain bit.
  long long v = flag.startsWith("0x", Qt::CaseInsensitive) ? flag.mid(2).toLongLong(&ok, 16) : flag.toLongLong(&ok, 10);
  tag = ok ? static_cast<uint32_t>(v) : 0;
}
}  // namespace

TCheckBoxes::TCheckBoxes(QWidget* parent) : QGroupBox(parent) {}

uint32_t TCheckBoxes::tagOf(const QCheckBox* box) { return box->property(kTagProperty).toUInt(); }

void TCheckBoxes::SetStrings(const QStringList& lines) {
  // Lines past the 32nd are dropped, which keeps every box index a valid shift for a 32-bit value.
  items_ = lines.mid(0, kMaxBoxes);
  createCheckBoxes();
}

void TCheckBoxes::createCheckBoxes() {
  creating_ = true;
  qDeleteAll(boxes_);
  boxes_.clear();
  for (int i = 0; i < items_.size(); ++i) {
    QString caption;
    uint32_t tag = 0;
    splitItem(items_[i], caption, tag);
    auto* box = new QCheckBox(caption, this);
    box->setProperty(kTagProperty, tag);
    box->setFont(font());
    // Hints are read only during the rebuild, so they must be set before the lines to show up.
    if (i < hints_.size()) box->setToolTip(hints_[i]);
    // A change made through Checked reports like a click, as the user's does.
    connect(box, &QCheckBox::toggled, this, [this, box] {
      emit OnClick(box);
      emit OnChekBoxClick(box, flagOf(box));
    });
    // A child added to a parent that is already visible stays hidden until it is shown.
    box->show();
    boxes_ << box;
  }
  creating_ = false;
  ArrangeButtons();
}

uint32_t TCheckBoxes::GetChecked() const {
  uint32_t v = 0;
  for (int i = 0; i < boxes_.size(); ++i) {
    uint32_t tag = tagOf(boxes_[i]);
    // A tag puts in its whole mask, a plain box its position. With a checked box of tag 0x10 and a
    // checked plain box at index 1, v is 0x12; an offset of 4 makes the result 0x120.
    if (tag) v |= boxes_[i]->isChecked() ? tag : 0;
    else v |= uint32_t(boxes_[i]->isChecked()) << i;
  }
  // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test.
  return bitsOffset_ < 32 ? v << bitsOffset_ : 0;
}

void TCheckBoxes::SetChecked(uint32_t mask) {
  uint32_t v = bitsOffset_ < 32 ? mask >> bitsOffset_ : 0;
  for (int i = 0; i < boxes_.size(); ++i) {
    uint32_t tag = tagOf(boxes_[i]);
    // One common bit is enough to check a tagged box: tag 6 is checked by v = 2, and GetChecked
    // then returns 6 for it.
    boxes_[i]->setChecked(tag ? (v & tag) != 0 : ((v >> i) & 1) != 0);
  }
}

void TCheckBoxes::SetIsEnabled(int index, bool on) {
  if (QCheckBox* b = GetButtons(index)) b->setEnabled(on);
}
bool TCheckBoxes::GetIsEnabled(int index) const { return GetButtons(index) && GetButtons(index)->isEnabled(); }
void TCheckBoxes::SetIsChecked(int index, bool on) {
  if (QCheckBox* b = GetButtons(index)) b->setChecked(on);
}
bool TCheckBoxes::GetIsChecked(int index) const { return GetButtons(index) && GetButtons(index)->isChecked(); }

void TCheckBoxes::ShowButtons(bool on) {
  for (QCheckBox* b : boxes_) b->setVisible(on);
}

// Goes by position alone; tags and bitsOffset_ play no part here or in GetEnabledFlag.
void TCheckBoxes::SetEnabledFlag(uint32_t mask) {
  for (int i = 0; i < boxes_.size(); ++i) boxes_[i]->setEnabled((mask >> i) & 1);
}

uint32_t TCheckBoxes::GetEnabledFlag() const {
  uint32_t m = 0;
  for (int i = 0; i < boxes_.size(); ++i) m |= uint32_t(boxes_[i]->isEnabled()) << i;
  return m;
}

int TCheckBoxes::indexOf(const QCheckBox* box) const { return std::max(0, static_cast<int>(boxes_.indexOf(box))); }

// Built from the position, not the tag, and wrapped round: index 30 with offset 4 gives bit 2.
uint32_t TCheckBoxes::flagOf(const QCheckBox* box) const { return 1u << ((indexOf(box) + bitsOffset_) % 32); }

// Boxes go down a column; those that do not fit start a second column at half width.
void TCheckBoxes::ArrangeButtons() {
  if (boxes_.isEmpty()) return;
  const int h = fontMetrics().boundingRect("Q").height();
  int top = h, left = 4;
  for (int i = 0; i < boxes_.size(); ++i) {
    QCheckBox* b = boxes_[i];
    int bh = b->sizeHint().height();
    if (top + bh >= height()) {
      top = h;
      int column = (width() - 4) / 2;
      left += column;
      // The boxes placed so far had the full width and must make room. At width 204 the column is
      // 100, so they shrink to 100 and the next box starts at x = 104.
      for (int j = 0; j < i; ++j) boxes_[j]->resize(column, boxes_[j]->height());
    }
    b->setGeometry(left, top, std::max(0, width() - left - 2), bh);
    top += bh + 2;
  }
  AjustSize();
}

void TCheckBoxes::AjustSize() {
  if (!ajustHeight_ || boxes_.isEmpty()) return;
  int wanted = 0;
  if (boxes_.size() == 1) {
    wanted = boxes_[0]->geometry().bottom() + 1 + 4;
  } else {
    for (int i = 0; i + 1 < boxes_.size(); ++i) {
      // A change of x marks the end of the first column, whose last box decides the height.
      if (boxes_[i]->x() != boxes_[i + 1]->x()) {
        wanted = boxes_[i]->geometry().bottom() + 1 + 2;
        break;
      }
      wanted = boxes_[i + 1]->geometry().bottom() + 1 + 2;
    }
  }
  // The group box is only ever made lower, never higher.
  if (wanted > 0 && wanted < height()) {
    creating_ = true;  // the boxes keep their places
    resize(width(), wanted);
    creating_ = false;
  }
}

void TCheckBoxes::resizeEvent(QResizeEvent* e) {
  QGroupBox::resizeEvent(e);
  if (!creating_) ArrangeButtons();
}
