// The list view's two operations that open the find and sort dialogs.
#include "ctxviewer/components/FindInListViewWindow.h"
#include "ctxviewer/components/FindStringForm.h"
#include "ctxviewer/components/SortListParsWindow.h"
#include "ctxviewer/components/TCAdvancedListView.h"

bool TCAdvancedListView::SearchItemDialog(bool full, const char* historyName) {
  if (full) {
    alvSearch(this, historyName);
  } else {
    QString text;
    bool fromBeginning = searchFrom_, forward = searchForward_;
    // A false result means the dialog was confirmed; only then were the three values filled in.
    if (!getSearchText(text, fromBeginning, forward, historyName)) SearchText(text, fromBeginning, forward, true);
  }
  return foundRow_ >= 0;
}

void TCAdvancedListView::SortDialog() {
  int column = sortColumn_ < 0 ? 0 : sortColumn_;
  bool ascending = sortGrown_;
  if (getSortListPars(this, column, ascending)) return;
  // Compared with the real sortColumn_, so accepting column 0 in an unsorted list (-1) still
  // sorts.
  if (column == sortColumn_ && ascending == sortGrown_) return;
  // Must be worked out before sortColumn_ is overwritten, or doSort would be told that the column
  // stayed the same.
  const bool changed = column != sortColumn_;
  sortGrown_ = ascending;
  sortColumn_ = column;
  doSort(changed);
}
