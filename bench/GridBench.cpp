// The data grid over a data set of 1,000,000 rows (ID, NAME, SUMMA, NOTE in a local store) beside a
// plain QTableView over a minimal QAbstractTableModel that returns the same texts from a vector.
// Both are rendered offscreen into an image of the same size with the same font.
//
//   FirstPaint  the view is made, bound to its data and rendered once. The grid also opens its data
//               set over the store, whose rows are held already as after a fetch; that opening is
//               the data set's work, reported apart as Open_ms and left out of Grid_ms
//   Scroll      1,000 scroll positions spread over the rows, each a full render of the visible rows
//
// Counters: ratio is the grid's time over the plain view's; Grid_ms and Plain_ms the two times.
// Scroll also reports Grid_heap_KB, what the heap grew by while the grid scrolled (mallinfo2).

#include "controls/NDBGrid.h"
#include "data/NDataStore.h"

#include "platform/FormatSettings.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace nux;
using Clock = std::chrono::steady_clock;

constexpr int Rows = 1'000'000;
constexpr int Positions = 1'000;
const QSize ViewSize(900, 600);

void ensureApplication() {
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "nux_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

// The texts of the plain view, one vector per column.
class TPlainModel : public QAbstractTableModel {
public:
    std::vector<std::vector<QString>> Columns;
    QStringList Titles;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || Columns.empty() ? 0 : int(Columns.front().size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(Columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return Columns[size_t(index.column())][size_t(index.row())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return orientation == Qt::Horizontal ? QVariant(Titles[section]) : QVariant(section + 1);
    }
};

struct TFixture {
    TFixture() {
        ensureApplication();
        plat::SetFormatSettings(plat::TFormatSettings::Russian());
        store.Fields().AddField("ID", dtLong);
        store.Fields().AddField("NAME", dtString, 30);
        store.Fields().AddField("SUMMA", dtCurrency);
        store.Fields().AddField("NOTE", dtString, 40);
        store.Open();
        store.BeginUpdate();
        for (int i = 1; i <= Rows; ++i)
            store.AddRow(TNRow({i, QStringLiteral("Счёт %1").arg(i * 7 % Rows),
                                plat::Currency::FromRaw(qint64(i) * 1234567 % 100000000),
                                QStringLiteral("Примечание к записи %1").arg(i)}));
        store.EndUpdate();
        dataSet.SetDataStore(&store);
        dataSet.SetIndexFields(QStringLiteral("ID"));
        source.SetDataSet(&dataSet);
        // The plain view shows what the grid shows.
        dataSet.Open();
        plain.Titles = {"ID", "NAME", "SUMMA", "NOTE"};
        plain.Columns.resize(4);
        plat::TRecordBufferPtr buffer = dataSet.NewRecordBuffer();
        for (int row = 0; row < Rows; ++row) {
            dataSet.ReadHeldRecord(row, buffer.get());
            plat::TActiveBufferScope scope(dataSet, buffer.get());
            for (int c = 0; c < 4; ++c)
                plain.Columns[size_t(c)].push_back(dataSet.Fields()[c]->DisplayText());
        }
        dataSet.Close();
    }

    TNDataStore store;
    TNDataSet dataSet;
    plat::TDataSource source;
    TPlainModel plain;
};

template <class F> double seconds(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TFixture& fixture() {
    static TFixture made;
    return made;
}

void render(QAbstractScrollArea& view, QImage& image) {
    QPainter painter(&image);
    view.render(&painter);
}

double openSeconds = 0;

std::unique_ptr<TNDBGrid> makeGrid(TFixture& f) {
    auto grid = std::make_unique<TNDBGrid>();
    grid->resize(ViewSize);
    grid->SetDataSource(&f.source);
    openSeconds = seconds([&] { f.dataSet.Open(); });
    return grid;
}

std::unique_ptr<QTableView> makePlain(TFixture& f) {
    auto view = std::make_unique<QTableView>();
    view->resize(ViewSize);
    view->setModel(&f.plain);
    return view;
}

// Times summed over the iterations; the counters show their means.
void report(benchmark::State& state, double ours, double peer) {
    const auto average = benchmark::Counter::kAvgIterations;
    state.counters["Grid_ms"] = benchmark::Counter(ours * 1000, average);
    state.counters["Plain_ms"] = benchmark::Counter(peer * 1000, average);
    state.counters["ratio"] = ours / peer;
}

void FirstPaint(benchmark::State& state) {
    TFixture& f = fixture();
    QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
    double oursTotal = 0;
    double peerTotal = 0;
    double openTotal = 0;
    for (auto _ : state) {
        std::unique_ptr<TNDBGrid> grid;
        const double ours = seconds([&] {
                                grid = makeGrid(f);
                                grid->show();
                                render(*grid, image);
                            }) -
                            openSeconds;
        grid->SetDataSource(nullptr);
        f.dataSet.Close();
        grid.reset();
        std::unique_ptr<QTableView> view;
        const double peer = seconds([&] {
            view = makePlain(f);
            view->show();
            render(*view, image);
        });
        state.SetIterationTime(ours);
        oursTotal += ours;
        peerTotal += peer;
        openTotal += openSeconds;
    }
    report(state, oursTotal, peerTotal);
    state.counters["Open_ms"] = benchmark::Counter(openTotal * 1000, benchmark::Counter::kAvgIterations);
}

// Positions spread over all rows, visited in a fixed jumping order.
template <class View> double scroll(View& view, QImage& image) {
    QScrollBar* bar = view.verticalScrollBar();
    return seconds([&] {
        for (int i = 0; i < Positions; ++i) {
            bar->setValue(int(qint64(i) * 7919 % Positions * (bar->maximum() / Positions)));
            render(view, image);
        }
    });
}

void Scroll(benchmark::State& state) {
    TFixture& f = fixture();
    QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::unique_ptr<TNDBGrid> grid = makeGrid(f);
        grid->show();
        render(*grid, image);
        const size_t heapBefore = mallinfo2().uordblks;
        const double ours = scroll(*grid, image);
        const size_t heapAfter = mallinfo2().uordblks;
        grid->SetDataSource(nullptr);
        f.dataSet.Close();
        grid.reset();
        std::unique_ptr<QTableView> view = makePlain(f);
        view->show();
        render(*view, image);
        const double peer = scroll(*view, image);
        state.SetIterationTime(ours);
        report(state, ours, peer);
        state.counters["Grid_heap_KB"] = (double(heapAfter) - double(heapBefore)) / 1024;
    }
}

} // namespace

BENCHMARK(FirstPaint)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Scroll)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
