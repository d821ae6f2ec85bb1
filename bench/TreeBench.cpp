// BuildTree over a data set of 1,000,000 rows that form a tree six levels deep (nine roots, ten
// children under every node above the last level, one more under the first root), beside a peer that builds
// the same parent-child index by hand: a vector of nodes with the text and the child positions of each, and a
// std::unordered_map from id to position to find the parents. Ids are a fixed permutation, so neither side
// gets parents before their children by luck.
//
// Ours reads the rows through the data set (each key, parent and name as the fields give
// them) and makes a TDSTreeNode per row in a tree view that nobody shows; the peer reads the
// same values from plain vectors. The tree is emptied between runs outside the timing.
//
// Counters: ratio is our time over the peer's; Ours_ms and Peer_ms the two times; Read_ms what
// reading the three values of every row in the data set's order from the store costs alone
// (the store finds each row of its index by a search over row ids), and tree_ratio our time
// without that reading over the peer's.

#include "controls/NuxTreeUtils.h"
#include "data/NBinaryUtils.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using namespace nux;
using Clock = std::chrono::steady_clock;

constexpr int Roots = 9;
constexpr int Depth = 6;
constexpr int Fanout = 10;

struct TTreeRows {
    std::vector<qint64> ids;
    std::vector<qint64> parents; // 0: no parent
    std::vector<QString> names;
};

// Rows level by level: nine roots, and Fanout children under every node above the last level.
TTreeRows makeRows() {
    std::vector<int> parentOf(Roots, -1);
    int levelStart = 0;
    for (int depth = 1; depth < Depth; ++depth) {
        const int levelEnd = int(parentOf.size());
        for (int parent = levelStart; parent < levelEnd; ++parent)
            parentOf.insert(parentOf.end(), Fanout, parent);
        levelStart = levelEnd;
    }
    parentOf.push_back(0); // a last child of the first root: a million rows
    std::vector<qint64> idOf(parentOf.size());
    std::iota(idOf.begin(), idOf.end(), 1);
    std::shuffle(idOf.begin(), idOf.end(), std::mt19937_64(20261229));
    TTreeRows rows;
    for (std::size_t i = 0; i < parentOf.size(); ++i) {
        rows.ids.push_back(idOf[i]);
        rows.parents.push_back(parentOf[i] < 0 ? 0 : idOf[std::size_t(parentOf[i])]);
        rows.names.push_back(QStringLiteral("Узел %1").arg(idOf[i]));
    }
    return rows;
}

const TTreeRows& treeRows() {
    static const TTreeRows rows = makeRows();
    return rows;
}

// The tree view is a widget: while the benchmark runs the program needs an application,
// offscreen.
class TOffscreenApplication {
public:
    TOffscreenApplication() {
        if (QApplication::instance())
            return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        FApplication.emplace(FArgc, FArgv);
    }

private:
    int FArgc = 1;
    char FName[10] = "nux_bench";
    char* FArgv[2] = {FName, nullptr};
    std::optional<QApplication> FApplication;
};

struct TStoreTree {
    TStoreTree() {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("PARENT_ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 40);
        store.Open();
        const TTreeRows& rows = treeRows();
        store.BeginUpdate();
        for (std::size_t i = 0; i < rows.ids.size(); ++i) {
            store.AddRow(TNRow({TNRowItem(rows.ids[i]),
                                rows.parents[i] ? TNRowItem(rows.parents[i]) : TNRowItem(QString()),
                                TNRowItem(rows.names[i])}));
        }
        store.EndUpdate();
        // The data set reads the rows through the store's index on ID.
        store.IndexDefs().Add(QStringLiteral("ID"));
        dataSet.SetDataStore(&store);
        dataSet.SetIndexFields(QStringLiteral("ID"));
        dataSet.Open();
        tree.OnCreateNodeClass = [](plat::TTreeView&, plat::TTreeNodeClass& nodeClass) {
            nodeClass = &TDSTreeNode::Create;
        };
    }
    TNDataStore store;
    TNDataSet dataSet;
    plat::TTreeView tree;
};

// The hand-made index: nodes in row order, each with its text and its children's positions.
struct TPeerNode {
    qint64 id;
    QString text;
    std::vector<int> children;
};

std::size_t peerBuild(const TTreeRows& rows, std::vector<TPeerNode>& nodes, std::vector<int>& roots) {
    nodes.clear();
    roots.clear();
    nodes.reserve(rows.ids.size());
    std::unordered_map<qint64, int> byId;
    byId.reserve(rows.ids.size());
    for (std::size_t i = 0; i < rows.ids.size(); ++i) {
        nodes.push_back({rows.ids[i], rows.names[i], {}});
        byId.emplace(rows.ids[i], int(i));
    }
    for (std::size_t i = 0; i < rows.ids.size(); ++i) {
        if (rows.parents[i] == 0) {
            roots.push_back(int(i));
        } else if (const auto parent = byId.find(rows.parents[i]); parent != byId.end()) {
            nodes[std::size_t(parent->second)].children.push_back(int(i));
        }
    }
    return nodes.size();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BuildTreeMillionRows(benchmark::State& state) {
    TOffscreenApplication application;
    TStoreTree fixture;
    const TTreeRows& rows = treeRows();
    std::vector<TPeerNode> peerNodes;
    std::vector<int> peerRoots;
    double ours = 0;
    double peer = 0;
    double read = 0;
    for (auto _ : state) {
        fixture.tree.Items().Clear();
        auto start = Clock::now();
        BuildTree(&fixture.tree, &fixture.dataSet, QStringLiteral("ID"), QStringLiteral("PARENT_ID"),
                  QString(), QStringLiteral("NAME"), QStringLiteral("ITEM"), QString(), false);
        const double oursTime = secondsSince(start);
        if (fixture.tree.Items().Count() != int(rows.ids.size()))
            state.SkipWithError("the tree misses rows");

        start = Clock::now();
        benchmark::DoNotOptimize(peerBuild(rows, peerNodes, peerRoots));
        peer += secondsSince(start);

        // The rows in the data set's order straight from the store, as BuildTree reads them.
        start = Clock::now();
        qint64 sum = 0;
        TNIndexDef* index = fixture.store.IndexDefs().FindKey(QStringLiteral("ID"), false, false);
        for (int place = 0; place < index->Count(); ++place) {
            const TNBinaryRow row = index->GetBinaryRow(place);
            sum += GetLong(row.Cell(0)) + (row.Cell(1).IsNull() ? 0 : GetLong(row.Cell(1))) +
                   GetStr(row.Cell(2)).size();
        }
        benchmark::DoNotOptimize(sum);
        read += secondsSince(start);

        ours += oursTime;
        state.SetIterationTime(oursTime);
    }
    const double runs = double(state.iterations());
    state.SetItemsProcessed(int64_t(double(rows.ids.size()) * runs));
    state.counters["ratio"] = benchmark::Counter(ours / peer);
    state.counters["Ours_ms"] = benchmark::Counter(ours / runs * 1e3);
    state.counters["Peer_ms"] = benchmark::Counter(peer / runs * 1e3);
    state.counters["Read_ms"] = benchmark::Counter(read / runs * 1e3);
    state.counters["tree_ratio"] = benchmark::Counter((ours - read) / peer);
}

BENCHMARK(BM_BuildTreeMillionRows)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
