/*
 * Converts provider data between its text form, variant arrays and string lists: a packet's
 * escaped row text is parsed into a two-dimensional array, and one-dimensional arrays become
 * string lists and back.
 */
#include "server/NServerFetch.h"

#include "server/CompressionUtils.h"

#include <span>

namespace nux {

plat::Variant TNFetchPacket::RowsArray() const {
    plat::Variant rows;
    EscapedStrToVarArray(RowsText.toString(), FieldCount, RowCount, false, rows);
    return rows;
}

QStringList VarArrayToStrings(const plat::Variant& Values) {
    QStringList strings;
    if (Values.IsEmpty() || Values.IsNull())
        return strings;
    const int low = plat::VarArrayLowBound(Values, 1);
    const int high = plat::VarArrayHighBound(Values, 1);
    const std::span<const plat::Variant> elements = plat::VarArrayElements(Values);
    // Elements are counted from zero whatever the low bound: bounds 1..3 read elements 0, 1 and 2,
    // while the empty array 0..-1 makes no pass at all.
    for (qsizetype k = 0; k <= qsizetype(high) - low; ++k) {
        const plat::Variant& element = elements[std::size_t(k)];
        strings << (element.Kind() == plat::VariantKind::String ? element.StringValue()
                                                                : plat::VarToStr(element));
    }
    return strings;
}

plat::Variant StringsToVarArray(const QStringList& Values) {
    plat::Variant array = plat::VarArrayCreate({{0, int(Values.size()) - 1}}, plat::varOleStr);
    for (qsizetype i = 0; i < Values.size(); ++i)
        plat::VarArrayPut(array, Values[i], {int(i)});
    return array;
}

} // namespace nux
