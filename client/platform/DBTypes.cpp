/*
 * Names field types for messages, raises EDatabaseError and cuts field lists into names.
 * DatabaseErrorFmt formats its text and hands it to DatabaseError, which adds the component's
 * name, so both carry the same prefix.
 */
#include "platform/DBTypes.h"

#include "platform/Component.h"
#include "platform/SysUtils.h"

#include <array>

namespace plat {

QString FieldTypeName(TFieldType type) {
    // Indexed by the enum's value, so the names must stand in the order of TFieldType, and a new
    // type needs its name at the same place. A value past the table gives "Unknown".
    static const std::array<const char*, ftWideMemo + 1> names = {
        "Unknown",     "String",    "SmallInt",  "Integer",       "Word",     "Boolean",    "Float",
        "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",      "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle", "dBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",        "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",  "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo"};
    return size_t(type) < names.size() ? QString::fromLatin1(names[type]) : QStringLiteral("Unknown");
}

void DatabaseError(const QString& message, const TComponent* component) {
    if (component && !component->Name().isEmpty())
        throw EDatabaseError(component->Name() + QStringLiteral(": ") + message);
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(QStringView format, std::initializer_list<TVarRec> args, const TComponent* component) {
    DatabaseError(Format(format, std::span<const TVarRec>(args.begin(), args.size())), component);
}

QStringList SplitFieldNames(const QString& fieldNames) {
    QStringList names;
    qsizetype pos = 0;
    // After a last name without a ';' behind it, pos becomes size + 1 and the loop ends; an empty
    // string never enters it and gives no names.
    while (pos < fieldNames.size()) {
        qsizetype end = fieldNames.indexOf(QLatin1Char(';'), pos);
        if (end < 0)
            end = fieldNames.size();
        names.append(Trim(fieldNames.mid(pos, end - pos)));
        pos = end + 1;
    }
    return names;
}

} // namespace plat
