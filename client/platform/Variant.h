#pragma once

// The platform's Variant: the one tagged value of the data engine, the server client and the
// scripts. It follows the platform's conversion rules with NullStrictConvert on: Null converts
// to nothing but text (VarToStr gives ""), Unassigned converts to 0, False, "" and date 0.
//
// 32 bytes: a kind and either eight bytes of payload or a QString or a shared pointer. Int32 and
// Double values never allocate, and the arithmetic on them is inline. Arrays have value
// semantics: a copy shares the elements until one side changes them.

#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QString>

#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

namespace plat {

struct TFormatSettings;

// The base of every object a Variant can hold (script objects, XML nodes). A Variant only holds
// it, compares it by identity and refuses to convert it.
class IInterface {
public:
    virtual ~IInterface();
};


using TVarType = quint16;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

enum class VariantKind : quint8 {
    Unassigned,
    Null,
    Boolean,
    Int32,
    Int64,
    Double,
    Currency,
    Date,
    String,
    Array,
    Object
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant;
class VarArrayData;
inline Variant VarAdd(const Variant& a, const Variant& b);
inline Variant VarSubtract(const Variant& a, const Variant& b);
inline Variant VarMultiply(const Variant& a, const Variant& b);
inline Variant VarDivide(const Variant& a, const Variant& b);
Variant VarNegate(const Variant& a);
inline TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);

class Variant {
public:
    Variant() noexcept : FKind(VariantKind::Unassigned), FBits(0) {}
    Variant(bool value) noexcept : FKind(VariantKind::Boolean), FBits(value ? 1 : 0) {}
    Variant(int value) noexcept : FKind(VariantKind::Int32), FBits(quint64(qint64(value))) {}
    Variant(unsigned value) noexcept : FKind(VariantKind::Int64), FBits(quint64(value)) {}
    Variant(long value) noexcept : FKind(VariantKind::Int64), FBits(quint64(qint64(value))) {}
    Variant(long long value) noexcept : FKind(VariantKind::Int64), FBits(quint64(qint64(value))) {}
    // Values above the Int64 range raise EVariantOverflowError.
    Variant(unsigned long value);
    Variant(unsigned long long value);
    Variant(double value) noexcept : FKind(VariantKind::Double), FBits(std::bit_cast<quint64>(value)) {}
    Variant(Currency value) noexcept : FKind(VariantKind::Currency), FBits(quint64(value.Raw())) {}
    Variant(const QString& value) : FKind(VariantKind::String) { new (&FString) QString(value); }
    Variant(QString&& value) noexcept : FKind(VariantKind::String) {
        new (&FString) QString(std::move(value));
    }
    Variant(QLatin1String value) : Variant(QString(value)) {}
    Variant(QChar value) : Variant(QString(value)) {}
    Variant(const char* utf8) : Variant(QString::fromUtf8(utf8)) {}
    Variant(char* utf8) : Variant(QString::fromUtf8(utf8)) {}
    Variant(const char16_t* utf16) : Variant(QString::fromUtf16(utf16)) {}
    // An empty pointer is still an Object value (VarIsClear is true for it), as on the platform.
    Variant(std::shared_ptr<IInterface> object) noexcept : FKind(VariantKind::Object) {
        new (&FObject) std::shared_ptr<IInterface>(std::move(object));
    }
    template <std::derived_from<IInterface> T>
    Variant(std::shared_ptr<T> object) noexcept : Variant(std::shared_ptr<IInterface>(std::move(object))) {}

    // A char or a char16_t would become a number; other pointers would become a Boolean.
    Variant(char) = delete;
    Variant(char16_t) = delete;
    Variant(std::nullptr_t) = delete;
    template <typename T> Variant(T*) = delete;

    static Variant Null() noexcept {
        Variant v;
        v.FKind = VariantKind::Null;
        return v;
    }
    static Variant Unassigned() noexcept { return Variant(); }
    static Variant FromDateTime(TDateTime value) noexcept {
        Variant v(value);
        v.FKind = VariantKind::Date;
        return v;
    }
    // The kind integer arithmetic gives: Int32 when the value fits, else Int64.
    static Variant FromInteger(qint64 value) noexcept {
        Variant v;
        v.FKind = value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()
                      ? VariantKind::Int32
                      : VariantKind::Int64;
        v.FBits = quint64(value);
        return v;
    }

    Variant(const Variant& other) : FKind(other.FKind), FBits(0) {
        if (isTrivial(other.FKind))
            FBits = other.FBits;
        else
            copyFrom(other);
    }
    Variant(Variant&& other) noexcept : FKind(other.FKind), FBits(0) {
        if (isTrivial(other.FKind))
            FBits = other.FBits;
        else
            moveFrom(std::move(other));
    }
    Variant& operator=(const Variant& other) {
        if (isTrivial(FKind) && isTrivial(other.FKind)) {
            FKind = other.FKind;
            FBits = other.FBits;
        } else if (this != &other) {
            Variant copy(other); // other may live inside this value's own array
            assignMoved(std::move(copy));
        }
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (isTrivial(FKind) && isTrivial(other.FKind)) {
            FKind = other.FKind;
            FBits = other.FBits;
        } else if (this != &other) {
            Variant moved(std::move(other));
            assignMoved(std::move(moved));
        }
        return *this;
    }
    ~Variant() {
        if (!isTrivial(FKind))
            destroy();
    }

    VariantKind Kind() const noexcept { return FKind; }
    // The platform's type code: varUString for text, varDispatch for objects, varArray | element
    // type for arrays.
    TVarType VarType() const noexcept;
    bool IsNull() const noexcept { return FKind == VariantKind::Null; }
    bool IsEmpty() const noexcept { return FKind == VariantKind::Unassigned; }

    // The stored value; the caller has checked Kind(). DoubleValue serves Double and Date.
    bool BooleanValue() const noexcept { return FBits != 0; }
    qint32 Int32Value() const noexcept { return qint32(qint64(FBits)); }
    qint64 Int64Value() const noexcept { return qint64(FBits); }
    double DoubleValue() const noexcept { return std::bit_cast<double>(FBits); }
    Currency CurrencyValue() const noexcept { return Currency::FromRaw(qint64(FBits)); }
    TDateTime DateValue() const noexcept { return std::bit_cast<double>(FBits); }
    const QString& StringValue() const noexcept { return FString; }
    const std::shared_ptr<IInterface>& ObjectValue() const noexcept { return FObject; }

    // Conversions by the platform's rules (see VarAsType). Failures raise EVariantTypeCastError,
    // values out of the target's range EVariantOverflowError.
    bool AsBoolean() const { return FKind == VariantKind::Boolean ? BooleanValue() : asBooleanSlow(nullptr); }
    bool AsBoolean(const TFormatSettings& settings) const { return asBooleanSlow(&settings); }
    qint32 AsInt32() const { return FKind == VariantKind::Int32 ? Int32Value() : asInt32Slow(nullptr); }
    qint32 AsInt32(const TFormatSettings& settings) const { return asInt32Slow(&settings); }
    qint64 AsInt64() const;
    qint64 AsInt64(const TFormatSettings& settings) const;
    double AsDouble() const {
        if (FKind == VariantKind::Double)
            return DoubleValue();
        if (FKind == VariantKind::Int32)
            return Int32Value();
        return asDoubleSlow(nullptr);
    }
    double AsDouble(const TFormatSettings& settings) const { return asDoubleSlow(&settings); }
    Currency AsCurrency() const;
    Currency AsCurrency(const TFormatSettings& settings) const;
    TDateTime AsDateTime() const;
    TDateTime AsDateTime(const TFormatSettings& settings) const;
    // Unlike VarToStr, Null raises here.
    QString AsString() const;
    QString AsString(const TFormatSettings& settings) const;

    // The operators are found only beside a Variant operand, so that mixing other types in
    // this namespace never turns into variant arithmetic by accident.
    friend Variant operator+(const Variant& a, const Variant& b) { return VarAdd(a, b); }
    friend Variant operator-(const Variant& a, const Variant& b) { return VarSubtract(a, b); }
    friend Variant operator*(const Variant& a, const Variant& b) { return VarMultiply(a, b); }
    friend Variant operator/(const Variant& a, const Variant& b) { return VarDivide(a, b); }
    friend Variant operator-(const Variant& a) { return VarNegate(a); }
    // Through VarCompareValue: vrNotEqual is unequal and neither less nor greater.
    friend bool operator==(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
    friend bool operator!=(const Variant& a, const Variant& b) { return VarCompareValue(a, b) != vrEqual; }
    friend bool operator<(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrLessThan; }
    friend bool operator>(const Variant& a, const Variant& b) {
        return VarCompareValue(a, b) == vrGreaterThan;
    }
    friend bool operator<=(const Variant& a, const Variant& b) {
        const TVariantRelationship r = VarCompareValue(a, b);
        return r == vrLessThan || r == vrEqual;
    }
    friend bool operator>=(const Variant& a, const Variant& b) {
        const TVariantRelationship r = VarCompareValue(a, b);
        return r == vrGreaterThan || r == vrEqual;
    }

private:
    friend struct VariantAccess;

    static constexpr bool isTrivial(VariantKind kind) noexcept { return kind < VariantKind::String; }
    void copyFrom(const Variant& other);
    void moveFrom(Variant&& other) noexcept;
    void assignMoved(Variant&& other) noexcept;
    void destroy() noexcept;
    bool asBooleanSlow(const TFormatSettings* settings) const;
    qint32 asInt32Slow(const TFormatSettings* settings) const;
    double asDoubleSlow(const TFormatSettings* settings) const;

    VariantKind FKind;
    union {
        quint64 FBits; // Boolean, Int32, Int64, Double, Currency, Date
        QString FString;
        std::shared_ptr<VarArrayData> FArray;
        std::shared_ptr<IInterface> FObject;
    };
};

// --- classification ---------------------------------------------------------------------
TVarType VarType(const Variant& value) noexcept;
// "Empty", "Null", "Integer", "Int64", "Double", "Currency", "Date", "UnicodeString",
// "Boolean", "Dispatch", "Array Variant"...; an unknown code as "$00XX".
QString VarTypeAsText(TVarType varType);
bool VarIsNull(const Variant& value) noexcept;
bool VarIsEmpty(const Variant& value) noexcept;
// Unassigned, or an Object holding no object.
bool VarIsClear(const Variant& value) noexcept;
bool VarIsArray(const Variant& value) noexcept;
// As on the platform, Boolean counts as ordinal and numeric; Date is neither.
bool VarIsOrdinal(const Variant& value) noexcept;
bool VarIsFloat(const Variant& value) noexcept; // Double and Currency
bool VarIsNumeric(const Variant& value) noexcept;
bool VarIsStr(const Variant& value) noexcept;

// --- conversions ------------------------------------------------------------------------
// Null and Unassigned give ""; Boolean "True"/"False"; numbers and dates as IntToStr,
// FloatToStr, CurrToStr, DateTimeToStr. Arrays and objects raise EVariantTypeCastError.
QString VarToStr(const Variant& value);
QString VarToStr(const Variant& value, const TFormatSettings& settings);
// Null gives defaultValue; everything else as VarToStr.
QString VarToStrDef(const Variant& value, const QString& defaultValue);
QString VarToStrDef(const Variant& value, const QString& defaultValue, const TFormatSettings& settings);

// Converts to the kind that stores varType: varEmpty, varNull, the integer types (range-checked;
// varSmallint/varShortInt/varByte/varWord/varInteger give Int32, varLongWord/varInt64 give
// Int64), varSingle/varDouble, varCurrency, varDate, varBoolean, varOleStr/varString/varUString
// (String), varDispatch/varUnknown (objects only) and varVariant (unchanged). Text converts by
// StrToInt64 rules, then as a number with the settings' decimal separator (rounded half to even
// for integers), then "True"/"False" (-1/0). Other codes raise EVariantBadVarTypeError.
Variant VarAsType(const Variant& value, TVarType varType);
Variant VarAsType(const Variant& value, TVarType varType, const TFormatSettings& settings);

// A Format argument: integers as Integer/Int64, Double and Date as Extended, Currency,
// String, Boolean; Null and Unassigned as "". Arrays and objects raise EVariantTypeCastError.
TVarRec ToVarRec(const Variant& value);

// --- operators --------------------------------------------------------------------------
// Any Null operand gives Null. Unassigned acts as 0, as '' beside text in "+", and as False
// beside a Boolean in logic. Arrays and objects raise EVariantInvalidOpError.
//
// + - *: text + text concatenates; otherwise text converts to a Double (EVariantTypeCastError
// when it is no number). Integers (Booleans as -1/0) compute in int64 and give Int32 when the
// result fits, else Int64; an int64 overflow raises EIntOverflow. Double wins over integers and
// Currency; Currency with integers or Currency stays Currency (Currency's checked arithmetic).
// Date ± number gives a Date, Date - Date a Double; * with a Date gives a Double. A floating
// result that overflows raises EOverflow (EInvalidOp when it is no number).
namespace detail {
Variant addSlow(const Variant& a, const Variant& b, const TFormatSettings* settings);
Variant subtractSlow(const Variant& a, const Variant& b, const TFormatSettings* settings);
Variant multiplySlow(const Variant& a, const Variant& b, const TFormatSettings* settings);
Variant divideSlow(const Variant& a, const Variant& b, const TFormatSettings* settings);
} // namespace detail

namespace detail {
static_assert(int(VariantKind::Int64) == int(VariantKind::Int32) + 1 &&
              int(VariantKind::Double) == int(VariantKind::Int32) + 2);
// Int32 or Int64: both keep the sign-extended value in the same eight bytes.
inline bool isInteger(VariantKind k) {
    return unsigned(k) - unsigned(VariantKind::Int32) <= 1u;
}
// Int32, Int64 or Double: the operands of the inline floating-point paths.
inline bool isPlainNumber(VariantKind k) {
    return unsigned(k) - unsigned(VariantKind::Int32) <= 2u;
}
inline double plainDouble(const Variant& v) {
    return v.Kind() == VariantKind::Double ? v.DoubleValue() : double(v.Int64Value());
}
} // namespace detail

inline Variant VarAdd(const Variant& a, const Variant& b) {
    qint64 i;
    if (detail::isInteger(a.Kind()) && detail::isInteger(b.Kind())) {
        if (!__builtin_add_overflow(a.Int64Value(), b.Int64Value(), &i))
            return Variant::FromInteger(i);
    } else if (detail::isPlainNumber(a.Kind()) && detail::isPlainNumber(b.Kind())) {
        const double r = detail::plainDouble(a) + detail::plainDouble(b);
        if (std::isfinite(r))
            return r;
    }
    return detail::addSlow(a, b, nullptr);
}
inline Variant VarSubtract(const Variant& a, const Variant& b) {
    qint64 i;
    if (detail::isInteger(a.Kind()) && detail::isInteger(b.Kind())) {
        if (!__builtin_sub_overflow(a.Int64Value(), b.Int64Value(), &i))
            return Variant::FromInteger(i);
    } else if (detail::isPlainNumber(a.Kind()) && detail::isPlainNumber(b.Kind())) {
        const double r = detail::plainDouble(a) - detail::plainDouble(b);
        if (std::isfinite(r))
            return r;
    }
    return detail::subtractSlow(a, b, nullptr);
}
inline Variant VarMultiply(const Variant& a, const Variant& b) {
    qint64 i;
    if (detail::isInteger(a.Kind()) && detail::isInteger(b.Kind())) {
        if (!__builtin_mul_overflow(a.Int64Value(), b.Int64Value(), &i))
            return Variant::FromInteger(i);
    } else if (detail::isPlainNumber(a.Kind()) && detail::isPlainNumber(b.Kind())) {
        const double r = detail::plainDouble(a) * detail::plainDouble(b);
        if (std::isfinite(r))
            return r;
    }
    return detail::multiplySlow(a, b, nullptr);
}
// "/" always gives a Double: x / 0 raises EZeroDivide, 0 / 0 EInvalidOp.
inline Variant VarDivide(const Variant& a, const Variant& b) {
    if (detail::isPlainNumber(a.Kind()) && detail::isPlainNumber(b.Kind())) {
        const double r = detail::plainDouble(a) / detail::plainDouble(b);
        if (std::isfinite(r))
            return r;
    }
    return detail::divideSlow(a, b, nullptr);
}
Variant VarAdd(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarSubtract(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarMultiply(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarDivide(const Variant& a, const Variant& b, const TFormatSettings& settings);

// div, mod, shl, shr: both operands become integers first (doubles, dates and currency
// rounded half to even, text by the VarAsType rules). div and mod by 0 raise EDivByZero; mod
// takes the sign of the dividend. Shifts use the count modulo 64 on the 64-bit pattern; shr
// is logical.
Variant VarIntDivide(const Variant& a, const Variant& b);
Variant VarIntDivide(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarModulus(const Variant& a, const Variant& b);
Variant VarModulus(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarShl(const Variant& a, const Variant& b);
Variant VarShl(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarShr(const Variant& a, const Variant& b);
Variant VarShr(const Variant& a, const Variant& b, const TFormatSettings& settings);

// Unary minus keeps the kind (a Boolean negates as the integer -1/0, -MinInt32 gives Int64).
Variant VarNegate(const Variant& a);
Variant VarNegate(const Variant& a, const TFormatSettings& settings);

// and, or, xor, not: logical when both operands are Booleans, else bitwise on integers with
// True as -1. Text "True"/"False" (any case) counts as a Boolean, other text as an integer.
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarAnd(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b, const TFormatSettings& settings);
Variant VarNot(const Variant& a);
Variant VarNot(const Variant& a, const TFormatSettings& settings);

// --- comparison -------------------------------------------------------------------------
// Null equals Null and is less than every other value. Unassigned equals Unassigned and
// otherwise acts as 0, '' or False. Numbers compare by value across kinds (Booleans as -1/0
// against numbers, False < True against Booleans). Text against text orders as AnsiCompareStr;
// text against a number converts to a number, against a Boolean to a Boolean, against a Date
// to a date (failures raise EVariantTypeCastError). Objects are equal only when they are the same object,
// otherwise vrNotEqual, as is NaN. Arrays raise EVariantInvalidOpError.
namespace detail {
TVariantRelationship compareSlow(const Variant& a, const Variant& b, const TFormatSettings* settings);
} // namespace detail

inline TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    if (detail::isInteger(a.Kind()) && detail::isInteger(b.Kind())) {
        const qint64 x = a.Int64Value();
        const qint64 y = b.Int64Value();
        return x < y ? vrLessThan : x > y ? vrGreaterThan : vrEqual;
    }
    // An Int32 converts to a double exactly; an Int64 may not, and takes the slow path.
    const bool doubleOrInt32A = a.Kind() == VariantKind::Double || a.Kind() == VariantKind::Int32;
    const bool doubleOrInt32B = b.Kind() == VariantKind::Double || b.Kind() == VariantKind::Int32;
    if (doubleOrInt32A && doubleOrInt32B) {
        const double x = detail::plainDouble(a);
        const double y = detail::plainDouble(b);
        return x < y ? vrLessThan : x > y ? vrGreaterThan : x == y ? vrEqual : vrNotEqual;
    }
    return detail::compareSlow(a, b, nullptr);
}
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b, const TFormatSettings& settings);
// Unassigned is the same only as Unassigned, Null only as Null; otherwise VarCompareValue.
bool VarSameValue(const Variant& a, const Variant& b);

// --- arrays -----------------------------------------------------------------------------
// Safe-array semantics: 1..64 dimensions, each with its own bounds (high = low - 1 is an empty
// dimension). Elements of a varVariant array hold any value; a typed array (varInteger,
// varByte, varDouble, varOleStr...) converts what is put to its element type and starts with
// that type's zero. A copy of an array is a value: changing either side never changes the other.
struct VarArrayBound {
    int LowBound;
    int HighBound;
};

Variant VarArrayCreate(std::span<const VarArrayBound> bounds, TVarType elementType);
inline Variant VarArrayCreate(std::initializer_list<VarArrayBound> bounds, TVarType elementType) {
    return VarArrayCreate(std::span<const VarArrayBound>(bounds.begin(), bounds.size()), elementType);
}
// A one-dimensional varVariant array with bounds 0..n-1.
Variant VarArrayOf(std::span<const Variant> values);
inline Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

// 0 for a value that is no array, as on the platform. The others raise
// EVariantInvalidArgError "Variant is not an array" for such a value; a dimension or an
// index out of bounds raises EVariantBadIndexError.
int VarArrayDimCount(const Variant& array);
int VarArrayLowBound(const Variant& array, int dimension); // dimension is 1-based
int VarArrayHighBound(const Variant& array, int dimension);
TVarType VarArrayElementType(const Variant& array);
// The indices, one per dimension, in dimension order.
Variant VarArrayGet(const Variant& array, std::span<const int> indices);
inline Variant VarArrayGet(const Variant& array, std::initializer_list<int> indices) {
    return VarArrayGet(array, std::span<const int>(indices.begin(), indices.size()));
}
void VarArrayPut(Variant& array, const Variant& value, std::span<const int> indices);
inline void VarArrayPut(Variant& array, const Variant& value, std::initializer_list<int> indices) {
    VarArrayPut(array, value, std::span<const int>(indices.begin(), indices.size()));
}
// Every element in storage order, the first dimension varying fastest (as a safe array keeps
// them); valid until the array is next changed.
std::span<const Variant> VarArrayElements(const Variant& array);
// The element itself, for writes through nested designators (a[i][j] := x) without copying the
// inner array. Only varVariant arrays. The reference is valid until the array is next copied,
// assigned or changed; assigning the array itself through it would make the array contain
// itself, so a designator copies such a value first.
Variant& VarArrayElement(Variant& array, std::span<const int> indices);
inline Variant& VarArrayElement(Variant& array, std::initializer_list<int> indices) {
    return VarArrayElement(array, std::span<const int>(indices.begin(), indices.size()));
}
// Changes the high bound of the last dimension, keeping the elements that stay in range; new
// ones get the element type's zero. A high bound below low - 1 raises EVariantInvalidArgError.
void VarArrayRedim(Variant& array, int highBound);

} // namespace plat
