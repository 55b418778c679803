// The program's report-style list view: a view over its own row model, with
// sorting by a clicked column (header image shows the direction), a text
// search that focuses and highlights the found row, HTML export, copying the
// selected rows and printing through its own table printer.
#pragma once

#include <QTreeView>

#include <functional>
#include <vector>

#include "ctxviewer/components/TCListRows.h"
#include "ctxviewer/components/TListColumns.h"
#include "ctxviewer/components/TCTablePrinter.h"
#include "ctxviewer/components/TblSettings.h"

// The view holds the sort state, the search options and the found row, and leaves rows, columns,
// printing and settings to objects of their own. Row methods such as AddItems and DeleteItem go
// straight to the row model. Rows are named by index, so an index kept across an insertion or
// deletion can come to mean another row. The plain setters for the search options only store them,
// for a later search to read.
class TCAdvancedListView : public QTreeView {
  Q_OBJECT
  Q_PROPERTY(int SortColumn READ sortColumn WRITE SetSortColumn)
  Q_PROPERTY(int SortIncrImageIndex MEMBER sortIncrImage_)
  Q_PROPERTY(int SortDecrImageIndex MEMBER sortDecrImage_)
  Q_PROPERTY(bool SortGrown MEMBER sortGrown_)
  Q_PROPERTY(QObject* PrinterSettings READ printerSettings)
  Q_PROPERTY(QObject* ExportsSettings READ exportsSettings)
  Q_PROPERTY(QString Title READ title WRITE setTitle)
  Q_PROPERTY(int SearchInColumn READ searchInColumn WRITE SetSearchInColumn)
  Q_PROPERTY(bool SeachNextEnabled READ GetSeachNextEnabled)
  Q_PROPERTY(bool SeachPrevEnabled READ GetSeachPrevEnabled)
  Q_PROPERTY(bool FindIgnoreCase READ findIgnoreCase WRITE SetFindIgnoreCase)
  Q_PROPERTY(QString SortColumnCaption READ GetSortColumnCaption WRITE SetSortColumnCaption)
  Q_PROPERTY(bool MultiSelect READ multiSelect WRITE setMultiSelect)
  Q_PROPERTY(QObject* Columns READ columnsObject)

 public:
  using TFGetPHeaderFooterEvent = std::function<void(QObject* sender, TCTablePrinter* printer, bool& cancelPrint)>;
  using TFCompareColumItems =
      std::function<int(TCAdvancedListView* sender, const QString& item1, const QString& item2, int column)>;
  using TFOnSortItems = std::function<void(TCAdvancedListView* sender)>;
  using TFValueNotFound = std::function<void(TCAdvancedListView* sender, const QString& value)>;

  explicit TCAdvancedListView(QWidget* parent = nullptr);
  ~TCAdvancedListView() override;

  // --- columns and rows
  TListColumns* Columns() const { return columns_; }
  // The same object as Columns(), typed as QObject so that the Columns property can expose it.
  QObject* columnsObject() const { return columns_; }
  TListColumn* GetAColumn(int index) const { return columns_->Items(index); }
  void InitColumsTags();
  TCListRows* rows() const { return rows_; }
  int Count() const { return rows_->count(); }
  // Gives a reference, not a copy: take a copy of the row if it is needed after the rows change.
  const TListRow& Item(int index) const { return rows_->row(index); }
  int AddItem(const QString& caption, const QStringList& subItems = {}, qintptr data = 0, int imageIndex = -1);
  int InsertItem(int index, const QString& caption, const QStringList& subItems = {}, qintptr data = 0,
                 int imageIndex = -1);
  // The vector comes by value and is moved on, so a caller that no longer needs its rows can pass
  // them with std::move and spare a copy.
  void AddItems(std::vector<TListRow> rows) { rows_->append(std::move(rows)); }
  void SetItem(int index, TListRow row) { rows_->set(index, std::move(row)); }
  void DeleteItem(int index) { rows_->remove(index); }
  void ClearItems() { rows_->clear(); }
  // Pair each call with EndUpdate, on early returns too; both only pass the call on to the row
  // model.
  void BeginUpdate() { rows_->beginUpdate(); }
  void EndUpdate() { rows_->endUpdate(); }
  // Each line of the text becomes one sub-item.
  void ansiSetSubItemsText(int index, const QString& text);
  // Images of the rows (column 0) and of the column headers.
  void SetSmallImages(const QList<QIcon>& images);

  // --- focus and selection (row indices; -1 none)
  int ItemFocused() const;
  void SetItemFocused(int row);
  int Selected() const;
  bool IsSelected(int row) const;
  void SetSelected(int row, bool on);
  bool multiSelect() const;
  void setMultiSelect(bool on);
  // Differs from the inherited selectAll only in the case of one letter, so it does not override
  // it; a subclass must override this spelling to change what callers of SelectAll get.
  virtual void SelectAll();
  virtual void ClearSelection();
  int countSelected() const;

  // --- sorting
  int sortColumn() const { return sortColumn_; }
  void SetSortColumn(int column);
  bool SortGrown() const { return sortGrown_; }
  QString GetSortColumnCaption() const;
  void SetSortColumnCaption(const QString& caption);
  void doSort(bool columnChanged);
  // Negative, 0 or positive, as the rows are ordered by the sort column and direction.
  int lvCompare(int row1, int row2) const;
  void SortDialog();

  // --- searching
  bool SearchTextEx(const QString& text, bool fromBeginning, bool forward, bool skipCurrent, int column);
  // Passes -1 as the column, so the column kept in searchInColumn_ plays no part here, unlike in
  // SearchNext and SearchPrev.
  bool SearchText(const QString& text, bool fromBeginning, bool forward, bool skipCurrent) {
    return SearchTextEx(text, fromBeginning, forward, skipCurrent, -1);
  }
  // Repeats the stored text from the current place: fromBeginning is false, and skipCurrent is
  // true so that the row just found is not the answer again. The stored searchFrom_ and
  // searchForward_ are not passed on; the direction is fixed by the method.
  bool SearchNext() { return SearchTextEx(findString_, false, true, true, searchInColumn_); }
  bool SearchPrev() { return SearchTextEx(findString_, false, false, true, searchInColumn_); }
  int searchItem(int start, bool forward) const;
  bool compareItem(int index) const;
  bool containSubString(const QString& text, const QString& part) const;
  bool SearchItemDialog(bool full, const char* historyName);
  QString GetFindString() const { return findString_; }
  void SetFindString(const QString& s) { findString_ = s; }
  bool GetSearchFrom() const { return searchFrom_; }
  void SetSearchFrom(bool fromBeginning) { searchFrom_ = fromBeginning; }
  bool GetSearchDirection() const { return searchForward_; }
  void SetSearchDirection(bool forward) { searchForward_ = forward; }
  int searchInColumn() const { return searchInColumn_; }
  void SetSearchInColumn(int column) { searchInColumn_ = column; }
  bool findIgnoreCase() const { return findIgnoreCase_; }
  void SetFindIgnoreCase(bool on) { findIgnoreCase_ = on; }
  bool GetSeachNextEnabled() const;
  bool GetSeachPrevEnabled() const;
  int foundRow() const { return foundRow_; }

  // --- export, clipboard and print
  int SaveToHTML_Ex(const QString& fileName, const char* before, const char* after) const;
  // One argument picks this overload, which names the file and returns an int; two char pointers
  // pick the one below, which takes no file name and returns nothing.
  int SaveToHTML(const QString& fileName) const { return SaveToHTML_Ex(fileName, nullptr, nullptr); }
  void SaveToHTML(const char* before, const char* after);
  QString item2String(int row) const;
  void copySelectionToClipboard() const;
  TCTablePrinter* printer() const { return printer_; }
  void Print(const QString& jobTitle);
  void DefPrint();
  void PrintPreview();
  void GerPrintRow(QObject* sender, int cellType, int rowNumber, bool& cancelPrint);
  int CalcRowWidth();

  TTblPrintSettings* printerSettings() const { return printSettings_; }
  TTblExportsSettings* exportsSettings() const { return exportSettings_; }
  // The title is kept in the export settings alone, so the Title property and the settings object
  // cannot disagree.
  QString title() const { return exportSettings_->exportTitle(); }
  void setTitle(const QString& t) { exportSettings_->setExportTitle(t); }

  // Empty until assigned, and calling an empty std::function throws, so test each one before the
  // call. cancelPrint is a reference: a handler's change to it reaches the caller.
  TFGetPHeaderFooterEvent OnGetPageHeader, OnGetPageFooter, OnPrintTitle;
  TFCompareColumItems OnColumnsCompare;
  TFOnSortItems OnSortItems;
  TFValueNotFound OnValueNotFound;

 protected:
  virtual void sortItems();
  // The looks of a row beyond its texts: the found row is drawn on the info
  // background with an underlined font.
  virtual QVariant rowStyle(int row, int role) const;
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void ColClick(int column);
  void setFoundRow(int row);
  float widthShare(int column) const;

  // These five pointers have no initial value here, so the constructor must set them before an
  // accessor runs: Count, Item and title dereference them without a test.
  TListColumns* columns_;
  TCListRows* rows_;
  TCTablePrinter* printer_;
  TTblPrintSettings* printSettings_;
  TTblExportsSettings* exportSettings_;
  int sortColumn_ = -1;
  int sortIncrImage_ = -1;
  int sortDecrImage_ = -1;
  // The SortGrown property is declared with MEMBER and writes this field directly, so a new value
  // by itself reorders nothing, while a write to SortColumn goes through SetSortColumn.
  bool sortGrown_ = false;
  int searchInColumn_ = -1;
  bool findIgnoreCase_ = true;
  QString findString_;
  bool searchFrom_ = true;
  bool searchForward_ = true;
  int totalWidth_ = 0;
  int foundRow_ = -1;
};
