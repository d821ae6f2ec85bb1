#pragma once

// gzip streams over zlib: one gzip member (RFC 1952) per call.

#include "platform/Classes.h"
#include "platform/Exceptions.h"

#include <limits>

namespace qo {

class EZLibError : public plat::Exception {
public:
    using Exception::Exception;
    PLAT_EXCEPTION_BODY(EZLibError, plat::Exception)
};
PLAT_DECLARE_EXCEPTION(EZCompressionError, EZLibError)
PLAT_DECLARE_EXCEPTION(EZDecompressionError, EZLibError)

// zlib's levels: -1 its default (6), 0 stored, 1 fastest .. 9 smallest.
inline constexpr int GZDefaultCompression = -1;

// Compresses everything from in's position to its end into out as one gzip member (no file
// name, no time stamp). A level outside -1..9 raises EZCompressionError.
void GZCompressStream(plat::TStream& in, plat::TStream& out, int level = GZDefaultCompression);

inline constexpr QStringView SGZOutputLimit = u"Unpacked gzip data exceeds the limit of %d bytes";

// Unpacks the gzip member that starts at in's position into out and leaves in just after
// the member, so bytes that follow it are not consumed. Data that is not gzip, is damaged
// or ends early raises EZDecompressionError; so does unpacked data longer than maxOutput
// bytes, which keeps a small reply from inflating without bound. out may hold part of the
// result when an error is raised.
void GZDecompressStream(plat::TStream& in, plat::TStream& out,
                        qint64 maxOutput = std::numeric_limits<qint64>::max());

// The same for a member held in memory: unpacks the member at the start of in straight into the
// result, with the same errors and limit. consumed, when given, receives the length of the member.
QByteArray GZDecompressBuffer(QByteArrayView in, qint64 maxOutput = std::numeric_limits<qint64>::max(),
                              qint64* consumed = nullptr);

} // namespace qo
