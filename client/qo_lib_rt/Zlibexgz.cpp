/*
 * Packs and unpacks single gzip members with zlib, either between streams in 64 KiB blocks or from
 * memory straight into a byte array. Two small owner classes hold the zlib state, so an exception
 * thrown out of a loop still releases it. The three loops share one pattern: refill the input once
 * zlib has used it up, offer room for output, call zlib, take what it produced. Z_STREAM_END is
 * the one normal way out, so running out of input while unpacking is an error. The two unpackers
 * also tell where the member ended, by seeking back or through consumed.
 */
#include "qo_lib_rt/Zlibexgz.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace qo {

namespace {

constexpr QStringView SGZCompressError = u"gzip compression failed: %s";
constexpr QStringView SGZDataError = u"Invalid gzip data: %s";
constexpr QStringView SGZUnexpectedEnd = u"Unexpected end of gzip data";

// zlib's window of 2^15 bytes; adding 16 selects the gzip wrapper instead of zlib's own.
constexpr int GZipWindowBits = 16 + 15;
constexpr int MemoryLevel = 8;
constexpr qint64 BlockSize = 64 * 1024;

// zlib leaves msg null when it has no detail for a failure; zError then supplies the general text
// for the code.
QString zlibMessage(const z_stream& zs, int code) {
    return QString::fromLatin1(zs.msg ? zs.msg : zError(code));
}

// Not copyable: zlib's internal state points back to its z_stream, and a copy would end the same
// state twice.
class Deflater {
public:
    explicit Deflater(int level) {
        const int code =
            deflateInit2(&FStream, level, Z_DEFLATED, GZipWindowBits, MemoryLevel, Z_DEFAULT_STRATEGY);
        if (code != Z_OK)
            throw EZCompressionError(SGZCompressError, {zlibMessage(FStream, code)});
    }
    ~Deflater() { deflateEnd(&FStream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    z_stream* operator->() { return &FStream; }
    z_stream& get() { return FStream; }

private:
    // The zeroed struct matters: null zalloc and zfree make zlib use its own allocator, and the
    // init call reads them.
    z_stream FStream{};
};

class Inflater {
public:
    Inflater() {
        const int code = inflateInit2(&FStream, GZipWindowBits);
        if (code != Z_OK)
            throw EZDecompressionError(SGZDataError, {zlibMessage(FStream, code)});
    }
    ~Inflater() { inflateEnd(&FStream); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* operator->() { return &FStream; }
    z_stream& get() { return FStream; }

private:
    // Zeroed for the allocator fields as in Deflater, and because inflateInit2 also looks at
    // next_in and avail_in.
    z_stream FStream{};
};

} // namespace

void GZCompressStream(plat::TStream& in, plat::TStream& out, int level) {
    if (level < Z_DEFAULT_COMPRESSION || level > Z_BEST_COMPRESSION)
        throw EZCompressionError(SGZCompressError, {QString::fromLatin1(zError(Z_STREAM_ERROR))});
    Deflater zs(level);
    std::vector<Bytef> input(BlockSize);
    std::vector<Bytef> output(BlockSize);
    int flush = Z_NO_FLUSH;
    int code = Z_OK;
    do {
        // Once flush is Z_FINISH the source is not read again; deflate must then be called with
        // Z_FINISH until it reports Z_STREAM_END. An empty source gets there in the first round
        // and still yields a complete member.
        if (zs->avail_in == 0 && flush == Z_NO_FLUSH) {
            const qint64 n = in.Read(input.data(), BlockSize);
            zs->next_in = input.data();
            zs->avail_in = uInt(n);
            if (n == 0)
                flush = Z_FINISH;
        }
        zs->next_out = output.data();
        zs->avail_out = uInt(output.size());
        code = deflate(&zs.get(), flush);
        // Z_BUF_ERROR is let through, since it only means that this call could make no progress.
        if (code == Z_STREAM_ERROR)
            throw EZCompressionError(SGZCompressError, {zlibMessage(zs.get(), code)});
        // Often writes nothing: deflate gathers input internally before it emits a block.
        out.WriteBuffer(output.data(), qint64(output.size() - zs->avail_out));
    } while (code != Z_STREAM_END);
}

void GZDecompressStream(plat::TStream& in, plat::TStream& out, qint64 maxOutput) {
    Inflater zs;
    std::vector<Bytef> input(BlockSize);
    std::vector<Bytef> output(BlockSize);
    qint64 total = 0;
    int code = Z_OK;
    do {
        if (zs->avail_in == 0) {
            const qint64 n = in.Read(input.data(), BlockSize);
            if (n == 0)
                throw EZDecompressionError(SGZUnexpectedEnd.toString());
            zs->next_in = input.data();
            zs->avail_in = uInt(n);
        }
        zs->next_out = output.data();
        zs->avail_out = uInt(output.size());
        code = inflate(&zs.get(), Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible: more input is read next round.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            throw EZDecompressionError(SGZDataError,
                                       {zlibMessage(zs.get(), code == Z_NEED_DICT ? Z_DATA_ERROR : code)});
        const qint64 produced = qint64(output.size() - zs->avail_out);
        // Compared by subtraction because total + produced could overflow under the default limit.
        // With a limit of 100,000, a first full block of 65,536 leaves 34,464; a second full block
        // raises the error before it is written, so out keeps the first.
        if (produced > maxOutput - total)
            throw EZDecompressionError(SGZOutputLimit, {maxOutput});
        total += produced;
        out.WriteBuffer(output.data(), produced);
    } while (code != Z_STREAM_END);
    // Give back what was read beyond the member's trailer.
    if (zs->avail_in > 0)
        in.Seek(-qint64(zs->avail_in), plat::TSeekOrigin::soCurrent);
}

QByteArray GZDecompressBuffer(QByteArrayView in, qint64 maxOutput, qint64* consumed) {
    Inflater zs;
    // zlib counts in uInt, so longer input or output is handed over in pieces of at most this
    // size.
    constexpr qint64 MaxChunk = std::numeric_limits<uInt>::max();
    const Bytef* next = reinterpret_cast<const Bytef*>(in.data());
    qint64 left = in.size();
    // The trailer's length (modulo 2^32) sizes the result when the member fills in; it comes from
    // the wire, so it only sizes what the limit and deflate's best ratio (about 1,000:1) allow.
    qint64 expected = 4 * left;
    // A gzip header takes at least 10 bytes and the trailer 8; anything shorter keeps the estimate
    // of four times the input.
    if (left >= 18) {
        const auto* trailer = reinterpret_cast<const quint8*>(in.data() + left - 4);
        // Little-endian: the bytes 00 00 01 00 claim 65,536. If other data follows the member,
        // these are not its trailer, and the number is merely a poor first guess.
        const qint64 claimed = qint64(trailer[0]) | qint64(trailer[1]) << 8 | qint64(trailer[2]) << 16 |
                               qint64(trailer[3]) << 24;
        expected = std::min(claimed, 1032 * left);
    }
    QByteArray out;
    // The upper bound is raised to BlockSize because clamp needs low <= high. The buffer is thus
    // never empty, which the doubling below relies on.
    out.resize(qsizetype(std::clamp<qint64>(expected, BlockSize, std::max<qint64>(BlockSize, maxOutput))));
    qint64 total = 0;
    int code = Z_OK;
    do {
        if (zs->avail_in == 0) {
            if (left == 0)
                throw EZDecompressionError(SGZUnexpectedEnd.toString());
            zs->next_in = const_cast<Bytef*>(next);
            zs->avail_in = uInt(std::min(left, MaxChunk));
            // left excludes what zlib already holds in avail_in; the sum for consumed depends on
            // that.
            next += zs->avail_in;
            left -= zs->avail_in;
        }
        if (total == out.size())
            out.resize(qsizetype(std::min(2 * qint64(out.size()), total + MaxChunk)));
        // One byte of room beyond the limit tells output that passes it.
        const qint64 room =
            std::min<qint64>({qint64(out.size()) - total, MaxChunk,
                              maxOutput - total < MaxChunk ? maxOutput - total + 1 : MaxChunk});
        // The address is taken anew each round, as resize may have moved the buffer.
        zs->next_out = reinterpret_cast<Bytef*>(out.data() + total);
        zs->avail_out = uInt(room);
        code = inflate(&zs.get(), Z_NO_FLUSH);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            throw EZDecompressionError(SGZDataError,
                                       {zlibMessage(zs.get(), code == Z_NEED_DICT ? Z_DATA_ERROR : code)});
        total += room - qint64(zs->avail_out);
        // With a limit of 100,000 and 99,000 bytes done, room is at most 1,001, so total can reach
        // 100,001 and fail here, while exactly 100,000 passes.
        if (total > maxOutput)
            throw EZDecompressionError(SGZOutputLimit, {maxOutput});
    } while (code != Z_STREAM_END);
    out.truncate(qsizetype(total));
    // A 10,000-byte result in a 65,536-byte buffer has 55,536 spare, more than 2,500, and is
    // reallocated to fit; small slack is kept to save the copy.
    if (out.capacity() - total > total / 4)
        out.squeeze();
    // Set on success only. For 1,000 bytes whose member takes 600, left is 0 and avail_in 400,
    // which gives 600.
    if (consumed)
        *consumed = in.size() - left - qint64(zs->avail_in);
    return out;
}

} // namespace qo
