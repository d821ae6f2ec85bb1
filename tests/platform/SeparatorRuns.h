#pragma once

// Runs number tables under both decimal separators. Expected texts and inputs are written
// with ',' as the decimal separator; In() puts the separator of the current run in its place.

#include "platform/FormatSettings.h"

#include <QString>
#include <gtest/gtest.h>

namespace nux::test {

// The settings of the test main (Russian: no-break space thousands) with this separator.
inline plat::TFormatSettings WithDecimalSeparator(QChar separator) {
    plat::TFormatSettings settings = plat::FormatSettings();
    settings.DecimalSeparator = separator;
    return settings;
}

inline QString In(QString text, QChar separator) {
    return text.replace(QLatin1Char(','), separator);
}

// Calls run(separator) once with ',' and once with '.' in force for the thread.
template <typename Run> void ForBothSeparators(Run&& run) {
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        SCOPED_TRACE(testing::Message() << "decimal separator '" << char(separator.unicode()) << "'");
        plat::TScopedFormatSettings scope(WithDecimalSeparator(separator));
        run(separator);
    }
}

} // namespace nux::test
