// The list view on a CRL-sized list (10^5 rows): sort, search and HTML
// export, each beside the same work done through QSortFilterProxyModel with
// QCollator over the same rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTextStream>

#include <random>

#include "ctxviewer/components/TCAdvancedListView.h"

namespace {

constexpr int kRows = 100000;

std::vector<TListRow> makeRows() {
  // The fixed seed makes both calls return the same rows, so the list view and the proxy work on
  // equal data.
  std::mt19937 rng(47);
  const QStringList owners = {"Іван Петренко", "Ольга Коваль", "acme ltd", "Бета Банк", "Zeta"};
  std::vector<TListRow> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    TListRow r;
    r.caption = QString::number(rng(), 16).toUpper();
    // Five owners with 1000 possible numbers give at most 5000 different texts for 100000 rows, so
    // a sort by this column meets many equal keys.
    r.subItems << owners[static_cast<int>(rng() % owners.size())] + QString(" %1").arg(rng() % 1000)
               << QString("2026-%1-%2").arg(1 + rng() % 12, 2, 10, QChar('0')).arg(1 + rng() % 28, 2, 10, QChar('0'));
    rows.push_back(std::move(r));
  }
  return rows;
}

TCAdvancedListView& list() {
  // Built on the first call, which comes from a benchmark after main has made the QApplication.
  // The view is shared, so the sort order left by BM_ListSort carries over to later benchmarks.
  static TCAdvancedListView* view = [] {
    auto* v = new TCAdvancedListView;
    v->Columns()->Add("Serial", 100);
    v->Columns()->Add("Owner", 200);
    v->Columns()->Add("Date", 100);
    v->AddItems(makeRows());
    return v;
  }();
  return *view;
}

class CollatorProxy : public QSortFilterProxyModel {
 public:
  CollatorProxy() { collator_.setCaseSensitivity(Qt::CaseInsensitive); }

 protected:
  // The proxy calls this for each comparison, so both texts are fetched from the model and
  // collated every time.
  bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
    return collator_.compare(a.data().toString(), b.data().toString()) < 0;
  }

 private:
  QCollator collator_{QLocale()};
};

// A second view of the same rows, through Qt's proxy.
CollatorProxy& proxy() {
  static CollatorProxy* p = [] {
    auto* m = new CollatorProxy;
    // setSourceModel does not take ownership, so the source view has to outlive this lambda;
    // static storage keeps its rows alive.
    static TCAdvancedListView source;
    source.Columns()->Add("Serial", 100);
    source.Columns()->Add("Owner", 200);
    source.Columns()->Add("Date", 100);
    source.AddItems(makeRows());
    m->setSourceModel(source.rows());
    m->setFilterCaseSensitivity(Qt::CaseInsensitive);
    return m;
  }();
  return *p;
}

void BM_ListSort(benchmark::State& state) {
  TCAdvancedListView& v = list();
  for (auto _ : state) v.SetSortColumn(1);  // each call reverses the direction
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ProxySort(benchmark::State& state) {
  CollatorProxy& p = proxy();
  bool up = true;
  for (auto _ : state) {
    // The direction alternates so that each run has to reorder the rows, as in BM_ListSort.
    p.sort(1, up ? Qt::AscendingOrder : Qt::DescendingOrder);
    up = !up;
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ListSearch(benchmark::State& state) {
  TCAdvancedListView& v = list();
  for (auto _ : state) benchmark::DoNotOptimize(v.SearchTextEx("НЕТ ТАКОЙ", true, true, false, 1));  // scans every row
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ProxySearch(benchmark::State& state) {
  CollatorProxy& p = proxy();
  p.setFilterKeyColumn(1);
  bool flip = false;
  for (auto _ : state) {
    // Both spellings are equal under the case-insensitive filter and match no owner, so each run
    // tests all rows and keeps none.
    p.setFilterFixedString(flip ? "НЕТ ТАКОЙ" : "нет такой");  // a change refilters every row
    // The proxy builds its row mapping lazily; asking for the count makes sure the mapping exists.
    benchmark::DoNotOptimize(p.rowCount());
    flip = !flip;
  }
  // The proxy is shared: with the filter left on, BM_ProxyHtmlExport would find no rows to write.
  p.setFilterFixedString(QString());
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ListHtmlExport(benchmark::State& state) {
  TCAdvancedListView& v = list();
  for (auto _ : state) benchmark::DoNotOptimize(v.SaveToHTML(QString("/tmp/vy_bench_list.Htm")));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ProxyHtmlExport(benchmark::State& state) {
  CollatorProxy& p = proxy();
  for (auto _ : state) {
    // Opening with WriteOnly truncates the file, so each run writes it from the start.
    QFile file("/tmp/vy_bench_proxy.htm");
    if (!file.open(QIODevice::WriteOnly)) state.SkipWithError("cannot write");
    // Declared after file, so it is destroyed first and flushes its buffer while the file is still
    // open; that final write is timed too.
    QTextStream out(&file);
    out << "<table>\r\n";
    for (int r = 0; r < p.rowCount(); ++r) {
      out << "<tr>";
      for (int c = 0; c < p.columnCount(); ++c) out << "<td>" << p.index(r, c).data().toString().toHtmlEscaped() << "</td>";
      out << "</tr>\r\n";
    }
    out << "</table>\r\n";
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ListSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxySort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListHtmlExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProxyHtmlExport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this variable when the QApplication is constructed, so it must be set first. The
  // offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
