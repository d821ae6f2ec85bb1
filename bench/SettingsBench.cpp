// Loading settings files against Qt's own readers of the same files. The registry hive reads a
// key of many values, the ini file a file of many sections; the peers are QJsonDocument (parsing
// the hive's file and indexing its values by folded name, the least a hive must do) and
// QSettings in its ini format. Counters: x_Qt is our best time over the peer's.

#include "platform/IniFiles.h"
#include "platform/Registry.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

template <typename F> double secondsOf(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs ours and the peer in turn, so that both see the same load; the best of each counts.
// Prepare runs untimed before each run of the peer.
template <typename Ours, typename Peer, typename Prepare = void (*)()>
void inTurn(
    benchmark::State& state, Ours&& ours, Peer&& peer, Prepare&& prepare = [] {}) {
    double oursBest = 1e9;
    double peerBest = 1e9;
    for (auto _ : state) {
        oursBest = std::min(oursBest, secondsOf(ours));
        state.PauseTiming();
        prepare();
        peerBest = std::min(peerBest, secondsOf(peer));
        state.ResumeTiming();
    }
    state.counters["x_Qt"] = oursBest / peerBest;
    state.counters["Ours_ms"] = oursBest * 1e3;
    state.counters["Qt_ms"] = peerBest * 1e3;
}

void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void RegistryKeyOfManyValues(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir folder;
    const QString name = folder.filePath("registry.json");
    QJsonArray values;
    for (int i = 0; i < count; ++i)
        values.append(
            QJsonObject{{"name", QStringLiteral("Value%1").arg(i)}, {"type", "integer"}, {"data", i}});
    QJsonObject root;
    root["values"] = values;
    writeFile(name, QJsonDocument(QJsonObject{{"format", "Nuxlib registry"}, {"version", 1}, {"root", root}})
                        .toJson(QJsonDocument::Compact));

    inTurn(
        state,
        [&] {
            plat::TRegistry registry(std::make_shared<plat::TFileRegistryHive>(name));
            registry.OpenKeyReadOnly("\\");
            benchmark::DoNotOptimize(registry.ReadInteger(QStringLiteral("Value%1").arg(count - 1)));
        },
        [&] {
            QFile file(name);
            (void)file.open(QIODevice::ReadOnly);
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
            QHash<QString, int> index;
            for (const QJsonValue& item : document["root"]["values"].toArray())
                index.insert(item["name"].toString().toCaseFolded(), item["data"].toInt());
            benchmark::DoNotOptimize(index.value(QStringLiteral("value%1").arg(count - 1)));
        });
}

void IniFileOfManySections(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir folder;
    const QString name = folder.filePath("settings.ini");
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "[Section" + QByteArray::number(i) + "]\r\nKey=" + QByteArray::number(i) + "\r\n";
    writeFile(name, text);

    const QString last = QStringLiteral("Section%1").arg(count - 1);
    // QSettings keeps what it read of a file for the process: each of its runs reads a new copy.
    QString copy;
    int copies = 0;
    inTurn(
        state,
        [&] {
            plat::TMemIniFile ini(name);
            benchmark::DoNotOptimize(ini.ReadString(last, "Key", QString()));
        },
        [&] {
            QSettings settings(copy, QSettings::IniFormat);
            benchmark::DoNotOptimize(settings.value(last + "/Key"));
        },
        [&] {
            copy = folder.filePath(QStringLiteral("copy%1.ini").arg(++copies));
            QFile::copy(name, copy);
        });
}

BENCHMARK(RegistryKeyOfManyValues)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(IniFileOfManySections)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace
