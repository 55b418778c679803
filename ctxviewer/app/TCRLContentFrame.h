// The frame below a CRL's description in the object view: the CRL's revoked
// entries in an owner-data list sorted by any column, filtered by serial
// number, revocation reason and revocation-date range. The filter settings
// are kept between runs.
#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QPushButton;
class QTableView;
class TCCompStorage;
class TCDescriptedFlagsBox;
class TCSimleCrlView;
class TCompoundHistoryEdit;
class TUXDateTimePicker;
class TVyXCrl;

class TCRLContentFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TCRLContentFrame(QWidget* owner = nullptr);
  // Stores the filter settings, then the list's column widths.
  ~TCRLContentFrame() override;

  // Lists the CRL's entries (none: an empty list); the four filter boxes are
  // enabled exactly when some entry is listed.
  void showCRL(TVyXCrl* crl);
  // Unchecks the four filter boxes and drops the filter, without listing anew.
  void resetFilter();

  void actFilterExecute();
  void actClearExecute();

  TCSimleCrlView* view() const { return view_; }
  QTableView* list() const { return alv1; }
  // The filter boxes 1-4: serial number, reason, revoked from, revoked until.
  QCheckBox* filterBox(int i) const;
  TCompoundHistoryEdit* serialEdit() const { return chedt3; }
  TCDescriptedFlagsBox* reasonBox() const { return RevokeReason; }
  TUXDateTimePicker* fromPicker() const { return uxdtmpckr1; }
  TUXDateTimePicker* toPicker() const { return uxdtmpckr2; }
  QAction* filterAction() const { return actFilter; }
  QAction* clearAction() const { return actClear; }
  QPushButton* filterButton() const { return btnFilter; }
  QPushButton* clearButton() const { return btnClear1; }
  TCCompStorage* storage() const { return cmpstrg1; }

 private:
  void boxClicked(QCheckBox* box);
  void enableEditors();
  void updateActions();
  void restoreState();
  void storeState();

  TCSimleCrlView* view_;
  QTableView* alv1;
  QCheckBox* chk1;
  QCheckBox* chk2;
  QCheckBox* chk3;
  QCheckBox* chk4;
  TCompoundHistoryEdit* chedt3;
  TCDescriptedFlagsBox* RevokeReason;
  TUXDateTimePicker* uxdtmpckr1;
  TUXDateTimePicker* uxdtmpckr2;
  QAction* actFilter;
  QAction* actClear;
  QAction* actAll;
  QPushButton* btnFilter;
  QPushButton* btnClear1;
  TCCompStorage* cmpstrg1;
};
