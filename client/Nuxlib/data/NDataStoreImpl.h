#pragma once

// What the source files of the store share; for the data layer's own sources only.

#include "core/NError.h"

#include "platform/Format.h"
#include "platform/SysUtils.h"

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace nux::detail {

inline QString upper(const QString& text) {
    return plat::AnsiUpperCase(text);
}

inline QString fmt(QStringView format, std::initializer_list<plat::TVarRec> args) {
    return plat::Format(format, args);
}

[[noreturn]] inline void raiseError(const QString& message, qint32 code = -1) {
    throw ENError(message, code);
}

} // namespace nux::detail
