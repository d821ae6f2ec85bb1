#pragma once

// Text and value helpers of the in-house runtime library.

#include "platform/Variant.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qo {

// The library's array of strings.
using TStringArray = QStringList;

class TfxStrPr {
public:
    // Adds value to a separated list held in text: the separator goes before it unless text
    // is still empty.
    static void Append(QString& text, const QString& value, const QString& separator = QStringLiteral(","));
    // The items with the separator between them, none before the first or after the last.
    static QString Join(const TStringArray& items, const QString& separator);
    // Takes the first item off a separated list: returns the text before the first separator
    // and removes it, separator included, from text. Without a separator (or with an empty
    // one) the whole text is the item and text becomes empty. Reading a list built with
    // Append item by item gives its items back.
    static QString ExtractVal(QString& text, const QString& separator = QStringLiteral(","));
};

class TStringArrayPr {
public:
    // Adds value at the end and returns its index.
    static int Append(TStringArray& array, const QString& value);
    static void Clear(TStringArray& array);
};

class TfxVarPr {
public:
    // The value as a 32-bit integer by the Variant conversion rules (text by StrToInt rules or
    // as a number, fractions rounded half to even). Null, Unassigned, text that is no number
    // and values out of range give defaultValue: attributes read from server answers may be
    // absent or malformed, and reading them must not fail.
    static int ToInt(const plat::Variant& value, int defaultValue = 0);

    // -1, 0 or 1: the order of two values as keys. Text against text follows
    // TStringComparer::StrCompDef (0 only for identical strings); with caseInsensitive set,
    // AnsiCompareText, so that strings differing only in letter case are equal. Every other
    // pair follows VarCompareValue: Null first, numbers by value across their kinds, text
    // against a number converted to a number (EVariantTypeCastError when it is none).
    // Arrays compare element by element in storage order, a shorter one first when it is a
    // prefix; an array against a value other than Null raises EVariantInvalidOpError.
    // Pairs VarCompareValue leaves unordered still get a place, so that a sorted index of
    // them stays searchable: NaN equals NaN and follows every number, objects follow every
    // other value and order among themselves by identity.
    static int CompareValueEx(const plat::Variant& a, const plat::Variant& b, bool caseInsensitive);

    // An array gives its elements in storage order; any other value, Null and Unassigned
    // included, a one-element array holding it.
    static std::vector<plat::Variant> ToArrayOfVariant(const plat::Variant& value);
};

// True when the environment variable NUX_DEVELOPER_MODE is "1"; off otherwise. Gates what
// only developers should see, such as the raw server answer in the error window.
bool IsDeveloperMode();

} // namespace qo
