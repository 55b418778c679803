/*
 * Presents a CRL's revoked entries as a sortable, filterable table model over a compact index.
 * Each index record holds an entry's position in the CRL and its invalidity date; the other texts
 * are read from the CRL when a row is displayed. setCRL and rebuild fill the index with the
 * entries the filter admits, sortRecords orders it, and listChanged resets the model while keeping
 * the column widths. Column tags tie the parts together, being both the sort keys and the names
 * under which widths are stored. One filled row is cached, so any change to the records or their
 * order must drop it.
 */
#include "ctxviewer/app/TCSimleCrlView.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <ctime>
#include <vector>

#include "api/db/db_filter.h"
#include "core/common/shared_texts.h"
#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"
#include "core/crl/x509_rev.h"
#include "ctxviewer/app/TCViewVyX509BaseForm.h"
#include "ctxviewer/components/TListColumns.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/ini.h"
#include "rtl/timeutil.h"

namespace {

// The base vector stores raw bytes in steps of this size, so the record must stay a type that can
// be copied byte by byte.
constexpr size_t kRecordSize = sizeof(TCCrlIndexRecord);
// The index's initial room and growth, in records.
constexpr int kInitialRoom = 128;
constexpr int kGrowth = 128;

// Row images by reason: certificate on hold, removed from the CRL, any other.
constexpr int kImageHold = 1;
constexpr int kImageRemoved = 0;
constexpr int kImageRevoked = 4;

// The serial number as hexadecimal text of its octets ("-" in front of a negative one).
TCString crlSerialText(const X509_REVOKED* e) {
  // OpenSSL keeps the magnitude in the octets and the sign in the type, hence the separate test.
  // Octets 01 23 give "0123", and a serial of -5 gives "-05".
  const ASN1_INTEGER* s = X509_REVOKED_get0_serialNumber(e);
  TCString hex;
  hex.assignBuffer(ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
  if (ASN1_STRING_type(s) == V_ASN1_NEG_INTEGER) return TCString("-") + hex;
  return hex;
}

// The reason code; an entry without one counts as unspecified (0).
int crlReasonOf(const X509_REVOKED* e) {
  const int reason = getRevRevokeReason(e);
  // An entry without a reason thus sorts with, and is filtered like, one that states reason 0.
  return reason < 0 ? 0 : reason;
}

// Seconds from 1970 of a UTCTime or GeneralizedTime: the difference that
// ASN1_TIME_compare takes the sign of, taken once per entry from one fixed
// time, so that a sort on these numbers orders as ASN1_TIME_compare does.
int64_t crlTimeSeconds(const ASN1_TIME* t) {
  // Built once, on the first call. Years count from 1900 and days of the month from 1, so 70 and 1
  // mean 1 January 1970.
  static const tm epoch = [] {
    tm e{};
    e.tm_year = 70;
    e.tm_mday = 1;
    return e;
  }();
  tm fields{};
  int day = 0, sec = 0;
  // Null is tested first because ASN1_TIME_to_tm takes a null time as the current one. A time that
  // cannot be converted gives 0 and sorts as 1 January 1970.
  if (t == nullptr || ASN1_TIME_to_tm(t, &fields) != 1 || OPENSSL_gmtime_diff(&day, &sec, &epoch, &fields) != 1)
    return 0;
  // 2 January 1970, 00:00:10 gives day 1 and sec 10, so 86410. Before 1970 both parts are zero or
  // negative, so the sum still orders correctly.
  return static_cast<int64_t>(day) * 86400 + sec;
}

template <class T>
int crlSign(T a, T b) {
  // Always -1, 0 or 1, whatever size of result a library comparison returns, so compare can negate
  // it without overflow.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A record with what its sort key needs of its entry: a number, or for the
// serial key the serial and the revocation date (compared on equal serials only).
struct CrlKeyed {
  // Stays 0 when sorting by serial, where the two pointers below are used instead.
  int64_t primary;
  // Points into the CRL's entry, not to a copy, and is needed only while sortRecords runs.
  const ASN1_INTEGER* serial;
  const ASN1_TIME* revoked;
  TCCrlIndexRecord record;
};

}  // namespace

// The order must match the texts set in fillItem: the caption first, then the sub-items. The tag
// is the key columnClick sorts by.
const TCCrlColumn TCSimleCrlView::kColumns[5] = {
    {kSortSerial, "Серийный номер", 200},    {kSortRevoked, "Дата отзыва", 200}, {kSortReason, "Причина отзыва", 200},
    {kSortInvalidity, "Выявлено", 200}, {kSortIndex, "Индекс", 60},
};

TCSimleCrlView::TCSimleCrlView(uint32_t sortKey, QObject* parent)
    : QAbstractTableModel(parent),
      TCSortedVector(static_cast<int>(kRecordSize), kInitialRoom, kGrowth),
      sortKey_(sortKey),
      filter_(std::make_unique<TVyXDBFilter>(TVyXDBFilter::kCertificateClass)),
      row_(std::make_unique<TVyXDBDescriptor>(TVyXDBFilter::kCertificateClass)),
      columns_(new TListColumns(this)) {
  columns_->setObjectName("Columns");
}

// The widths are read from the attached list's columns, so the list must still exist when the
// model is destroyed.
TCSimleCrlView::~TCSimleCrlView() { storeColumnWidths(); }

// ---------------------------------------------------------------- the list

void TCSimleCrlView::attachListView(QTableView* list, const TCCrlColumn* table, int columns) {
  // Clicks on a previously attached list must no longer sort this model.
  if (list_ != nullptr && list_ != list) disconnect(list_->horizontalHeader(), nullptr, this, nullptr);
  list_ = list;
  if (list == nullptr) return;
  list->setProperty("Tag", QVariant::fromValue<QObject*>(this));
  if (list->model() != this) list->setModel(this);
  // The selection is hidden while the list has no focus.
  QPalette p = list->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
  list->setPalette(p);
  QHeaderView* header = list->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Attaching the same list again must not connect twice: one click would then run columnClick
  // twice and turn the direction round again.
  connect(header, &QHeaderView::sectionClicked, this, &TCSimleCrlView::columnClick, Qt::UniqueConnection);
  // A null table keeps the columns already set.
  if (table != nullptr) {
    // columnCount follows the column set, so replacing the set has to happen inside a model reset.
    beginResetModel();
    columns_->Clear();
    for (int i = 0; i < columns; ++i) {
      TListColumn* c = columns_->Add(trText(table[i].caption), table[i].width);
      c->setTag(static_cast<int>(table[i].tag));
    }
    table_ = table;
    tableSize_ = columns;
    // With no column remembered, the next click on any column sorts upwards.
    clickedColumn_ = -1;
    cachedRow_ = -1;
    endResetModel();
    // The header has its new sections only after the reset has ended, so columns are attached here
    // and the stored widths are applied last.
    columns_->attach(header);
    restoreColumnWidths();
  }
  // No arrow is shown until the user clicks a column.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  listChanged();
}

void TCSimleCrlView::keepColumnWidths() {
  if (list_ == nullptr || columns_->header() == nullptr) return;
  // The header forgets its section sizes when the model resets: the columns keep them.
  for (int i = 0; i < columns_->Count(); ++i) {
    TListColumn* c = columns_->Items(i);
    // Not a no-op: the width the header shows now is written into the column, so that it outlives
    // the reset.
    c->setWidth(c->width());
  }
}

void TCSimleCrlView::listChanged() {
  // The widths are saved before the reset and the columns attached again after it. In another
  // order the user's widths would be lost at each rebuild.
  keepColumnWidths();
  beginResetModel();
  cachedRow_ = -1;
  endResetModel();
  if (list_ != nullptr) columns_->attach(list_->horizontalHeader());
}

namespace {
// The layout file that keeps the column widths (one the user may write, to
// store them), read; false when there is none.
bool loadLayoutIni(TCMemIniFile& ini, bool writable) {
  const TCString path = findDesktopIni(writable);
  return !path.isEmpty() && ini.load(path.c_str()) == 0;
}

// The value name of a column's width: "w" and the column's tag in hexadecimal.
TCString widthKey(const TListColumn* column) { return TCString::format("w%X", static_cast<unsigned>(column->tag())); }
}  // namespace

void TCSimleCrlView::restoreColumnWidths() {
  TCMemIniFile ini;
  if (list_ == nullptr || !loadLayoutIni(ini, false)) return;
  const QByteArray section = list_->objectName().toUtf8();
  for (int i = 0; i < columns_->Count(); ++i) {
    TListColumn* c = columns_->Items(i);
    const int width = ini.readInt(section.constData(), widthKey(c).c_str(), 0);
    // A missing value reads as 0, which leaves the column's default width.
    if (width > 0) c->setWidth(width);
  }
}

void TCSimleCrlView::storeColumnWidths() {
  TCMemIniFile ini;
  // The existing file is read before it is changed, so that saving keeps the sections of other
  // lists.
  if (list_ == nullptr || columns_->Count() == 0 || !loadLayoutIni(ini, true)) return;
  const QByteArray section = list_->objectName().toUtf8();
  for (int i = 0; i < columns_->Count(); ++i) {
    const TListColumn* c = columns_->Items(i);
    // A column with tag 26, for instance, is stored as "w1A". Since the name depends on the tag
    // and not on the position, columns can be reordered without mixing up their widths.
    ini.writeInt(section.constData(), widthKey(c).c_str(), c->width());
  }
  ini.save();
}

// ---------------------------------------------------------------- the index

void TCSimleCrlView::setCRL(TVyXCrl* crl, bool rebuildNow) {
  // With rebuildNow false the index still holds the positions of the previous CRL, so rebuild(0)
  // must follow before rows are read.
  crl_ = crl;
  cachedRow_ = -1;
  if (crl != nullptr) {
    setLimit(crl->totalRev());
    if (rebuildNow) rebuild(0);
    return;
  }
  // Without a CRL the records go at once and the model is reset, so the list shows no rows.
  removeAll();
  listChanged();
}

void TCSimleCrlView::clearFilter() {
  filter_->clear();
  // Sets the class again that the constructor gave the filter, so that a cleared filter and a new
  // one agree.
  filter_->ObjectClass = TVyXDBFilter::kCertificateClass;
}

bool TCSimleCrlView::filterInUse() const { return !filter_->empty(); }

// Fills the one scratch descriptor row_ instead of making a new one for each entry. Being const
// does not make this method fit for concurrent calls.
bool TCSimleCrlView::admits(const X509_REVOKED* entry) const {
  row_->setSerialNumber(crlSerialText(entry).c_str());
  row_->setRevokeReason(crlReasonOf(entry));
  row_->setRevokationDate(getRevokationDate(entry, true));
  // Set as a whole after the setters, so that reason 0 also counts as a present field.
  row_->UsedFields = TVyXDBDescriptor::fSerialNumber | TVyXDBDescriptor::fRevokationDate |
                     TVyXDBDescriptor::fRevokeReason;
  return filter_->matchRecFields(*row_);
}

void TCSimleCrlView::appendRecord(const TCCrlIndexRecord& r) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  // Goes past the base vector's ordered insertion. The bytes and count_ must grow together, and
  // the index may be out of order until sortRecords has run.
  buf_.insert(buf_.end(), bytes, bytes + kRecordSize);
  ++count_;
}

// A start of 0 or less builds the index anew. A greater one keeps the records and adds the entries
// from that position: with 100 entries already indexed, rebuild(100) adds those from position 100
// on.
void TCSimleCrlView::rebuild(int start) {
  const bool filtered = filterInUse();
  const int total = crl_ != nullptr ? crl_->totalRev() : 0;
  if (start <= 0) {
    start = 0;
    removeAll();
  }
  if (crl_ != nullptr) {
    TVyXCrlLocker hold(*crl_, true);
    // Appended in CRL order, then sorted once: inserting each entry in
    // order would move the records behind it every time.
    for (int i = start; i < total; ++i) {
      const X509_REVOKED* e = crl_->at(i);
      // The filter is asked only when it holds a condition, which spares an unfiltered list the
      // making of serial texts.
      if (e == nullptr || (filtered && !admits(e))) continue;
      // The invalidity date is kept in the record because both sorting and display use it; 0
      // stands for none.
      appendRecord(TCCrlIndexRecord{i, 0, static_cast<int64_t>(getInvalidityDate(e, false))});
    }
  }
  // Appending in CRL order already gives the ascending index order, so that one case needs no
  // sort.
  if (sortKey_ != kSortIndex || !ascending_) sortRecords();
  listChanged();
}

// Takes each record's key once, sorts the keyed copies and writes the records back. For 100000
// entries that means 100000 key readings, instead of decoding dates and reasons in each of some
// 1.7 million comparisons.
void TCSimleCrlView::sortRecords() {
  if (count_ < 2) return;
  auto* records = reinterpret_cast<TCCrlIndexRecord*>(buf_.data());
  const uint32_t key = sortKey_;
  std::vector<CrlKeyed> keyed(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) {
    CrlKeyed& k = keyed[static_cast<size_t>(i)];
    k.record = records[i];
    k.primary = 0;
    k.serial = nullptr;
    k.revoked = nullptr;
    // The other keys are found in the record itself and need no access to the CRL.
    const bool fromEntry = key == kSortSerial || key == kSortRevoked || key == kSortReason;
    const X509_REVOKED* e = fromEntry && crl_ != nullptr ? crl_->at(k.record.position) : nullptr;
    switch (key) {
      case kSortSerial:
        if (e != nullptr) {
          k.serial = X509_REVOKED_get0_serialNumber(e);
          k.revoked = X509_REVOKED_get0_revocationDate(e);
        }
        break;
      case kSortRevoked:
        k.primary = e != nullptr ? crlTimeSeconds(X509_REVOKED_get0_revocationDate(e)) : 0;
        break;
      case kSortReason:
        k.primary = e != nullptr ? crlReasonOf(e) : 0;
        break;
      case kSortInvalidity:
        k.primary = k.record.invalidity;
        break;
      // The index column and any key not named above sort by position in the CRL.
      default:
        k.primary = k.record.position;
        break;
    }
  }
  const bool up = ascending_;
  std::sort(keyed.begin(), keyed.end(), [up](const CrlKeyed& a, const CrlKeyed& b) {
    int c = 0;
    if (a.serial != nullptr && b.serial != nullptr) {
      // Compared as numbers, not as text, so serials of different length and sign fall in numeric
      // order.
      c = crlSign(ASN1_INTEGER_cmp(a.serial, b.serial), 0);
      if (c == 0) c = crlSign(ASN1_TIME_compare(a.revoked, b.revoked), 0);
    } else {
      c = crlSign(a.primary, b.primary);
    }
    if (c != 0) return up ? c < 0 : c > 0;
    // Equal keys keep CRL order in both directions: entries 3 and 7 with the same reason appear as
    // 3, 7 even when sorted downwards. Positions are unique, so the result does not depend on
    // std::sort being unstable.
    return a.record.position < b.record.position;
  });
  for (int i = 0; i < count_; ++i) records[i] = keyed[static_cast<size_t>(i)].record;
}

// Compares two records directly, by the same rules as sortRecords. A change to the order in one
// has to be made in the other.
int TCSimleCrlView::compare(const void* record1, const void* record2) const {
  const auto* ra = static_cast<const TCCrlIndexRecord*>(record1);
  const auto* rb = static_cast<const TCCrlIndexRecord*>(record2);
  const X509_REVOKED* a = crl_ != nullptr ? crl_->at(ra->position) : nullptr;
  const X509_REVOKED* b = crl_ != nullptr ? crl_->at(rb->position) : nullptr;
  int c = 0;
  if (a != nullptr && b != nullptr) {
    switch (sortKey_) {
      case kSortSerial:
        c = crlSign(ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(a), X509_REVOKED_get0_serialNumber(b)), 0);
        if (c != 0) break;
        // Equal serials are decided by the revocation date, which is the next case.
        [[fallthrough]];
      case kSortRevoked:
        c = crlSign(ASN1_TIME_compare(X509_REVOKED_get0_revocationDate(a), X509_REVOKED_get0_revocationDate(b)), 0);
        break;
      case kSortReason:
        c = crlSign(crlReasonOf(a), crlReasonOf(b));
        break;
      case kSortInvalidity:
        c = crlSign(ra->invalidity, rb->invalidity);
        break;
      default:
        c = crlSign(ra->position, rb->position);
        break;
    }
  }
  // Reversed before the positions are compared, so that ties stay in ascending CRL order.
  if (!ascending_) c = -c;
  return c != 0 ? c : crlSign(ra->position, rb->position);
}

void TCSimleCrlView::sortBy(uint32_t key, bool ascending) {
  sortKey_ = key;
  ascending_ = ascending;
  // A layout change rather than a reset, because the rows are the same in another order; the
  // header keeps its sections and widths.
  emit layoutAboutToBeChanged();
  sortRecords();
  // The row number in the cache now belongs to another entry.
  cachedRow_ = -1;
  emit layoutChanged();
}

void TCSimleCrlView::columnClick(int column) {
  const TListColumn* c = columns_->Items(column);
  const uint32_t key = c != nullptr ? static_cast<uint32_t>(c->tag()) : kSortOutside;
  // Must be worked out before clickedColumn_ is updated. The first click on a column sorts up, a
  // second one down, a third up again; moving to another column starts with up.
  const bool up = c == nullptr || column != clickedColumn_ || !ascending_;
  clickedColumn_ = c != nullptr ? column : -1;
  sortBy(key, up);
  if (list_ == nullptr) return;
  // A column of -1 takes the arrow away.
  list_->horizontalHeader()->setSortIndicator(clickedColumn_, up ? Qt::AscendingOrder : Qt::DescendingOrder);
  // The selection is held by row number, which after sorting may name a different entry.
  list_->clearSelection();
  list_->viewport()->update();
}

// ---------------------------------------------------------------- rows

bool TCSimleCrlView::fillItem(int row, TListRow& item) const {
  // Rows out of range, or asked for without a CRL, give false and leave the item untouched.
  if (row < 0 || row >= count_ || crl_ == nullptr) return false;
  const TCCrlIndexRecord* r = record(row);
  const X509_REVOKED* e = crl_->at(r->position);
  if (e == nullptr) return false;
  TCRevokeInfo info;
  info.simpleSet(e, true);
  // Shown in the same form that admits passes to the filter, so a serial copied from the list can
  // be used as a condition.
  item.caption = qs(crlSerialText(e));
  // Dates as 64-bit values: the record's 32-bit fields end in 2038.
  item.subItems = QStringList{qs(gm_dateTimeStr(getRevokationDate(e, false))), qs(getRevokedReason(info.reason)),
                              r->invalidity != 0 ? qs(gm_dateTimeStr(r->invalidity)) : QString(),
                              QString::number(r->position)};
  // The entry's address, handed out through kEntryRole. It points into the CRL and must not be
  // used after the CRL is gone.
  item.data = reinterpret_cast<qintptr>(e);
  item.imageIndex = info.reason == kCrlReasonHold ? kImageHold : info.reason == kCrlReasonRemove ? kImageRemoved
                                                                                                 : kImageRevoked;
  item.subItemImages.clear();
  return true;
}

// A flat table: a valid parent is a cell, and cells have no children.
int TCSimleCrlView::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

int TCSimleCrlView::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Before a column table is attached, the count of the standard columns is reported.
  return columns_->Count() > 0 ? columns_->Count() : kColumnCount;
}

QVariant TCSimleCrlView::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Views ask for many more roles; turning them away here avoids filling a row for nothing.
  if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != kImageIndexRole && role != kEntryRole)
    return {};
  // A view usually asks for the cells of one row in succession, so the row's texts are made once
  // and serve its five columns.
  if (cachedRow_ != index.row()) {
    // Marked as empty first, so that a failed fill is not later taken for a valid row.
    cachedRow_ = -1;
    if (!fillItem(index.row(), cached_)) return {};
    cachedRow_ = index.row();
  }
  switch (role) {
    case Qt::DisplayRole: {
      const QString* text = cached_.text(index.column());
      return text != nullptr ? QVariant(*text) : QVariant();
    }
    case Qt::DecorationRole:
      // Only the first column carries a picture, and only if the image list has that index.
      if (index.column() == 0 && cached_.imageIndex >= 0 && cached_.imageIndex < images_.size())
        return images_[cached_.imageIndex];
      return {};
    case kImageIndexRole:
      return index.column() == 0 ? QVariant(cached_.imageIndex) : QVariant();
    // The only role left after the test at the top is kEntryRole, answered alike for each column.
    default:
      return QVariant::fromValue<quintptr>(static_cast<quintptr>(cached_.data));
  }
}

QVariant TCSimleCrlView::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // Makes the header begin with ascending order when a section is first clicked, as columnClick
  // does.
  if (role == Qt::InitialSortOrderRole) return static_cast<int>(Qt::AscendingOrder);
  const TListColumn* c = columns_->Items(section);
  // A section without a column has no caption and gets an empty value.
  if (role == Qt::DisplayRole && c != nullptr) return c->caption();
  return {};
}
