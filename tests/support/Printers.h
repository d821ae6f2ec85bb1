/*
 * Writes strings, byte arrays and variants as text that shows their exact content, so that a
 * failed comparison can be read. GoogleTest finds a PrintTo by argument-dependent lookup, so the
 * overloads stand in the namespaces of their types: the global one for Qt's, plat for Variant. The
 * variant overload hands strings to the global one and calls itself for the elements of an array.
 */
#pragma once

// Readable GoogleTest output for our value types. Include from every test that compares them.

#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
// The hex form shows bytes that the text cannot: the bytes of ab print as QByteArray("ab" hex
// 6162).
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << "QByteArray(\"" << bytes.toStdString() << "\" hex " << bytes.toHex().toStdString() << ')';
}

namespace plat {

// The kind and the exact value: Int32(5), Double(0.30000000000000004), Currency(-1.5000),
// String("a"), Array Variant[0..1]{Int32(1), Null}.
inline void PrintTo(const Variant& value, std::ostream* os) {
    switch (value.Kind()) {
    case VariantKind::Unassigned:
        *os << "Unassigned";
        return;
    case VariantKind::Null:
        *os << "Null";
        return;
    case VariantKind::Boolean:
        *os << (value.BooleanValue() ? "Boolean(True)" : "Boolean(False)");
        return;
    case VariantKind::Int32:
        *os << "Int32(" << value.Int32Value() << ')';
        return;
    case VariantKind::Int64:
        *os << "Int64(" << value.Int64Value() << ')';
        return;
    // 17 significant digits are enough to tell any two different finite doubles apart.
    case VariantKind::Double:
        *os << "Double(" << QString::number(value.DoubleValue(), 'g', 17).toStdString() << ')';
        return;
    case VariantKind::Date:
        *os << "Date(" << QString::number(value.DateValue(), 'g', 17).toStdString() << ')';
        return;
    case VariantKind::Currency: {
        const qint64 raw = value.CurrencyValue().Raw();
        // Negating after the cast to unsigned is defined even for the smallest qint64. The sign is
        // written apart because the whole part may be 0: raw -5 prints as -0.0005.
        const quint64 magnitude = raw < 0 ? 0 - quint64(raw) : quint64(raw);
        *os << "Currency(" << (raw < 0 ? "-" : "") << magnitude / 10000 << '.'
            << QString::number(magnitude % 10000).rightJustified(4, QLatin1Char('0')).toStdString() << ')';
        return;
    }
    case VariantKind::String:
        *os << "String(";
        ::PrintTo(value.StringValue(), os);
        *os << ')';
        return;
    case VariantKind::Object:
        *os << "Object(" << static_cast<const void*>(value.ObjectValue().get()) << ')';
        return;
    case VariantKind::Array:
        break;
    }
    *os << VarTypeAsText(value.VarType()).toStdString();
    // Dimensions count from 1. The elements follow as one flat list, however many dimensions there
    // are.
    for (int d = 1; d <= VarArrayDimCount(value); ++d)
        *os << '[' << VarArrayLowBound(value, d) << ".." << VarArrayHighBound(value, d) << ']';
    *os << '{';
    const char* separator = "";
    for (const Variant& element : VarArrayElements(value)) {
        *os << separator;
        PrintTo(element, os);
        separator = ", ";
    }
    *os << '}';
}

} // namespace plat
