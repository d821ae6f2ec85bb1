// The server protocol's codecs, each timed beside a peer doing the least work on the same bytes:
// the escaped array reader against a plain QStringList split with the same escape rules (the same
// values built, without the array), the writer against a plain memchr scan for line ends, gzip
// with the "gzipv2" marker against zlib alone. Every iteration runs both; "ratio" is our time over the
// peer's.

#include "server/CompressionUtils.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs ours and the peer once per iteration; the benchmark's own time and rate are ours.
template <class Ours, class Peer>
void compare(benchmark::State& state, qint64 bytes, Ours&& ours, Peer&& peer) {
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ours();
        const auto middle = Clock::now();
        peer();
        const auto end = Clock::now();
        const double oursTime = std::chrono::duration<double>(middle - start).count();
        oursSeconds += oursTime;
        peerSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursTime);
    }
    const double total = double(bytes) * double(state.iterations());
    state.SetBytesProcessed(int64_t(total));
    state.counters["peer_MB/s"] = benchmark::Counter(total / peerSeconds / 1e6);
    state.counters["ratio"] = benchmark::Counter(oursSeconds / peerSeconds);
}

// A packet of rows as the server sends them: ids, names with the odd escaped character, sums.
QString packetText(int rows, int fields) {
    QString text;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < fields; ++i) {
            if (i > 0)
                text += u';';
            switch (i % 3) {
            case 0:
                text += QString::number(100000 + j * fields + i);
                break;
            case 1:
                text += (j % 7 == 0) ? QStringLiteral("ООО \\;Ромашка\\; лицевой счёт")
                                     : QStringLiteral("Счёт %1").arg(j);
                break;
            default:
                text += QStringLiteral("%1,%2").arg(j * 13 % 100000).arg(j % 100, 2, 10, QLatin1Char('0'));
                break;
            }
        }
        text += u'\n';
    }
    return text;
}

// The values of the text as one list, row after row: a value ends with ";" or a line feed, "\"
// makes the next character literal and carriage returns are dropped.
QStringList splitEscaped(const QString& text) {
    QStringList values;
    QString value;
    bool escaped = false;
    for (const QChar c : text) {
        if (c == u'\r')
            continue;
        if (escaped) {
            value += c;
            escaped = false;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c == u';' || c == u'\n') {
            values.append(value);
            value.clear();
        } else {
            value += c;
        }
    }
    return values;
}

std::size_t countLineEnds(const QByteArray& bytes) {
    std::size_t lines = 0;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr) {
        ++lines;
        ++p;
    }
    return lines;
}

constexpr int Rows = 2000;
constexpr int Fields = 12;

void EscapedArrayParse(benchmark::State& state) {
    const QString text = packetText(Rows, Fields);
    const QByteArray bytes = text.toUtf8();
    compare(
        state, bytes.size(),
        [&] {
            plat::Variant rows;
            nux::EscapedStrToVarArray(text, Fields, Rows, false, rows);
            benchmark::DoNotOptimize(rows);
        },
        [&] { benchmark::DoNotOptimize(splitEscaped(text)); });
}

void EscapedArrayWrite(benchmark::State& state) {
    std::vector<plat::Variant> values;
    for (int k = 0; k < Rows * Fields; ++k)
        values.emplace_back(k % 5 == 0 ? QStringLiteral("a;b\\c %1").arg(k)
                                       : QStringLiteral("значение %1").arg(k));
    const plat::Variant array = plat::VarArrayOf(values);
    const QByteArray bytes = nux::VarArrayToEscapedStr(array).toUtf8();
    compare(
        state, bytes.size(), [&] { benchmark::DoNotOptimize(nux::VarArrayToEscapedStr(array)); },
        [&] { benchmark::DoNotOptimize(countLineEnds(bytes)); });
}

QByteArray zlibGzip(const QByteArray& content) {
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(content.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    zs.avail_in = uInt(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray zlibGunzip(const QByteArray& member, qsizetype size) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    QByteArray out(size, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.constData()));
    zs.avail_in = uInt(member.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return out;
}

QByteArray taskBytes() {
    return packetText(Rows, Fields).toUtf8();
}

void GzipIn(benchmark::State& state) {
    const QByteArray content = taskBytes();
    compare(
        state, content.size(),
        [&] {
            nux::TBytes bytes = content;
            nux::ZipBytes(bytes);
            benchmark::DoNotOptimize(bytes);
        },
        [&] { benchmark::DoNotOptimize(zlibGzip(content)); });
}

void GzipOut(benchmark::State& state) {
    const QByteArray content = taskBytes();
    nux::TBytes packed = content;
    nux::ZipBytes(packed);
    const QByteArray member = packed.mid(6);
    compare(
        state, content.size(),
        [&] {
            nux::TBytes bytes = packed;
            nux::UnzipBytes(bytes);
            benchmark::DoNotOptimize(bytes);
        },
        [&] { benchmark::DoNotOptimize(zlibGunzip(member, content.size())); });
}

} // namespace

BENCHMARK(EscapedArrayParse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EscapedArrayWrite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GzipIn)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GzipOut)->UseManualTime()->Unit(benchmark::kMillisecond);
