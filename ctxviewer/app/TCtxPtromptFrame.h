// The container location frame: the kind of container (a file or one of the
// registered device kinds) and its path or device name, with a history of
// entered paths and the last kind kept between runs. In save mode the target
// is checked for old content and write access before the owner accepts it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "rtl/TCString.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TCCompStorage;
class TCFlagsBox;
class THistoryEdit;

// Mode bits shared with the password prompt.
inline constexpr uint32_t kCtxModeSave = 1;

// The value of the file kind in the kind box.
inline constexpr char kFileKind = 0;
// The HSM device kind.
inline constexpr char kHsmKind = '$';

class TCtxPtromptFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TCtxPtromptFrame(QWidget* owner = nullptr);
  ~TCtxPtromptFrame() override;

  void setMode(uint32_t mode) { mode_ = mode; }
  uint32_t mode() const { return mode_; }
  bool saveMode() const { return (mode_ & kCtxModeSave) != 0; }
  void fillKinds();
  void setHistoryName(const TCString& text);
  void setPlainEditKinds(const TCString& kinds) { plainEditKinds_ = kinds; }
  void setLabel(const TCString& text) { deviceLabel_ = text; }
  void setDefaultFileName(const TCString& name) { defaultFileName_ = name; }
  void setContainerName(const TCString& name);
  void setDeviceData(void* data) { deviceData_ = data; }

  QString getPathText() const;
  void setPathText(const QString& text);
  char checkedKind() const;
  void setKind(char kind);
  QWidget* visibleEdit() const;

  // The path as a container name: a file name gets the extension ".pfx".
  TCString getContainerName();
  // The name chosen when the owner accepted.
  const TCString& containerName() const { return containerName_; }
  // Run on the owner's OK: the modal result to keep (0 keeps the owner open).
  int confirmName(int modalResult, const char* password);
  bool checkOverwrite(const TCString& name, const char* password);
  // A folder that cannot take a new file refuses the name.
  bool checkWritable(const TCString& name);

  void Button3Click();
  void flbx1ListHide();
  void Edit1Exit();

  TCFlagsBox* kindBox() const { return flbx1; }
  THistoryEdit* historyEdit() const { return hstEditFN; }
  QLineEdit* plainEdit() const { return edtFN; }
  QPushButton* browseButton() const { return btn1; }
  TCCompStorage* storage() const { return cmpstrg1; }

  // Called with the new kind when the kind changes.
  std::function<void(QObject* sender, char kind)> onKindChange;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void updateEdits(int kind);
  // The stored state is kept under the name of the form the frame sits in.
  void placeOnParent();
  bool hsmAllowed() const;

  QLabel* lbl2;
  QLabel* lbl1;
  TCFlagsBox* flbx1;
  THistoryEdit* hstEditFN;
  QLineEdit* edtFN;
  QPushButton* btn1;
  TCCompStorage* cmpstrg1;

  TCString containerName_;
  void* deviceData_ = nullptr;
  uint32_t mode_ = 0;
  TCString deviceLabel_;
  TCString defaultFileName_;
  TCString plainEditKinds_;
  bool historyNamed_ = false;
};

// The device kind of the container location frame's open dialog filter.
QString containerFileFilter();
