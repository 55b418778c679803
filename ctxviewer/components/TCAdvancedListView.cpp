/*
 * Joins a row model, a column set and a table printer into one list view. Changes to rows go
 * through the model, while the view keeps the sort column, the direction and the found row, whose
 * look the model asks for through rowStyle. Sorting orders a vector of row indices and gives it to
 * the model in one step. Printing works by callback: the printer asks for each part of the table,
 * and the view answers by adding cells.
 */
#include "ctxviewer/components/TCAdvancedListView.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPrintDialog>

#include <numeric>
#include <optional>

#include "ctxviewer/components/WaitCursor.h"

namespace {
// Bottom-up merge sort of row indices. Unlike std::sort it stays within its
// bounds with any compare, also one under which rows lacking the sort column
// equal every other row.
template <class Compare>
void mergeSort(std::vector<int>& a, Compare cmp) {
  // Sorted runs of 1, 2, 4 and so on are merged in pairs. With n = 5 and width 4, lo 0 gives mid 4
  // and hi 5, so the lone last element is merged too. An element of the right run goes first only
  // when it compares less, which keeps equal rows in their former order.
  const size_t n = a.size();
  std::vector<int> tmp(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = cmp(a[j], a[i]) < 0 ? a[j++] : a[i++];
      while (i < mid) tmp[k++] = a[i++];
      while (j < hi) tmp[k++] = a[j++];
    }
    // Each pass leaves its result in tmp, so the swap makes it the input of the next pass and, in
    // the end, the result.
    a.swap(tmp);
  }
}

QCollator userCollator() {
  QCollator c{QLocale()};
  c.setCaseSensitivity(Qt::CaseInsensitive);
  return c;
}

// Texts are case-folded before they are compared: Qt's sort keys of the C
// locale would otherwise keep case.
QString folded(const QString& text) { return text.toCaseFolded(); }

const QColor kInfoBackground(255, 255, 225);
}  // namespace

// The model is built with columns_, and both settings objects with printer_, so those members must
// be initialised first; keep this in mind when changing the declaration order.
TCAdvancedListView::TCAdvancedListView(QWidget* parent)
    : QTreeView(parent),
      columns_(new TListColumns(this)),
      rows_(new TCListRows(columns_, this)),
      printer_(new TCTablePrinter(this)),
      printSettings_(new TTblPrintSettings(printer_, this)),
      exportSettings_(new TTblExportsSettings(printer_, this)) {
  columns_->setObjectName("Columns");
  setModel(rows_);
  columns_->attach(header());
  // A model reset makes the header set up its sections anew, so the columns have to be attached
  // again.
  connect(rows_, &QAbstractItemModel::modelReset, this, [this] { columns_->attach(header()); });
  rows_->setRowStyle([this](int row, int role) { return rowStyle(row, role); });
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(true);
  // The direction is shown by the column's own image, which doSort sets, not by Qt's indicator.
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, &TCAdvancedListView::ColClick);
  printer_->SetOnGetRow([this](QObject* s, int type, int row, bool& cancel) { GerPrintRow(s, type, row, cancel); });
}

TCAdvancedListView::~TCAdvancedListView() = default;

// --- rows

int TCAdvancedListView::AddItem(const QString& caption, const QStringList& subItems, qintptr data, int imageIndex) {
  return InsertItem(Count(), caption, subItems, data, imageIndex);
}

int TCAdvancedListView::InsertItem(int index, const QString& caption, const QStringList& subItems, qintptr data,
                                   int imageIndex) {
  return rows_->insert(index, TListRow{caption, subItems, data, imageIndex, {}});
}

// Replaces all sub-items by the lines of the text. "a\r\nb\r\n" becomes a and b: the empty piece
// after the final line end is removed. An empty text gives one empty sub-item, and an invalid
// index is ignored.
void TCAdvancedListView::ansiSetSubItemsText(int index, const QString& text) {
  if (index < 0 || index >= Count()) return;
  QString lines = text;
  // The CR LF pairs must go first; replacing single CRs before them would turn each pair into two
  // line ends.
  lines.replace("\r\n", "\n").replace('\r', '\n');
  QStringList items = lines.split('\n');
  if (lines.endsWith('\n')) items.removeLast();
  TListRow row = Item(index);
  row.subItems = items;
  SetItem(index, std::move(row));
}

void TCAdvancedListView::SetSmallImages(const QList<QIcon>& images) {
  rows_->setImages(images);
  emit columns_->columnsChanged();
}

void TCAdvancedListView::InitColumsTags() {
  for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->setTag(i);
}

// --- focus and selection

int TCAdvancedListView::ItemFocused() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

// NoUpdate moves the focus without touching the selection; callers that want the row selected must
// call SetSelected as well.
void TCAdvancedListView::SetItemFocused(int row) {
  if (row < 0 || row >= Count()) return;
  selectionModel()->setCurrentIndex(rows_->index(row, 0), QItemSelectionModel::NoUpdate);
}

// Returns the topmost selected row or -1. selectedRows promises no order, hence the search for the
// minimum.
int TCAdvancedListView::Selected() const {
  const QModelIndexList selected = selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& i : selected)
    if (first < 0 || i.row() < first) first = i.row();
  return first;
}

bool TCAdvancedListView::IsSelected(int row) const {
  return row >= 0 && row < Count() && selectionModel()->isRowSelected(row, QModelIndex());
}

void TCAdvancedListView::SetSelected(int row, bool on) {
  if (row < 0 || row >= Count()) return;
  QItemSelectionModel::SelectionFlags how = on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
  // The selection mode restricts the user, not calls on the selection model, so in single mode the
  // old row is deselected explicitly.
  if (on && !multiSelect()) how = QItemSelectionModel::ClearAndSelect;
  selectionModel()->select(rows_->index(row, 0), how | QItemSelectionModel::Rows);
}

bool TCAdvancedListView::multiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void TCAdvancedListView::setMultiSelect(bool on) {
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TCAdvancedListView::SelectAll() {
  if (multiSelect()) selectAll();
}

void TCAdvancedListView::ClearSelection() { clearSelection(); }

int TCAdvancedListView::countSelected() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

void TCAdvancedListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // Moving to another row ends the found-row highlight.
  if (current.isValid() && current.row() != foundRow_) setFoundRow(-1);
}

// Both the old and the new row are refreshed, one to lose the highlight and one to gain it. -1
// means no found row.
void TCAdvancedListView::setFoundRow(int row) {
  const int old = foundRow_;
  foundRow_ = row;
  rows_->rowLooksChanged(old);
  rows_->rowLooksChanged(row);
}

// An empty QVariant means no special style, so rows other than the found one keep their normal
// look.
QVariant TCAdvancedListView::rowStyle(int row, int role) const {
  if (row != foundRow_) return {};
  if (role == Qt::BackgroundRole) return kInfoBackground;
  if (role == Qt::FontRole) {
    QFont f = font();
    f.setUnderline(true);
    return f;
  }
  return {};
}

// --- sorting

void TCAdvancedListView::ColClick(int column) { SetSortColumn(column); }

// A new column starts ascending; choosing the same one again reverses the direction. A number
// beyond the last column is just remembered, without sorting.
void TCAdvancedListView::SetSortColumn(int column) {
  if (column >= columns_->Count()) {
    sortColumn_ = column;
    return;
  }
  const bool changed = column != sortColumn_;
  if (changed) {
    sortColumn_ = column;
    sortGrown_ = true;
  } else {
    sortGrown_ = !sortGrown_;
  }
  doSort(changed);
}

QString TCAdvancedListView::GetSortColumnCaption() const {
  const TListColumn* column = sortColumn_ >= 0 ? GetAColumn(sortColumn_) : nullptr;
  return column ? column->caption() : QString();
}

// Goes through SetSortColumn, so naming the current sort column reverses its direction. The first
// column with this caption counts; an unknown caption changes nothing.
void TCAdvancedListView::SetSortColumnCaption(const QString& caption) {
  for (int i = 0; i < columns_->Count(); ++i)
    if (columns_->Items(i)->caption() == caption) {
      SetSortColumn(i);
      return;
    }
}

// Marks the sort column with the direction image and then sorts. When the column has changed, sort
// images are first taken off all columns; for the same column the new image simply replaces the
// old.
void TCAdvancedListView::doSort(bool columnChanged) {
  if (sortColumn_ < 0) return;
  if (columnChanged)
    for (int i = 0; i < columns_->Count(); ++i) {
      TListColumn* c = columns_->Items(i);
      if (c->imageIndex() == sortIncrImage_ || c->imageIndex() == sortDecrImage_) c->setImageIndex(-1);
    }
  // foundRow_ is a position, and after sorting another row may stand there.
  setFoundRow(-1);
  TListColumn* column = GetAColumn(sortColumn_);
  if (!column) return;
  column->setImageIndex(sortGrown_ ? sortIncrImage_ : sortDecrImage_);
  WaitCursor wait;
  // A handler takes over the sorting completely; the built-in sort does not run as well.
  if (OnSortItems) OnSortItems(this);
  else sortItems();
}

// Negative when row1 belongs before row2 in the current direction. Descending order swaps the rows
// before comparing, so a custom OnColumnsCompare needs to handle ascending order only.
int TCAdvancedListView::lvCompare(int row1, int row2) const {
  if (sortColumn_ < 0) return 0;
  const TListRow& a = Item(sortGrown_ ? row1 : row2);
  const TListRow& b = Item(sortGrown_ ? row2 : row1);
  const QString* ta = a.text(sortColumn_);
  const QString* tb = b.text(sortColumn_);
  if (!ta || !tb) return 0;  // a row without the column equals every other row
  if (OnColumnsCompare) return OnColumnsCompare(const_cast<TCAdvancedListView*>(this), *ta, *tb, sortColumn_);
  return userCollator().compare(folded(*ta), folded(*tb));
}

// The order starts as 0, 1, 2 and so on; after sorting, order[0] is the present index of the row
// that belongs first. The rows themselves do not move until permute.
void TCAdvancedListView::sortItems() {
  std::vector<int> order(static_cast<size_t>(Count()));
  std::iota(order.begin(), order.end(), 0);
  if (OnColumnsCompare) {
    mergeSort(order, [this](int a, int b) { return lvCompare(a, b); });
  } else {
    // The default compare through sort keys made once per row.
    const QCollator collator = userCollator();
    // Rows without the sort column keep an empty entry, which the compare below treats as equal to
    // every other, as lvCompare does.
    std::vector<std::optional<QCollatorSortKey>> keys(order.size());
    for (size_t i = 0; i < keys.size(); ++i)
      if (const QString* t = Item(static_cast<int>(i)).text(sortColumn_)) keys[i] = collator.sortKey(folded(*t));
    // Swapping the operands gives the descending order and leaves ties at 0, so equal rows keep
    // their relative order in both directions.
    const bool grown = sortGrown_;
    mergeSort(order, [&keys, grown](int x, int y) {
      const auto& a = keys[static_cast<size_t>(grown ? x : y)];
      const auto& b = keys[static_cast<size_t>(grown ? y : x)];
      return a && b ? a->compare(*b) : 0;
    });
  }
  rows_->permute(order);
}

// --- keys and clipboard

void TCAdvancedListView::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    // Every key pressed with Ctrl is consumed.
    if (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert) copySelectionToClipboard();
    else if (e->key() == Qt::Key_A) SelectAll();
    e->accept();
    return;
  }
  QTreeView::keyPressEvent(e);
}

// Each text is followed by a semicolon, the last one too: caption A with sub-items B and C gives
// "A;B;C;".
QString TCAdvancedListView::item2String(int row) const {
  const TListRow& r = Item(row);
  QString line = r.caption + ';';
  for (const QString& s : r.subItems) line += s + ';';
  return line;
}

void TCAdvancedListView::copySelectionToClipboard() const {
  QModelIndexList selected = selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  // The selection model may list rows in the order they were selected; sorting makes the copied
  // lines follow the list.
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& i : selected) text += item2String(i.row()) + '\n';
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// --- printing

void TCAdvancedListView::Print(const QString& jobTitle) {
  if (!printer_->GetAvailable()) return;
  printer_->setProperty("Title", jobTitle);
  printer_->Print();
}

// The dialog works on the same printer object that Print uses, so the choices made there apply to
// the job.
void TCAdvancedListView::DefPrint() {
  QPrintDialog dialog(printer_->printer(), this);
  if (dialog.exec() == QDialog::Accepted) Print(printSettings_->jobTitle());
}

void TCAdvancedListView::PrintPreview() { printer_->Preview(this); }

// Stores the sum in totalWidth_, which widthShare divides by; it must run again after column
// widths change.
int TCAdvancedListView::CalcRowWidth() {
  totalWidth_ = 0;
  for (int i = 0; i < columns_->Count(); ++i) totalWidth_ += columns_->Items(i)->width();
  return totalWidth_;
}

// With widths 50 and 150 the shares are 0.25 and 0.75. An unknown column or a total of 0 gives 0.
float TCAdvancedListView::widthShare(int column) const {
  const TListColumn* c = GetAColumn(column);
  return c && totalWidth_ > 0 ? static_cast<float>(c->width()) / static_cast<float>(totalWidth_) : 0.0f;
}

// Called by the printer for one part of the table at a time. Cells are added from left to right,
// and setting cancelPrint tells the printer to stop. The page header, page footer and title can be
// supplied by handlers; without one, the title gets a default cell and the other two stay empty.
void TCAdvancedListView::GerPrintRow(QObject*, int cellType, int rowNumber, bool& cancelPrint) {
  const TTblExportsSettings& x = *exportSettings_;
  switch (cellType) {
    case ctPageHeader:
      if (OnGetPageHeader) OnGetPageHeader(this, printer_, cancelPrint);
      return;
    case ctPageFooter:
      if (OnGetPageFooter) OnGetPageFooter(this, printer_, cancelPrint);
      return;
    case ctTitle:
      if (OnPrintTitle) {
        OnPrintTitle(this, printer_, cancelPrint);
      } else {
        TCPrintedCell* cell = printer_->AddCell(x.exportTitle(), 2, 1.0f, Qt::white);
        cell->SetFont(x.titleFont());
        cell->textColour = x.titleFontColor();
      }
      return;
    case ctTableHeader:
      // Recalculated with each table header, so the shares follow the current column widths.
      CalcRowWidth();
      for (int i = 0; i < columns_->Count(); ++i) {
        TCPrintedCell* cell = printer_->AddCell(columns_->Items(i)->caption(), 2, widthShare(i), x.headerColor());
        cell->SetFont(x.headerFont());
        cell->textColour = x.headerFontColor();
      }
      return;
    case ctBody: {
      // A row number past the end is how the body finishes: with 3 rows, the request for row 3
      // sets cancelPrint.
      if (rowNumber < 0 || rowNumber >= Count()) {
        cancelPrint = true;
        return;
      }
      // Covers printing without a table header, where nothing has calculated the total yet and all
      // shares would be 0.
      if (totalWidth_ == 0) CalcRowWidth();
      const TListRow& row = Item(rowNumber);
      auto add = [&](const QString& text, int column, int alignment) {
        TCPrintedCell* cell = printer_->AddCell(text, alignment, widthShare(column), x.bodyColor());
        cell->frameColour = x.borderColor();
        cell->textColour = x.bodyFontColor();
      };
      // The caption cell is centred whatever alignment column 0 has, as in the HTML export.
      add(row.caption, 0, 2);
      // Sub-items beyond the last column are not printed.
      for (int i = 0; i < row.subItems.size() && i + 1 < columns_->Count(); ++i)
        add(row.subItems[i], i + 1, columns_->Items(i + 1)->alignment());
      return;
    }
    default:
      cancelPrint = true;
  }
}
