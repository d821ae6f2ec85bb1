#pragma once

#include "core/NSettings.h"

#include <QFile>
#include <QStringList>

namespace nux::test {

// The lines of the boot log so far, each with its time stamp.
inline QStringList BootLogLines() {
    QFile file(LogPath + QStringLiteral("QorBoot.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace nux::test
