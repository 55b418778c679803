// The CRL contents view on CRLs made by `openssl ca -gencrl` (every reason
// it writes, holds, invalidity dates after 2050) and by Python's
// cryptography (revocation dates in UTCTime and GeneralizedTime, entries out
// of serial order), 100000 entries among them: each column's order in both
// directions, the filters, the rows' texts and images, and the frame in the
// object view window. The judge is `openssl crl -text`, read and sorted in
// Python (crl_view_data.py, run once per build tree).
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/db/db_filter.h"
#include "api/db/filter_descriptors.h"
#include "core/common/shared_texts.h"
#include "core/crl/crl_object.h"
#include "core/descr/flag_sets.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/TCRLContentFrame.h"
#include "ctxviewer/app/TCSimleCrlView.h"
#include "ctxviewer/app/TCViewVyX509BaseForm.h"
#include "ctxviewer/components/TCDescriptedFlagsBox.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/components/TListColumns.h"
#include "ctxviewer/components/UXDateTimePicker.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/ini.h"
#include "tests/support/oracle.h"

namespace {
namespace crlview {

// What `openssl crl -text` says of one CRL, as crl_view_data.py wrote it.
struct CrlOracle {
  struct Entry {
    std::string serial;
    int64_t revoked = 0;
    int reason = 0;
    int64_t invalidity = 0;
  };
  struct FilterCase {
    std::string mask, from, to;  // "" for an unused condition
    int reason = -1;             // -1: unused
    std::vector<int> admitted;
  };
  std::vector<Entry> entries;
  std::map<std::pair<uint32_t, bool>, std::vector<int>> orders;  // (key, ascending)
  std::vector<FilterCase> filters;

  bool load(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string kind;
      s >> kind;
      if (kind == "entry") {
        Entry e;
        int position = 0;
        s >> position >> e.serial >> e.revoked >> e.reason >> e.invalidity;
        entries.push_back(e);
      } else if (kind == "order") {
        std::string key, direction;
        s >> key >> direction;
        std::vector<int>& order = orders[{static_cast<uint32_t>(std::stoul(key, nullptr, 16)), direction == "asc"}];
        for (int p; s >> p;) order.push_back(p);
      } else if (kind == "filter") {
        FilterCase f;
        std::string mask, reason, from, to, colon;
        s >> mask >> reason >> from >> to >> colon;
        f.mask = mask == "-" ? "" : mask;
        f.reason = reason == "-" ? -1 : std::stoi(reason);
        f.from = from == "-" ? "" : from;
        f.to = to == "-" ? "" : to;
        for (int p; s >> p;) f.admitted.push_back(p);
        filters.push_back(f);
      }
    }
    return !orders.empty();
  }
};

// The folder of test CRLs, made once per build tree.
const std::string& crlDataDir() {
  static const std::string dir = [] {
    const std::string folder = std::string(VY_TEST_BIN_DIR) + "/crl-view-data-2";
    // The maker renames its folder into place when it is complete.
    if (std::filesystem::exists(folder + "/reasons.oracle")) return folder;
    int status = -1;
    const std::string out = guitest::runCommand(
        "python3 " VY_SOURCE_DIR "/tests/ctxviewer/app/crl_view_data.py " + folder + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return folder;
  }();
  return dir;
}

class CrlViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The reason box takes its items from the registered flag sets.
    if (findFBFields("RevokeReason") == nullptr) initFBDescriptors();
  }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    VY_NEED_ORACLE(vytest::Oracle::kPython3);
    ASSERT_FALSE(crlDataDir().empty());
  }
  // Loads <name>.pem and <name>.oracle; false (the test skipped, or failed
  // under VY_REQUIRE_ORACLES=1) when the maker could not make the CRL.
  bool loadCrl(const std::string& name) {
    const std::string pem = crlDataDir() + "/" + name + ".pem";
    if (!std::filesystem::exists(pem)) {
      if (vytest::OraclesRequired()) ADD_FAILURE() << name << ".pem not made: Python's cryptography (python3-cryptography) missing?";
      return false;
    }
    crl_ = std::make_unique<TVyXCrl>(pem.c_str());
    oracle_ = CrlOracle();
    EXPECT_FALSE(crl_->empty()) << pem;
    EXPECT_TRUE(oracle_.load(crlDataDir() + "/" + name + ".oracle")) << name;
    return !crl_->empty() && !oracle_.orders.empty();
  }
  std::unique_ptr<TCRLContentFrame> shownFrame() {
    auto frame = std::make_unique<TCRLContentFrame>();
    frame->resize(1100, 500);
    frame->show();
    frame->resetFilter();
    frame->showCRL(crl_.get());
    return frame;
  }
  // "" when the orders agree, else where they first part.
  static std::string orderDiff(const std::vector<int>& got, const std::vector<int>& want) {
    if (got == want) return {};
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    std::ostringstream s;
    s << got.size() << " listed, " << want.size() << " expected; first difference at row " << i;
    if (i < got.size() && i < want.size()) s << ": position " << got[i] << " instead of " << want[i];
    return s.str();
  }
  static std::vector<int> listed(const TCSimleCrlView& view) {
    std::vector<int> positions;
    for (int r = 0; r < view.count(); ++r) positions.push_back(view.record(r)->position);
    return positions;
  }
  static void clickColumn(TCRLContentFrame& frame, int column) {
    QHeaderView* h = frame.list()->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // The runtime's date-and-time text of a UTC time (the tests run under TZ=UTC).
  static QString dateText(int64_t t) {
    const time_t v = static_cast<time_t>(t);
    tm f{};
    gmtime_r(&v, &f);
    char out[32];
    strftime(out, sizeof out, "%d.%m.%Y %H:%M:%S", &f);
    return QString::fromLatin1(out);
  }
  std::unique_ptr<TVyXCrl> crl_;
  CrlOracle oracle_;
};

class CrlViewOrderTest : public CrlViewTest, public ::testing::WithParamInterface<const char*> {};
class CrlViewFilterTest : public CrlViewTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace crlview
}  // namespace

using crlview::CrlViewFilterTest;
using crlview::CrlViewOrderTest;
using crlview::CrlViewTest;

TEST_P(CrlViewOrderTest, EachColumnSortsBothWaysAsOpensslTextSays) {
  if (!loadCrl(GetParam())) GTEST_SKIP() << GetParam() << ".pem not made";
  auto frame = shownFrame();
  TCSimleCrlView& view = *frame->view();
  ASSERT_EQ(view.count(), static_cast<int>(oracle_.entries.size()));
  // CRL order at first; each position is the entry openssl lists there.
  EXPECT_EQ(view.sortKey(), TCSimleCrlView::kSortIndex);
  for (int r = 0; r < view.count(); r += view.count() > 1000 ? 997 : 1)
    EXPECT_EQ(view.index(r, 0).data().toString().toStdString(), oracle_.entries[static_cast<size_t>(r)].serial);

  if (std::string(GetParam()) == "mixed") {
    // Both encodings are there, and their texts alone would misorder some dates.
    int generalized = 0, textMisorders = 0;
    const std::vector<int>& byDate = oracle_.orders.at({TCSimleCrlView::kSortRevoked, true});
    for (size_t i = 0; i < byDate.size(); ++i) {
      const ASN1_TIME* t = X509_REVOKED_get0_revocationDate(crl_->at(byDate[i]));
      generalized += ASN1_STRING_type(t) == V_ASN1_GENERALIZEDTIME ? 1 : 0;
      if (i == 0) continue;
      const ASN1_TIME* before = X509_REVOKED_get0_revocationDate(crl_->at(byDate[i - 1]));
      const auto* a = reinterpret_cast<const char*>(ASN1_STRING_get0_data(before));
      const auto* b = reinterpret_cast<const char*>(ASN1_STRING_get0_data(t));
      textMisorders += std::string(a) > std::string(b) ? 1 : 0;
    }
    EXPECT_GT(generalized, 0);
    EXPECT_LT(generalized, view.count());
    EXPECT_GT(textMisorders, 0);
  }

  for (int column = 0; column < TCSimleCrlView::kColumnCount; ++column) {
    const uint32_t key = TCSimleCrlView::kColumns[column].tag;
    for (bool ascending : {true, false}) {
      clickColumn(*frame, column);  // the first click ascends, the second descends
      SCOPED_TRACE(testing::Message() << GetParam() << " column " << column << (ascending ? " up" : " down"));
      ASSERT_EQ(view.sortKey(), key);
      ASSERT_EQ(view.ascending(), ascending);
      EXPECT_EQ(frame->list()->horizontalHeader()->sortIndicatorSection(), column);
      EXPECT_EQ(orderDiff(listed(view), oracle_.orders.at({key, ascending})), "");
      // The record comparison (ASN1_TIME_compare on the revocation dates)
      // agrees with the order of the list.
      for (int r = 1; r < view.count(); r += view.count() > 1000 ? 101 : 1)
        EXPECT_LT(view.compare(view.record(r - 1), view.record(r)), 0) << r;
    }
  }
  if (std::string(GetParam()) == "reasons") guitest::saveScreenshot(frame.get(), "crl_view_sorted_down_by_index");
  // A click beside the columns orders by position.
  view.columnClick(-1);
  EXPECT_EQ(view.sortKey(), TCSimleCrlView::kSortOutside);
  EXPECT_EQ(orderDiff(listed(view), oracle_.orders.at({TCSimleCrlView::kSortIndex, true})), "");
}

TEST_P(CrlViewFilterTest, FiltersListWhatOpensslTextAdmits) {
  if (!loadCrl(GetParam())) GTEST_SKIP() << GetParam() << ".pem not made";
  auto frame = shownFrame();
  TCSimleCrlView& view = *frame->view();
  ASSERT_FALSE(oracle_.filters.empty());
  for (const auto& c : oracle_.filters) {
    SCOPED_TRACE(testing::Message() << GetParam() << " filter [" << c.mask << "] reason " << c.reason << " from "
                                    << c.from << " to " << c.to);
    frame->resetFilter();
    EXPECT_FALSE(frame->filterAction()->isEnabled());
    if (!c.mask.empty()) {
      frame->filterBox(1)->click();
      frame->serialEdit()->setText(QString::fromStdString("  " + c.mask + " "));
    }
    if (c.reason >= 0) {
      frame->filterBox(2)->click();
      frame->reasonBox()->SetChecked(static_cast<quint64>(c.reason));
    }
    if (!c.from.empty()) {
      frame->filterBox(3)->click();
      ASSERT_TRUE(frame->fromPicker()->setTextValue(TCString(c.from + "000000")));
    }
    if (!c.to.empty()) {
      frame->filterBox(4)->click();
      ASSERT_TRUE(frame->toPicker()->setTextValue(TCString(c.to + "000000")));
    }
    EXPECT_TRUE(frame->filterAction()->isEnabled());
    EXPECT_TRUE(frame->filterButton()->isEnabled());
    QTest::mouseClick(frame->filterButton(), Qt::LeftButton);
    EXPECT_EQ(orderDiff(listed(view), c.admitted), "");
    EXPECT_EQ(frame->list()->model()->rowCount(), static_cast<int>(c.admitted.size()));
  }
  // A filter under a sort column keeps the list in that order.
  frame->resetFilter();
  frame->filterBox(2)->click();
  frame->reasonBox()->SetChecked(1);
  view.sortBy(TCSimleCrlView::kSortRevoked, false);
  frame->actFilterExecute();
  std::vector<int> expected;
  for (int p : oracle_.orders.at({TCSimleCrlView::kSortRevoked, false}))
    if (oracle_.entries[static_cast<size_t>(p)].reason == 1) expected.push_back(p);
  EXPECT_EQ(orderDiff(listed(view), expected), "");
  // "Сбросить" lists every entry again and disables the filter actions.
  QTest::mouseClick(frame->clearButton(), Qt::LeftButton);
  EXPECT_EQ(view.count(), static_cast<int>(oracle_.entries.size()));
  EXPECT_FALSE(view.filterInUse());
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(frame->filterBox(i)->isChecked());
  EXPECT_FALSE(frame->filterAction()->isEnabled());
  EXPECT_FALSE(frame->clearAction()->isEnabled());
  EXPECT_FALSE(frame->clearButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Crls, CrlViewOrderTest, ::testing::Values("reasons", "mixed", "big"));
INSTANTIATE_TEST_SUITE_P(Crls, CrlViewFilterTest, ::testing::Values("reasons", "mixed", "big"));

TEST_F(CrlViewTest, RowsShowTheEntryTextsAndImagesByReason) {
  for (const char* name : {"reasons", "mixed"}) {
    if (!loadCrl(name)) continue;
    SCOPED_TRACE(name);
    auto frame = shownFrame();
    const TCSimleCrlView& view = *frame->view();
    ASSERT_EQ(view.count(), static_cast<int>(oracle_.entries.size()));
    std::map<int, int> reasons;
    for (int r = 0; r < view.count(); ++r) {
      const auto& e = oracle_.entries[static_cast<size_t>(r)];
      ++reasons[e.reason];
      TListRow row;
      ASSERT_TRUE(view.fillItem(r, row));
      EXPECT_EQ(row.caption.toStdString(), e.serial);
      ASSERT_EQ(row.subItems.size(), 4);
      EXPECT_EQ(row.subItems[0], dateText(e.revoked)) << e.serial;
      EXPECT_EQ(row.subItems[1], QString::fromUtf8(getRevokedReason(e.reason)));
      EXPECT_EQ(row.subItems[2], e.invalidity != 0 ? dateText(e.invalidity) : QString()) << e.serial;
      EXPECT_EQ(row.subItems[3], QString::number(r));
      EXPECT_EQ(row.data, reinterpret_cast<qintptr>(crl_->at(r)));
      const int image = e.reason == 6 ? 1 : e.reason == 8 ? 0 : 4;
      EXPECT_EQ(row.imageIndex, image);
      EXPECT_EQ(view.index(r, 0).data(TCSimleCrlView::kImageIndexRole).toInt(), image);
      EXPECT_EQ(view.index(r, 4).data().toString(), QString::number(r));
    }
    // The CRLs hold holds, removals and ordinary revocations.
    EXPECT_GT(reasons[6], 0);
    EXPECT_GT(reasons[8], 0);
    EXPECT_GT(reasons[1], 0);
    TListRow untouched;
    EXPECT_FALSE(view.fillItem(view.count(), untouched));
    EXPECT_TRUE(untouched.caption.isEmpty());
    if (std::string(name) == "reasons") guitest::saveScreenshot(frame.get(), "crl_view_reasons");
  }
}

TEST_F(CrlViewTest, ReasonFilterAloneSetsItsBitAndListsHeldEntriesWithTheirImage) {
  ASSERT_TRUE(loadCrl("reasons"));
  auto frame = shownFrame();
  frame->filterBox(2)->click();
  EXPECT_TRUE(frame->reasonBox()->isEnabled());
  EXPECT_FALSE(frame->serialEdit()->isEnabled());
  frame->reasonBox()->SetChecked(6);
  frame->filterAction()->trigger();
  const TVyXDBFilter& f = frame->view()->filter();
  EXPECT_EQ(f.UsedFields, TVyXDBFilter::fRevokeReason);
  EXPECT_EQ(f.RevokeReason(), 6);
  ASSERT_GT(frame->view()->count(), 0);
  for (int r = 0; r < frame->view()->count(); ++r) {
    EXPECT_EQ(oracle_.entries[static_cast<size_t>(frame->view()->record(r)->position)].reason, 6);
    EXPECT_EQ(frame->view()->index(r, 0).data(TCSimleCrlView::kImageIndexRole).toInt(), 1);
  }
  guitest::saveScreenshot(frame.get(), "crl_view_held_entries");
  // Unspecified (0) is a condition too: entries without a reason code count as unspecified.
  frame->reasonBox()->SetChecked(0);
  frame->filterAction()->trigger();
  EXPECT_EQ(frame->view()->filter().UsedFields, TVyXDBFilter::fRevokeReason);
  for (int r = 0; r < frame->view()->count(); ++r)
    EXPECT_EQ(oracle_.entries[static_cast<size_t>(frame->view()->record(r)->position)].reason, 0);
}

TEST_F(CrlViewTest, CrlWithoutEntriesLeavesTheFilterBoxesDisabled) {
  ASSERT_TRUE(loadCrl("empty"));
  EXPECT_TRUE(oracle_.entries.empty());
  auto frame = shownFrame();
  EXPECT_EQ(frame->view()->count(), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(frame->filterBox(i)->isEnabled()) << i;
  // A CRL with entries enables them; none empties the list and disables them again.
  ASSERT_TRUE(loadCrl("reasons"));
  frame->showCRL(crl_.get());
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(frame->filterBox(i)->isEnabled()) << i;
  frame->showCRL(nullptr);
  EXPECT_EQ(frame->view()->count(), 0);
  EXPECT_EQ(frame->list()->model()->rowCount(), 0);
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(frame->filterBox(i)->isEnabled()) << i;
}

TEST_F(CrlViewTest, ColumnWidthsComeBackWhenTheLayoutFileExists) {
  ASSERT_TRUE(loadCrl("reasons"));
  // The shared data folder's layout file (in the home of the test's own).
  const std::string ini = desktopIniCandidates().front().str();
  ASSERT_EQ(ini.rfind(guitest::tempRoot(), 0), 0u) << ini;
  std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
  std::filesystem::remove(ini);
  {
    // No layout file: the table's widths, and nothing is written.
    auto frame = shownFrame();
    EXPECT_EQ(frame->list()->horizontalHeader()->sectionSize(3), 200);
    EXPECT_EQ(frame->list()->horizontalHeader()->sectionSize(4), 60);
    frame->list()->horizontalHeader()->resizeSection(3, 123);
  }
  EXPECT_FALSE(std::filesystem::exists(ini));
  std::ofstream(ini) << "[other]\nkey=1\n";
  {
    auto frame = shownFrame();
    frame->list()->horizontalHeader()->resizeSection(3, 321);
    frame->list()->horizontalHeader()->resizeSection(0, 150);
    // A sort and a filter keep the widths the user chose.
    frame->view()->columnClick(3);
    frame->filterBox(2)->click();
    frame->actFilterExecute();
    EXPECT_EQ(frame->list()->horizontalHeader()->sectionSize(3), 321);
  }
  TCMemIniFile stored(ini.c_str());
  EXPECT_EQ(stored.readInt("alv1", "w20000", 0), 321);
  EXPECT_EQ(stored.readInt("alv1", "w400", 0), 150);
  EXPECT_EQ(stored.readInt("alv1", "w4000000", 0), 60);
  EXPECT_EQ(stored.readInt("other", "key", 0), 1);
  {
    auto frame = shownFrame();
    EXPECT_EQ(frame->list()->horizontalHeader()->sectionSize(3), 321);
    EXPECT_EQ(frame->list()->horizontalHeader()->sectionSize(0), 150);
    EXPECT_EQ(frame->list()->horizontalHeader()->sectionSize(1), 200);
  }
  std::filesystem::remove(ini);
}

TEST_F(CrlViewTest, FilterSettingsAreKeptBetweenRuns) {
  ASSERT_TRUE(loadCrl("reasons"));
  {
    auto frame = shownFrame();
    frame->filterBox(1)->click();
    frame->filterBox(2)->click();
    frame->serialEdit()->setText("0A*");
    frame->reasonBox()->SetChecked(8);
    frame->actFilterExecute();
  }
  auto frame = std::make_unique<TCRLContentFrame>();
  EXPECT_TRUE(frame->filterBox(1)->isChecked());
  EXPECT_TRUE(frame->filterBox(2)->isChecked());
  EXPECT_FALSE(frame->filterBox(3)->isChecked());
  EXPECT_EQ(frame->serialEdit()->text(), "0A*");
  EXPECT_EQ(frame->reasonBox()->GetChecked(), 8u);
  // The boxes wait for a CRL; the editors follow their boxes; the filter is not in force yet.
  EXPECT_FALSE(frame->filterBox(1)->isEnabled());
  EXPECT_TRUE(frame->serialEdit()->isEnabled());
  EXPECT_FALSE(frame->fromPicker()->isEnabled());
  EXPECT_TRUE(frame->filterAction()->isEnabled());
  EXPECT_FALSE(frame->view()->filterInUse());
  EXPECT_TRUE(frame->serialEdit()->items().contains("0A*"));
  frame->resetFilter();
}

TEST_F(CrlViewTest, ObjectWindowShowsTheEntriesForCrlsOnly) {
  ASSERT_TRUE(loadCrl("reasons"));
  TVyX509 cert(TCString(crlview::crlDataDir() + "/ca.pem"));
  ASSERT_FALSE(cert.empty());
  {
    TCViewVyX509BaseForm form;
    form.resize(1000, 700);
    form.setObject(&cert);
    form.show();
    EXPECT_EQ(form.crlFrame(), nullptr);
    EXPECT_FALSE(form.crlPanel()->isVisible());
    guitest::saveScreenshot(&form, "crl_view_window_certificate");
  }
  TCViewVyX509BaseForm form;
  form.resize(1000, 700);
  form.setObject(crl_.get());
  form.show();
  ASSERT_NE(form.crlFrame(), nullptr);
  EXPECT_TRUE(form.crlPanel()->isVisible());
  EXPECT_TRUE(form.crlFrame()->isVisible());
  EXPECT_EQ(form.crlFrame()->view()->count(), static_cast<int>(oracle_.entries.size()));
  EXPECT_EQ(form.crlFrame()->view()->crl(), crl_.get());
  guitest::saveScreenshot(&form, "crl_view_window_crl");
  // A filter left on is dropped when the window shows the next CRL.
  TCRLContentFrame* frame = form.crlFrame();
  frame->filterBox(2)->click();
  frame->reasonBox()->SetChecked(6);
  frame->actFilterExecute();
  ASSERT_LT(frame->view()->count(), static_cast<int>(oracle_.entries.size()));
  form.setObject(crl_.get());
  EXPECT_EQ(form.crlFrame(), frame);
  EXPECT_FALSE(frame->filterBox(2)->isChecked());
  EXPECT_EQ(frame->view()->count(), static_cast<int>(oracle_.entries.size()));
  // Another object hides the list and lets the CRL go.
  form.setObject(&cert);
  EXPECT_FALSE(form.crlPanel()->isVisible());
  EXPECT_EQ(frame->view()->crl(), nullptr);
  EXPECT_EQ(frame->view()->count(), 0);
}

TEST_F(CrlViewTest, RebuildFromAPositionAddsTheEntriesFromThereInTheSortOrder) {
  ASSERT_TRUE(loadCrl("reasons"));
  TCSimleCrlView view;
  EXPECT_EQ(view.sortKey(), TCSimleCrlView::kSortIndex);
  view.setCRL(crl_.get(), false);
  EXPECT_EQ(view.count(), 0);
  const int total = static_cast<int>(oracle_.entries.size());
  view.rebuild(total - 10);
  std::vector<int> expected;
  for (int p = total - 10; p < total; ++p) expected.push_back(p);
  EXPECT_EQ(orderDiff(listed(view), expected), "");
  // Under a sort column the added entries take their places in its order.
  view.sortBy(TCSimleCrlView::kSortInvalidity, false);
  view.rebuild(total - 20);
  expected.clear();
  for (int p : oracle_.orders.at({TCSimleCrlView::kSortInvalidity, false}))
    if (p >= total - 20) expected.push_back(p);
  std::vector<int> got = listed(view);
  // Positions from total-10 on were added twice; the order holds each pair together.
  got.erase(std::unique(got.begin(), got.end()), got.end());
  EXPECT_EQ(orderDiff(got, expected), "");
  EXPECT_EQ(view.count(), 30);
  view.rebuild(0);
  EXPECT_EQ(orderDiff(listed(view), oracle_.orders.at({TCSimleCrlView::kSortInvalidity, false})), "");
}
