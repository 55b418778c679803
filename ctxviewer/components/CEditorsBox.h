// A scrolling box of captioned editors, one per edit entry (or per
// sub-entry of a complex entry): filled from the entries' values, and the
// edited values written back into the entries.
#pragma once

#include <functional>
#include <vector>

#include <QScrollArea>

#include "core/descr/edit_entry.h"
#include "ctxviewer/components/TCompoundEdit.h"

class QLabel;
class TUXDateTimePicker;

// A field's caption as the editors show it: its name (the configured caption
// or the object's long name) in the interface language, with "*" after it
// when asked to mark a field that must be filled.
QString entryCaption(const TCXEditsEntry* entry, bool markRequired);

class TCEditorsBox : public QScrollArea {
  Q_OBJECT
  Q_PROPERTY(bool ReadOnly READ readOnly WRITE SetReadOnly)
  Q_PROPERTY(bool DebugMode MEMBER debugMode_)
  Q_PROPERTY(bool MarkRequiredFields MEMBER markRequired_)
  Q_PROPERTY(bool SaveValues MEMBER saveValues_)
  Q_PROPERTY(bool TextAsHint MEMBER textAsHint_)

 public:
  using ValueEvent = std::function<bool(TCEditorsBox* sender, TCompoundEdit* editor, TCString& value)>;
  using CreateEvent = std::function<bool(TCEditorsBox* sender, TCompoundEdit* editor, int type, const TCString& name,
                                         TCString& caption, TCString& value)>;
  using BeforeCreateEvent =
      std::function<bool(TCEditorsBox* sender, int& type, TCString& name, TCString& caption, TCString& value)>;

  explicit TCEditorsBox(QWidget* parent = nullptr);

  ValueEvent OnGetEditorValue;
  ValueEvent OnSetEditorValue;
  CreateEvent OnCreateEditor;
  BeforeCreateEvent OnBeforeCreateEditor;
  TCString HistoryPrefix;

  QWidget* content() const { return widget(); }
  bool readOnly() const { return readOnly_; }
  // True: every editor is disabled; false: each follows its entry again.
  void SetReadOnly(bool on);
  void setDebugMode(bool on) { debugMode_ = on; }
  void setMarkRequiredFields(bool on) { markRequired_ = on; }
  void setSaveValues(bool on) { saveValues_ = on; }

  void setEntry(TCXEditsEntry* entry) { setEntryEx(entry, true); }
  void setEntryEx(TCXEditsEntry* entry, bool takeValues);
  TCXEditsEntry* getEntry() const { return entry_; }
  void Reset();
  void Clear();
  void createEditors();
  void realignEditors();
  void updateEditor(TCXEditsEntry* entry);

  void setValues();
  bool getValues();
  bool setValue(const TCString& name, const TCString& value);
  bool getValue(const TCString& name, TCString& value);
  bool setEditorsValue(TCompoundEdit* editor, const TCString& value);
  bool getEditorsValue(TCompoundEdit* editor, TCString& value);

  int GetEditorCount() const { return static_cast<int>(rows_.size()); }
  TCompoundEdit* GetControls(int i) const;
  TCompoundEdit* editorByName(const TCString& name) const;
  TCXEditsEntry* entryAt(int i) const;
  TCXEditsEntry* entryOfEditor(const TCompoundEdit* editor) const;
  TCompoundEdit* editorOfEntry(const TCXEditsEntry* entry) const;
  QLabel* labelOf(const TCompoundEdit* editor) const;
  int currentEditorIndex() const;
  TCompoundEdit* currentEditor() const;
  void focusEditor(const TCString& name);
  void focusNext(const TCompoundEdit* editor);
  TCompoundEdit* haseNotFilled() const;
  bool isModified() const;
  void clearModified();
  void enable(bool state);
  void hideDropped();
  bool haseDropped() const;
  void lblClick(QLabel* label);
  void uxdtmpckrGrayed(TUXDateTimePicker* picker, bool isGrayed);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Row {
    TCString name;
    TCompoundEdit* editor;
    QLabel* label;
    TCXEditsEntry* entry;
  };
  void createEditorsInt();
  TCompoundEdit* addEditor(TCXEditsEntry* entry, int clientWidth);
  void applyEnabled(const Row& row);
  int indexOf(const TCompoundEdit* editor) const;
  void fitContent();
  std::vector<Row> rows_;
  TCXEditsEntry* entry_ = nullptr;
  int widestCaption_ = 0;
  bool readOnly_ = false;
  bool debugMode_ = false;
  bool markRequired_ = true;
  bool saveValues_ = false;
  bool textAsHint_ = false;
};
