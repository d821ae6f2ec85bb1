#pragma once

// Readable GoogleTest output for our value types. Include from every test that compares them.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << "QByteArray(\"" << bytes.toStdString() << "\" hex " << bytes.toHex().toStdString() << ')';
}
