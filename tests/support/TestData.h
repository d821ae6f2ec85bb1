#pragma once

// Small generators of test data shared by the test programs.

#include <QByteArray>
#include <QRandomGenerator>

namespace nux::test {

// The same bytes for the same seed on every run.
inline QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

} // namespace nux::test
