// The list view's text search: whole row, caption or one column, forward or
// backward, from the first or the current row, with or without case.
#include "ctxviewer/components/TCAdvancedListView.h"
#include "ctxviewer/components/WaitCursor.h"

// Keeps the text, column and direction in fields, which searchItem, compareItem and the two
// enabled checks read afterwards. Returns true when a row was found.
bool TCAdvancedListView::SearchTextEx(const QString& text, bool fromBeginning, bool forward, bool skipCurrent,
                                      int column) {
  searchInColumn_ = column;
  WaitCursor wait;
  // An empty list leaves before the text is stored and without calling OnValueNotFound.
  if (Count() == 0) {
    setFoundRow(-1);
    return false;
  }
  findString_ = text;
  searchFrom_ = fromBeginning;
  searchForward_ = forward;
  int start;
  if (fromBeginning) {
    start = 0;
    forward = true;
  } else {
    // The start is the focused row, else the first selected one, else the last found one. If all
    // are -1, a forward search with skipCurrent starts at -1 + 1 = 0, the top; the other cases
    // fall out of the range check below and count as not found.
    start = ItemFocused();
    if (start < 0) start = Selected();
    if (start < 0) start = foundRow_;
    if (skipCurrent) start += forward ? 1 : -1;
  }
  if (start >= 0 && start < Count()) {
    const int found = searchItem(start, forward);
    if (found >= 0) {
      // Must come before SetItemFocused: the focus change runs currentChanged, which clears the
      // highlight unless the new row is already foundRow_.
      setFoundRow(found);
      scrollTo(rows_->index(found, 0), QAbstractItemView::EnsureVisible);
      SetItemFocused(found);
      if (!multiSelect()) SetSelected(found, true);
      viewport()->update();
      return true;
    }
    setFoundRow(-1);
  }
  if (OnValueNotFound) OnValueNotFound(this, text);
  return false;
}

int TCAdvancedListView::searchItem(int start, bool forward) const {
  // Without this check an empty text would match the first row tried, since every string contains
  // the empty one.
  if (findString_.isEmpty() || Count() == 0) return -1;
  if (start < 0) {
    start = 0;
    forward = true;
  }
  const int step = forward ? 1 : -1;
  for (int i = start; i >= 0 && i < Count(); i += step)
    if (compareItem(i)) return i;
  return -1;
}

bool TCAdvancedListView::compareItem(int index) const {
  const TListRow& row = Item(index);
  // A negative column searches the whole row as one text: caption A with sub-items B and C is
  // "A|B\r\nC\r\n".
  if (searchInColumn_ < 0) {
    QString text = row.caption + '|';
    for (const QString& s : row.subItems) text += s + "\r\n";
    return containSubString(text, findString_);
  }
  // A row without that column does not match.
  const QString* text = row.text(searchInColumn_);
  return text && containSubString(*text, findString_);
}

bool TCAdvancedListView::containSubString(const QString& text, const QString& part) const {
  return text.contains(part, findIgnoreCase_ ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// The last row has nothing after it, so there the next search is disabled; the previous search is
// likewise disabled on row 0.
bool TCAdvancedListView::GetSeachNextEnabled() const {
  const int focused = ItemFocused();
  return !findString_.isEmpty() && focused >= 0 && focused != Count() - 1;
}

bool TCAdvancedListView::GetSeachPrevEnabled() const {
  const int focused = ItemFocused();
  return !findString_.isEmpty() && focused > 0;
}
