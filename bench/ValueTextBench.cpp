// The text conversions every cell of the data engine goes through, each beside the
// standard library doing the same work (std::to_chars / std::from_chars, snprintf).
// Compare the pairs: Ours/X against Peer/X.

#include "core/NStringUtils.h"

#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/SysUtils.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <vector>

namespace {

// A xorshift generator with a fixed seed, so both halves of a pair convert the same 1024 numbers.
// The remainder keeps the sign of x: values lie between -999,999,999,999 and 999,999,999,999.
std::vector<qint64> integers() {
    std::vector<qint64> values;
    qint64 x = 88172645463325252LL;
    for (int i = 0; i < 1024; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        values.push_back(x % 1000000000000LL);
    }
    return values;
}

// One iteration converts all 1024 values, so the reported time is for the batch, not for a single
// conversion.
void Ours_IntToStr(benchmark::State& state) {
    const auto values = integers();
    for (auto _ : state)
        for (qint64 v : values)
            benchmark::DoNotOptimize(nux::LongToNString(v));
}

void Peer_IntToStr(benchmark::State& state) {
    const auto values = integers();
    for (auto _ : state)
        for (qint64 v : values) {
            char buffer[24];
            // to_chars writes no terminator, so the length comes from the end pointer. Any 64-bit
            // number takes at most 20 characters.
            auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
            benchmark::DoNotOptimize(QString::fromLatin1(buffer, end - buffer));
        }
}

void Ours_StrToInt64(benchmark::State& state) {
    std::vector<QString> texts;
    for (qint64 v : integers())
        texts.push_back(QString::number(v));
    for (auto _ : state)
        for (const QString& t : texts)
            benchmark::DoNotOptimize(nux::NStringToLong(t));
}

void Peer_StrToInt64(benchmark::State& state) {
    std::vector<QString> texts;
    for (qint64 v : integers())
        texts.push_back(QString::number(v));
    for (auto _ : state)
        for (const QString& t : texts) {
            // from_chars reads char, not UTF-16, so the narrowing is part of the peer's timed
            // work.
            const QByteArray latin = t.toLatin1();
            qint64 value = 0;
            std::from_chars(latin.data(), latin.data() + latin.size(), value);
            benchmark::DoNotOptimize(value);
        }
}

void Ours_CurrencyRoundTrip(benchmark::State& state) {
    const auto values = integers();
    for (auto _ : state)
        for (qint64 v : values)
            benchmark::DoNotOptimize(
                nux::NStringToCurrency(nux::CurrencyToNString(plat::Currency::FromRaw(v))));
}

void Peer_CurrencyRoundTrip(benchmark::State& state) {
    const auto values = integers();
    for (auto _ : state)
        for (qint64 v : values) {
            char buffer[32];
            // Treats v as ten-thousandths. The remainder of a negative v is negated so that the
            // minus isn't printed twice: -123456 gives -12 and 3456, "-12.3456". The %04 keeps
            // leading zeros: 10007 gives "1.0007".
            const int n = std::snprintf(buffer, sizeof buffer, "%lld.%04lld", (long long)(v / 10000),
                                        (long long)(v < 0 ? -(v % 10000) : v % 10000));
            double back = 0;
            std::from_chars(buffer, buffer + n, back);
            benchmark::DoNotOptimize(QString::fromLatin1(buffer, n));
            benchmark::DoNotOptimize(back);
        }
}

void Ours_DateTimeToNString(benchmark::State& state) {
    const double start = plat::EncodeDate(2017, 7, 13);
    for (auto _ : state)
        for (int i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(nux::DateTimeToNString(start + i * 0.37));
}

void Peer_DateTimeToNString(benchmark::State& state) {
    // Midnight UTC of 13 July 2017, the day Ours_DateTimeToNString starts from.
    const time_t start = 1499904000;
    for (auto _ : state)
        for (int i = 0; i < 1024; ++i) {
            // The step of 0.37 day is 31,968 seconds, or 8:52:48. The cast drops fractions of a
            // second, so the literal .000 in the format fits.
            const time_t t = start + time_t(i * 0.37 * 86400);
            struct tm parts;
            gmtime_r(&t, &parts);
            char buffer[32];
            const size_t n = strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000", &parts);
            benchmark::DoNotOptimize(QString::fromLatin1(buffer, qsizetype(n)));
        }
}

void Ours_Format(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 1024; ++i)
            benchmark::DoNotOptimize(plat::Format(u"%s: %d of %.2f", {QStringLiteral("row"), i, i * 1.5}));
}

void Peer_Format(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 0; i < 1024; ++i) {
            // The longest text, "row: 1023 of 1534.50", has 20 characters, so nothing is cut and n
            // is the true length.
            char buffer[64];
            const int n = std::snprintf(buffer, sizeof buffer, "%s: %d of %.2f", "row", i, i * 1.5);
            benchmark::DoNotOptimize(QString::fromUtf8(buffer, n));
        }
}

} // namespace

// Registered pair by pair, so that each Ours line stands next to its Peer in the report.
BENCHMARK(Ours_IntToStr);
BENCHMARK(Peer_IntToStr);
BENCHMARK(Ours_StrToInt64);
BENCHMARK(Peer_StrToInt64);
BENCHMARK(Ours_CurrencyRoundTrip);
BENCHMARK(Peer_CurrencyRoundTrip);
BENCHMARK(Ours_DateTimeToNString);
BENCHMARK(Peer_DateTimeToNString);
BENCHMARK(Ours_Format);
BENCHMARK(Peer_Format);

// Defines main, which runs every benchmark registered in the program. The other benchmark sources
// only register theirs, so a second main would clash at link time.
BENCHMARK_MAIN();
