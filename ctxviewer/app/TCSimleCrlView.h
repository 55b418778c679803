// The list logic of the CRL contents view: an index of a CRL's revoked
// entries that keeps, per entry, only its position in the CRL and its
// invalidity time. The index is the owner-data model of a table view: a row
// is formatted from its CRL entry when the view asks for it, so CRLs with
// very many entries are listed without copying them. The index is ordered by
// one column (either direction) and narrowed by an object-database filter on
// serial number, reason and revocation date.
#pragma once

#include <openssl/types.h>

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <memory>

#include "ctxviewer/components/TCListRows.h"
#include "rtl/collections.h"

class TListColumns;
class TVyXCrl;
class TVyXDBDescriptor;
class TVyXDBFilter;

// One record of the index.
struct TCCrlIndexRecord {
  int32_t position;    // the entry's position in the CRL (with its delta)
  int32_t reserved;
  int64_t invalidity;  // the entry's invalidityDate (UTC seconds), 0 without one
};
static_assert(sizeof(TCCrlIndexRecord) == 16, "index record layout");

// One column of the list: its tag (the sort key it selects), caption and default width.
struct TCCrlColumn {
  uint32_t tag;
  const char* caption;
  int width;
};

class TCSimleCrlView : public QAbstractTableModel, public TCSortedVector {
  Q_OBJECT
 public:
  // Sort keys, also the column tags.
  static constexpr uint32_t kSortSerial = 0x400;         // serial as an integer, then revocation date
  static constexpr uint32_t kSortRevoked = 0x10000;      // revocation date
  static constexpr uint32_t kSortReason = 0x80000;       // reason code
  static constexpr uint32_t kSortInvalidity = 0x20000;   // invalidity time
  static constexpr uint32_t kSortIndex = 0x4000000;      // position in the CRL
  static constexpr uint32_t kSortOutside = 1;            // a click beside the columns: position
  // The list's columns: serial, revocation date, reason, invalidity date, position.
  static const TCCrlColumn kColumns[5];
  static constexpr int kColumnCount = 5;
  // Roles of the model beside the display text: the row's image index, and
  // the row's data (the X509_REVOKED, as quintptr).
  static constexpr int kImageIndexRole = Qt::UserRole + 1;
  static constexpr int kEntryRole = Qt::UserRole;

  explicit TCSimleCrlView(uint32_t sortKey = kSortIndex, QObject* parent = nullptr);
  // Stores the column widths of the attached list.
  ~TCSimleCrlView() override;

  // Makes the list show this index (owner data) with the given column table
  // (null keeps the list's columns); the widths come from the layout INI file.
  void attachListView(QTableView* list, const TCCrlColumn* table = kColumns, int columns = kColumnCount);
  QTableView* listView() const { return list_; }
  TListColumns* columns() const { return columns_; }
  // The CRL shown (not owned; it must outlive its showing unchanged). With a
  // CRL, room for all its entries and, when asked, the index rebuilt; none
  // empties the index.
  void setCRL(TVyXCrl* crl, bool rebuild);
  TVyXCrl* crl() const { return crl_; }
  // Indexes the entries from position start on (0: anew), those the filter
  // admits when it holds any condition, then orders the index by the sort key.
  void rebuild(int start);

  // TCSortedVector: two records in the order of the sort key and direction
  // (equal keys: by position).
  int compare(const void* record1, const void* record2) const override;
  const TCCrlIndexRecord* record(int i) const { return static_cast<const TCCrlIndexRecord*>(at(i)); }

  // Row r of the list; false (row untouched) at or beyond the count.
  bool fillItem(int row, TListRow& item) const;

  // Orders the index by the column's tag (1 for no column): the same column
  // again reverses the direction, another one starts ascending.
  void columnClick(int column);
  // Orders the index by the key in the given direction.
  void sortBy(uint32_t key, bool ascending);
  uint32_t sortKey() const { return sortKey_; }
  bool ascending() const { return ascending_; }

  // The filter used by rebuild (object class 2) and the record it tests each entry as.
  TVyXDBFilter& filter() const { return *filter_; }
  // Drops every condition of the filter.
  void clearFilter();
  bool filterInUse() const;

  void storeColumnWidths();
  void restoreColumnWidths();
  // Images of the rows (by the image index of fillItem).
  void setImages(const QList<QIcon>& images) { images_ = images; }

  // QAbstractTableModel.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void appendRecord(const TCCrlIndexRecord& r);
  bool admits(const X509_REVOKED* entry) const;
  void sortRecords();
  void keepColumnWidths();
  void listChanged();

  uint32_t sortKey_;
  bool ascending_ = true;
  int clickedColumn_ = -1;
  QPointer<QTableView> list_;
  TVyXCrl* crl_ = nullptr;
  std::unique_ptr<TVyXDBFilter> filter_;
  std::unique_ptr<TVyXDBDescriptor> row_;
  TListColumns* columns_;
  const TCCrlColumn* table_ = nullptr;
  int tableSize_ = 0;
  QList<QIcon> images_;
  mutable int cachedRow_ = -1;
  mutable TListRow cached_;
};
