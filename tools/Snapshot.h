#pragma once

// What the tools that render windows to PNG share: letting queued paints and layouts run, and
// writing a picture with its path on standard output (or the failure on standard error).

#include <QCoreApplication>
#include <QPixmap>
#include <QString>

#include <cstdio>

namespace nux::tools {

inline void SettleEvents() {
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

inline bool SavePicture(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace nux::tools
