#pragma once

// Stream helpers of the in-house runtime library.

#include "platform/Classes.h"

#include <QString>

namespace qo {

// There is no form designer in this program: code written for both never runs its design
// branch.
bool IsDesignTime();

class TfxStreamPr {
public:
    // The whole of the stream, from position 0, as text. Without an encoding a byte-order
    // mark of UTF-8, UTF-16LE or UTF-16BE chooses it and UTF-8 is taken otherwise; with one,
    // only that encoding's own mark is skipped. The position is left at the end.
    static QString LoadText(plat::TStream& stream, const plat::TEncoding* encoding = nullptr);
    // Writes the whole of the stream into the file. The bytes go to a new file beside it
    // that replaces the old one only once complete, so a failure never leaves a truncated
    // file behind; the old file's permissions are kept. Raises EFCreateError on failure.
    // The stream's position is restored.
    static void SaveToFile(plat::TStream& stream, const QString& fileName);
};

} // namespace qo
