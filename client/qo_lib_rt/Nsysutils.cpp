/*
 * Small helpers for strings, string arrays and variants, centred on a three-way variant
 * comparison. CompareValueEx treats two strings and two arrays itself, going back into itself for
 * array elements, and leaves other pairs to the platform's comparison. Pairs that one reports as
 * merely unequal get a rank, so that sorting and searching still have an order to work with.
 */
#include "qo_lib_rt/Nsysutils.h"

#include "platform/TextCompare.h"
#include "qo_lib_rt/Strutil.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qo {

using plat::Variant;
using plat::VariantKind;

// The separator depends on the text so far, not on the value: appending "" to "a" with ";" gives
// "a;", while appending "" to an empty text leaves it empty.
void TfxStrPr::Append(QString& text, const QString& value, const QString& separator) {
    if (!text.isEmpty())
        text += separator;
    text += value;
}

QString TfxStrPr::Join(const TStringArray& items, const QString& separator) {
    return items.join(separator);
}

QString TfxStrPr::ExtractVal(QString& text, const QString& separator) {
    // An empty separator counts as absent. Searching for it would match at 0 and remove nothing,
    // so a caller looping until the text is empty would never finish.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        QString item;
        item.swap(text);
        return item;
    }
    // With ";" the text "a;b;c" returns "a" and becomes "b;c"; the last item is taken whole and
    // leaves the text empty.
    QString item = text.left(at);
    text.remove(0, at + separator.size());
    return item;
}

int TStringArrayPr::Append(TStringArray& array, const QString& value) {
    array.append(value);
    return int(array.size() - 1);
}

void TStringArrayPr::Clear(TStringArray& array) {
    array.clear();
}

int TfxVarPr::ToInt(const Variant& value, int defaultValue) {
    if (value.IsNull() || value.IsEmpty())
        return defaultValue;
    // Only a failed variant conversion turns into the default; other exceptions pass through.
    try {
        return value.AsInt32();
    } catch (const plat::EVariantError&) {
        return defaultValue;
    }
}

namespace {

int sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

bool isNaN(const Variant& v) {
    return (v.Kind() == VariantKind::Double || v.Kind() == VariantKind::Date) && std::isnan(v.DoubleValue());
}

// Only NaN and objects leave VarCompareValue without an order; this ranks them after the
// values it orders.
int unorderedRank(const Variant& v) {
    if (v.Kind() == VariantKind::Object)
        return 2;
    return isNaN(v) ? 1 : 0;
}

int compareUnordered(const Variant& a, const Variant& b) {
    const int rankA = unorderedRank(a);
    const int rankB = unorderedRank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 2) {
        // std::less orders unrelated pointers consistently, which the built-in operator does not
        // promise. The order follows addresses, so it can differ between runs.
        const std::less<const plat::IInterface*> less;
        const plat::IInterface* x = a.ObjectValue().get();
        const plat::IInterface* y = b.ObjectValue().get();
        return less(x, y) ? -1 : less(y, x) ? 1 : 0;
    }
    // Two NaNs compare as equal here, so a key that is NaN can be found again.
    return 0;
}

// The first differing element decides, and length counts only when the common part is equal: (1,
// 3) comes after (1, 2, 9), and (1, 2) before (1, 2, 3).
int compareArrays(const Variant& a, const Variant& b, bool caseInsensitive) {
    const std::span<const Variant> x = plat::VarArrayElements(a);
    const std::span<const Variant> y = plat::VarArrayElements(b);
    const std::size_t common = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int r = TfxVarPr::CompareValueEx(x[i], y[i], caseInsensitive); r != 0)
            return r;
    }
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

} // namespace

int TfxVarPr::CompareValueEx(const Variant& a, const Variant& b, bool caseInsensitive) {
    if (a.Kind() == VariantKind::String && b.Kind() == VariantKind::String) {
        return sign(caseInsensitive ? plat::AnsiCompareText(a.StringValue(), b.StringValue())
                                    : TStringComparer::StrCompDef(a.StringValue(), b.StringValue()));
    }
    if (a.Kind() == VariantKind::Array && b.Kind() == VariantKind::Array)
        return compareArrays(a, b, caseInsensitive);
    switch (plat::VarCompareValue(a, b)) {
    case plat::vrLessThan:
        return -1;
    case plat::vrGreaterThan:
        return 1;
    case plat::vrEqual:
        return 0;
    case plat::vrNotEqual:
        break;
    }
    return compareUnordered(a, b);
}

// A value that is not an array becomes a single element, even when it is null. Only the outer
// array is unpacked; nested arrays stay as elements.
std::vector<Variant> TfxVarPr::ToArrayOfVariant(const Variant& value) {
    if (value.Kind() != VariantKind::Array)
        return {value};
    const std::span<const Variant> elements = plat::VarArrayElements(value);
    return std::vector<Variant>(elements.begin(), elements.end());
}

// Only the exact text 1 turns the mode on; an unset variable reads as empty and leaves it off. The
// environment is read on each call.
bool IsDeveloperMode() {
    return qEnvironmentVariable("NUX_DEVELOPER_MODE") == QLatin1String("1");
}

} // namespace qo
