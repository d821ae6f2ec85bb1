// The packed payload forms of replies: the "gzipv2"/"gzipv1" marked bodies, bare gzip data and
// the Base64 form, each with a small output cap so that a bomb is refused rather than unpacked.

#include "FuzzInput.h"

#include "server/CompressionUtils.h"

NUX_FUZZ_TARGET(input) {
    constexpr qint64 cap = qint64(16) << 20;
    nux::fuzz::ReadGuarded([&] {
        nux::TBytes bytes = input.Rest().Bytes();
        switch (input.Selector() % 3) {
        case 0: nux::UnzipBytes(bytes, cap); break;
        case 1: nux::GZDecompressBytes(bytes, 0, cap); break;
        default: (void)nux::Base64DecodeAndUnZipString(input.Rest().Text()); break;
        }
    });
}
