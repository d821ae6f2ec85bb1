// The fetch path end to end: a provider-mode store filled with 200,000 rows of 10 fields from the
// loopback application server double through NServer (request, job, HTTP back end, unpacking,
// escaped arrays, merge into the store), timed beside the least a client must do with the same
// replies: a raw HTTP client posts the same requests, inflates each packed reply with zlib and
// decodes it from UTF-8. The double answers repeated requests from a cache, so both sides pay the
// same server cost. "ratio" is our time over the peer's.

#include "data/NDataStoreFetcher.h"
#include "server/NServerMain.h"

#include "doubles/ServerDouble.h"
#include "platform/FormatSettings.h"
#include "platform/IniFiles.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <zlib.h>

#include <QString>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
using nux::test::AppServerDouble;
using nux::test::ProviderTable;
using nux::test::RecordedRequest;

// Sizes the served table, the completeness check after each fill and the rows/s counter, so all
// three change together.
constexpr int RowCount = 200000;

// Both the provider table and the receiving store take their fields from here. The row values in
// rowsTable are positional, so a field added, removed or moved here needs the same change there.
std::vector<nux::test::ProviderField> rowFields() {
    return {{"ID", nux::dtLong},           {"CODE", nux::dtString, 20},   {"NAME", nux::dtString, 100},
            {"NOTE", nux::dtString, 200},  {"SUMMA", nux::dtCurrency},    {"REST", nux::dtCurrency},
            {"DOC_DATE", nux::dtDateTime}, {"PAY_DATE", nux::dtDateTime}, {"ACCOUNT_ID", nux::dtLong},
            {"BUDGET_ID", nux::dtLong}};
}

ProviderTable rowsTable() {
    ProviderTable table;
    table.Fields = rowFields();
    table.Rows.reserve(RowCount);
    // Counting starts at 1 and each ID is the counter itself, so IDs are unique, as suits the
    // store's index field. Every value derives from i, so each run serves identical data.
    for (int i = 1; i <= RowCount; ++i) {
        // Every eleventh NOTE holds a semicolon and a line break, which exercises escaping; the
        // others are null strings. For i = 200000, SUMMA is 1400000 % 1000000 with cents 00,
        // "400000,00", and DOC_DATE is month 8 + 1 and day 24 + 1, "2024-09-25". Days stop at 28,
        // so the date is valid in any month.
        table.Rows.push_back(
            {{QString::number(i), QStringLiteral("К-%1").arg(i % 9973),
              QStringLiteral("Поставщик услуг № %1").arg(i),
              i % 11 == 0 ? QStringLiteral("оплата; по счёту\nв два этапа") : QString(),
              QStringLiteral("%1,%2").arg(i * 7 % 1000000).arg(i % 100, 2, 10, QLatin1Char('0')),
              QStringLiteral("%1").arg(i % 50000),
              QStringLiteral("2024-%1-%2")
                  .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                  .arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
              QStringLiteral("2024-03-01T10:20:30.000"), QString::number(400000 + i % 977),
              QStringLiteral("7")},
             1});
    }
    table.Version = 2;
    return table;
}

void defineStore(nux::TNDataStore& store, int packetSize) {
    for (const auto& field : rowFields())
        store.Fields().AddField(field.Name, nux::TNDataType(field.Type), field.Length);
    store.SetIndexFields("ID");
    store.SetProviderName("ROWS");
    store.SetPacketSize(packetSize);
}

// The requests the client sent for its packets, to be posted again by the raw client.
std::vector<RecordedRequest> fetchRequests(AppServerDouble& app) {
    std::vector<RecordedRequest> requests;
    // Login and other traffic is recorded too; only the fetch jobs are copied, in the order they
    // were sent.
    for (const RecordedRequest& request : app.Http().Requests())
        if (request.Method == u"job_process" && request.Task.startsWith(u"<DATASETFETCH"))
            requests.push_back(request);
    return requests;
}

// The reply's content: a "gzipv2" reply inflated, another as it came.
std::string inflated(const std::string& body) {
    constexpr size_t MarkerLength = 6;
    // A body shorter than the marker, even an empty one, compares unequal and is returned
    // unchanged.
    if (body.compare(0, MarkerLength, "gzipv2") != 0)
        return body;
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    std::string out;
    // Four times the packed size is only a first guess. The marker guarantees at least 6 bytes, so
    // the size is never zero and doubling can always make room.
    out.resize(body.size() * 4);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + MarkerLength));
    stream.avail_in = uInt(body.size() - MarkerLength);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.total_out == out.size())
            out.resize(out.size() * 2);
        // The write position is recomputed on each pass because resize may move the buffer. A
        // 1,000-byte body starts with 4,000 bytes; once those are full, it grows to 8,000 and
        // writing resumes at offset 4,000.
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = uInt(out.size() - stream.total_out);
        status = inflate(&stream, Z_NO_FLUSH);
        // A truncated stream lands here as well: with no input left inflate reports Z_BUF_ERROR,
        // so the loop cannot spin forever.
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            throw std::runtime_error("inflate failed");
        }
    }
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Returns the bytes as received, still packed, so the raw_MB/s counter measures transfer size and
// not text size.
qint64 rawDownload(httplib::Client& client, const std::vector<RecordedRequest>& requests) {
    qint64 bytes = 0;
    for (const RecordedRequest& request : requests) {
        httplib::Headers headers;
        // Only these two recorded headers are replayed; the content type is passed to Post
        // separately, and the client generates the rest.
        for (const auto& [name, value] : request.Headers)
            if (name == "method" || name == "sessionid")
                headers.emplace(name, value);
        const httplib::Result result =
            client.Post("/qor", headers, request.RawBody.constData(), size_t(request.RawBody.size()),
                        request.ContentType().toStdString());
        if (!result || result->status != 200)
            throw std::runtime_error("raw download failed");
        bytes += qint64(result->body.size());
        const QString text = QString::fromUtf8(inflated(result->body));
        // Keeps the compiler from discarding the decoded text, which nothing else reads.
        benchmark::DoNotOptimize(text.constData());
    }
    return bytes;
}

void FetchRows(benchmark::State& state) {
    const int packetSize = int(state.range(0));
    const char* backEnd = state.range(1) ? "WINHTTP" : "INDY";
    plat::TScopedFormatSettings russian(plat::TFormatSettings::Russian());
    AppServerDouble app;
    app.AddUser("bench", "bench");
    app.SetProvider("ROWS", rowsTable());
    app.SetReplyCache(true);

    plat::TMemIniFile ini{QString()};
    ini.WriteString("SERVER", "ServerMode", "HTTP");
    ini.WriteString("HTTP", "HttpLib", backEnd);
    ini.WriteString("HTTP", "URL", app.Url());
    nux::NServer.Init(&ini);
    nux::NServer.Open("bench", "bench", 0, 0);

    // Each call builds and drops its own store, so no rows carry over between passes. The count
    // check stops a partial fetch from passing as a fast one.
    const auto fill = [packetSize] {
        nux::TNDataStore store;
        store.SetFetcher(std::make_shared<nux::TNServerDataStoreFetcher>());
        defineStore(store, packetSize);
        store.Open();
        store.FetchAll();
        if (store.FetchedCount() != RowCount)
            throw std::runtime_error("store not filled: " + std::to_string(store.FetchedCount()));
    };
    fill(); // fills the reply cache
    // Taken after exactly one fill, so the list holds one full set of packets; read later, it
    // would also contain the repeats from the timed passes.
    const std::vector<RecordedRequest> requests = fetchRequests(app);
    httplib::Client raw("127.0.0.1", app.Http().Port());
    raw.set_keep_alive(true);
    raw.set_tcp_nodelay(true);
    // Inflating is left to inflated(), which recognises the marker in the body.
    raw.set_decompress(false);
    raw.set_read_timeout(std::chrono::minutes(5));

    double oursSeconds = 0;
    double peerSeconds = 0;
    qint64 replyBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        fill();
        const auto middle = Clock::now();
        replyBytes = rawDownload(raw, requests);
        const auto end = Clock::now();
        const double oursTime = std::chrono::duration<double>(middle - start).count();
        oursSeconds += oursTime;
        peerSeconds += std::chrono::duration<double>(end - middle).count();
        // Only the store's time goes to the benchmark as iteration time; the peer's shows up
        // solely through the counters.
        state.SetIterationTime(oursTime);
    }
    // The replayed requests carry session ids from this login, so the server is shut down only
    // after the last raw pass.
    nux::NServer.Done();
    const double iterations = double(state.iterations());
    state.SetItemsProcessed(int64_t(RowCount * iterations));
    state.counters["rows/s"] = benchmark::Counter(RowCount * iterations / oursSeconds);
    // replyBytes holds the last pass alone and is multiplied by the iterations, which relies on
    // every pass receiving the same cached replies.
    state.counters["raw_MB/s"] = benchmark::Counter(double(replyBytes) * iterations / peerSeconds / 1e6);
    state.counters["packets"] = benchmark::Counter(double(requests.size()));
    // Both sums cover the same iterations, so 2.0 means filling the store took twice as long as
    // the raw download.
    state.counters["ratio"] = benchmark::Counter(oursSeconds / peerSeconds);
}

} // namespace

// Packets of 1,000 and 10,000 rows, over the pooled (0) and the per-request (1) back end.
BENCHMARK(FetchRows)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
