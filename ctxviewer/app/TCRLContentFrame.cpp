/*
 * Shows a CRL's revoked entries in a table under a row of filter controls. Four check boxes each
 * switch one condition; a toggle enables the matching editor and, when at least one box is
 * checked, the filter and clear actions. Filtering copies the checked conditions into the filter
 * owned by the list's model and has the model rebuild its rows, while clearing drops them and
 * rebuilds. The constructor restores the saved settings as its last work, once the widgets exist,
 * and the destructor saves them before the model is deleted.
 */
#include "ctxviewer/app/TCRLContentFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

#include "api/db/db_filter.h"
#include "ctxviewer/app/TCSimleCrlView.h"
#include "ctxviewer/components/TCDescriptedFlagsBox.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/framework/registry.h"
#include "rtl/timeutil.h"

namespace {
constexpr const char* kCrlFrameStateKey = "Software\\Velmar\\CRView";
constexpr const char* kCrlSerialHistoryKey = "Software\\Velmar\\CRLViewForm";
constexpr int kCrlSerialHistorySize = 20;
// The upper date bound takes in the whole day it names.
constexpr time_t kCrlLastSecondOfDay = 86399;
}  // namespace

// The order matters: the boxes are connected to boxClicked as they are made, and that slot uses
// the editors, actions and buttons. No box may therefore change state before these exist, which is
// why restoreState comes near the end.
TCRLContentFrame::TCRLContentFrame(QWidget* owner) : QWidget(owner) {
  setObjectName("TCRLContentFrame");
  view_ = new TCSimleCrlView(TCSimleCrlView::kSortIndex, this);
  view_->setObjectName("crlView");

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  auto* filters = new QGridLayout();
  top->addLayout(filters);

  auto makeBox = [this](const char* name, const char* caption) {
    auto* box = new QCheckBox(trText(caption), this);
    // The object name is also part of the saved value's name, "chk1.Checked" for the first box, so
    // renaming a box loses its saved state.
    box->setObjectName(name);
    connect(box, &QCheckBox::toggled, this, [this, box] { boxClicked(box); });
    return box;
  };
  chk1 = makeBox("chk1", "Сер. № сертфиката");
  chk2 = makeBox("chk2", "Причина отзыва");
  chk3 = makeBox("chk3", "Отозван с");
  chk4 = makeBox("chk4", "Отозван. по");

  chedt3 = new TCompoundHistoryEdit(this);
  chedt3->setObjectName("chedt3");
  chedt3->SetMaxHistCount(kCrlSerialHistorySize);
  chedt3->setRegParams(kCrlSerialHistoryKey, "chedt3", true);
  RevokeReason = new TCDescriptedFlagsBox(this);
  RevokeReason->setListType(TCCheckListTypes::clsSingleSelection);
  RevokeReason->setHideListOnSelect(true);
  RevokeReason->setReadOnly(true);
  RevokeReason->SetName("RevokeReason");
  uxdtmpckr1 = new TUXDateTimePicker(this);
  uxdtmpckr1->setObjectName("uxdtmpckr1");
  uxdtmpckr2 = new TUXDateTimePicker(this);
  uxdtmpckr2->setObjectName("uxdtmpckr2");
  // Both pickers start at today's date. The first one is overwritten later if a saved text is
  // found.
  for (TUXDateTimePicker* p : {uxdtmpckr1, uxdtmpckr2}) {
    p->SetKind(TUXDateTimePicker::dtkDate);
    p->SetUXDateTime(today(false));
  }

  actFilter = new QAction(trText("Фильтровать"), this);
  actFilter->setObjectName("actFilter");
  actClear = new QAction(trText("Сбросить"), this);
  actClear->setObjectName("actClear");
  actAll = new QAction(trText("Все"), this);
  actAll->setObjectName("actAll");
  btnFilter = new QPushButton(actFilter->text(), this);
  btnFilter->setObjectName("btnFilter");
  btnClear1 = new QPushButton(actClear->text(), this);
  btnClear1->setObjectName("btnClear1");
  // A plain push button has no link to an action, so one is made here: a click triggers the
  // action, and a change of the action's enabled state is passed on to the button.
  for (const auto& bound : {std::pair{btnFilter, actFilter}, std::pair{btnClear1, actClear}}) {
    QPushButton* button = bound.first;
    QAction* action = bound.second;
    // Keeps Enter in a surrounding dialog from pressing these buttons by default.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  }
  connect(actFilter, &QAction::triggered, this, &TCRLContentFrame::actFilterExecute);
  connect(actClear, &QAction::triggered, this, &TCRLContentFrame::actClearExecute);

  filters->addWidget(chk1, 0, 0);
  filters->addWidget(chedt3, 0, 1);
  filters->addWidget(chk3, 0, 2);
  filters->addWidget(uxdtmpckr1, 0, 3);
  filters->addWidget(btnFilter, 0, 4);
  filters->addWidget(chk2, 1, 0);
  filters->addWidget(RevokeReason, 1, 1);
  filters->addWidget(chk4, 1, 2);
  filters->addWidget(uxdtmpckr2, 1, 3);
  filters->addWidget(btnClear1, 1, 4);
  filters->setColumnStretch(1, 1);

  alv1 = new QTableView(this);
  // The model uses this name as the section under which it stores the column widths.
  alv1->setObjectName("alv1");
  alv1->setSelectionBehavior(QAbstractItemView::SelectRows);
  alv1->setSelectionMode(QAbstractItemView::SingleSelection);
  alv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  alv1->setShowGrid(true);
  alv1->setWordWrap(false);
  alv1->verticalHeader()->hide();
  // Rows of one height: the list never measures its rows one by one.
  alv1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The height follows the list's font, with 6 pixels to spare.
  alv1->verticalHeader()->setDefaultSectionSize(alv1->fontMetrics().height() + 6);
  alv1->horizontalHeader()->setStretchLastSection(false);
  alv1->horizontalHeader()->setHighlightSections(false);
  top->addWidget(alv1, 1);

  cmpstrg1 = new TCCompStorage(this);
  cmpstrg1->setObjectName("cmpstrg1");
  cmpstrg1->setProperty("RegKey", QString(kCrlFrameStateKey));
  cmpstrg1->setProperty("ValueName", QString(TCCompStorage::kFormNameMarker));
  // This class calls restore and store itself, in restoreState and storeState.
  cmpstrg1->setProperty("Manual", true);
  // The part before the dot is the name given to the reason box above. The other settings are
  // saved one by one in storeState.
  cmpstrg1->SetStoredProps({"RevokeReason.Checked"});
  cmpstrg1->SetRootComponent(this);

  // The boxes stay disabled until showCRL finds entries. Restoring can still check a disabled box,
  // and its editor then becomes enabled as well.
  for (QCheckBox* box : {chk1, chk2, chk3, chk4}) box->setEnabled(false);
  restoreState();
  // Needed although toggles do the same: a box restored as unchecked does not change, so it sends
  // no signal and its editor would stay enabled.
  enableEditors();
  updateActions();
}

// The child widgets still exist here, since QWidget deletes them only after this body, so their
// values can be read.
TCRLContentFrame::~TCRLContentFrame() {
  storeState();
  // The view stores the column widths while its list still exists.
  delete view_;
  view_ = nullptr;
}

// Numbers start at 1; any other number gives null.
QCheckBox* TCRLContentFrame::filterBox(int i) const {
  switch (i) {
    case 1: return chk1;
    case 2: return chk2;
    case 3: return chk3;
    case 4: return chk4;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- state

void TCRLContentFrame::restoreState() {
  // Covers the stored properties, here the reason's selection. The remaining values are read by
  // name below, and a missing one means unchecked or empty.
  cmpstrg1->restore();
  for (QCheckBox* box : {chk1, chk2, chk3, chk4})
    box->setChecked(cmpstrg1->loadInt((box->objectName() + ".Checked").toUtf8().constData(), 0) != 0);
  chedt3->setText(cmpstrg1->loadString("chedt3.Text", QString()));
  const QString from = cmpstrg1->loadString("uxdtmpckr1.Text", QString());
  // With no saved text the picker keeps today's date from the constructor.
  if (!from.isEmpty()) uxdtmpckr1->setTextValue(u8(from));
  const uint32_t width = cmpstrg1->loadInt("Width", 0);
  // A width of 0 means that none was saved, so the present size stays. The height is not saved.
  if (width > 0) resize(static_cast<int>(width), height());
}

void TCRLContentFrame::storeState() {
  TCRegistryBatch batch;  // one save of the store for all the values
  cmpstrg1->store();
  for (QCheckBox* box : {chk1, chk2, chk3, chk4})
    cmpstrg1->saveInt(box->isChecked() ? 1 : 0, (box->objectName() + ".Checked").toUtf8().constData());
  cmpstrg1->saveString(chedt3->text(), "chedt3.Text");
  cmpstrg1->saveString(qs(uxdtmpckr1->getTextValue()), "uxdtmpckr1.Text");
  cmpstrg1->saveInt(static_cast<uint32_t>(width()), "Width");
  batch.finish();
}

// ---------------------------------------------------------------- list

void TCRLContentFrame::showCRL(TVyXCrl* crl) {
  // The columns must be in place before setCRL fills the list, because the rebuild resets the
  // model with them.
  view_->attachListView(alv1, TCSimleCrlView::kColumns, TCSimleCrlView::kColumnCount);
  view_->setCRL(crl, true);
  // count() is the number of entries that passed the filter in force, not the CRL's total.
  const bool any = crl != nullptr && view_->count() > 0;
  for (QCheckBox* box : {chk1, chk2, chk3, chk4}) box->setEnabled(any);
}

// ---------------------------------------------------------------- filter

void TCRLContentFrame::boxClicked(QCheckBox*) {
  enableEditors();
  updateActions();
}

// Looks only at whether a box is checked, not at whether it is enabled.
void TCRLContentFrame::enableEditors() {
  chedt3->setEnabled(chk1->isChecked());
  RevokeReason->setEnabled(chk2->isChecked());
  uxdtmpckr1->setEnabled(chk3->isChecked());
  uxdtmpckr2->setEnabled(chk4->isChecked());
}

void TCRLContentFrame::updateActions() {
  // One condition is enough to make filtering or clearing worthwhile; with none, both actions are
  // disabled.
  const bool any = chk1->isChecked() || chk2->isChecked() || chk3->isChecked() || chk4->isChecked();
  actFilter->setEnabled(any);
  actClear->setEnabled(any);
  btnFilter->setEnabled(any);
  btnClear1->setEnabled(any);
}

void TCRLContentFrame::actFilterExecute() {
  // Starts from an empty filter, so a condition whose box has since been unchecked does not
  // linger.
  view_->clearFilter();
  TVyXDBFilter& f = view_->filter();
  if (chk1->isChecked()) {
    // Blanks around a pasted number would spoil the match with the entry's serial text. The
    // trimmed form also goes into the history.
    const TCString serial = u8(trimBlanks(chedt3->text()));
    f.setSerialNumber(serial.c_str());
    chedt3->AddHistoryStr(serial);
  }
  if (chk2->isChecked()) {
    // Reason 0 (unspecified) is a condition too: the bit is set by hand.
    f.setRevokeReason(static_cast<int32_t>(RevokeReason->GetChecked()));
    f.UsedFields |= TVyXDBFilter::fRevokeReason;
  }
  // The bounds are independent: with one box checked the range stays open on the other side. For
  // the upper bound, a picker value of midnight plus 86399 seconds gives 23:59:59 of the same day.
  if (chk3->isChecked()) f.setBound(TVyXDBFilter::kRevokationDateFrom, uxdtmpckr1->GetUXDateTime());
  if (chk4->isChecked())
    f.setBound(TVyXDBFilter::kRevokationDateTo, uxdtmpckr2->GetUXDateTime() + kCrlLastSecondOfDay);
  // Starts over from the first entry, as entries left out by the previous filter may be admitted
  // now.
  view_->rebuild(0);
}

// The editors keep their contents. The rows shown also stay until a rebuild, which actClearExecute
// does itself and setCRL does when asked to.
void TCRLContentFrame::resetFilter() {
  for (QCheckBox* box : {chk1, chk2, chk3, chk4}) box->setChecked(false);
  view_->clearFilter();
  enableEditors();
  updateActions();
}

void TCRLContentFrame::actClearExecute() {
  resetFilter();
  view_->rebuild(0);
}
