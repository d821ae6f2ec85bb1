/*
 * Implements a dynamically typed value: its storage, its conversions between kinds, its operators
 * and comparisons, and its arrays. Conversions go through convertScalar, which switches on the
 * kind and hands the value to a small target struct that says what each kind becomes. The
 * operators settle Null first, then turn away arrays and objects, and only then reduce both
 * operands to a Number, an integer or a Logical and pick the result kind from the pair. Array
 * variants share one element store by reference count, and code that changes elements must first
 * detach it through VariantAccess::mutableArray. Where a settings pointer is passed down, null
 * stands for the current FormatSettings().
 */
#include "platform/Variant.h"

#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"

#include <cfloat>
#include <iterator>
#include <vector>

namespace plat {

IInterface::~IInterface() = default;

// Shared by copies of an array Variant until one of them is changed. Items holds as many elements
// as the product of the dimension lengths, so Bounds and Items must change together or
// elementOffset would point outside the vector.
class VarArrayData {
public:
    TVarType ElementType = varVariant;
    std::vector<VarArrayBound> Bounds;
    // The first dimension varies fastest, so the last one, the only one Redim may change,
    // is a plain resize.
    std::vector<Variant> Items;
};

// The one place that reaches into a Variant's FArray for the array functions. It does not check
// the kind: callers make sure that the Variant is an Array, usually through arrayOf.
struct VariantAccess {
    static const VarArrayData& array(const Variant& v) { return *v.FArray; }
    // Detaches a shared element store before a change.
    static VarArrayData& mutableArray(Variant& v) {
        // With a second owner, writing in place would change the other copies too. The deep copy
        // replaces only this Variant's pointer, so references taken from the old store do not see
        // later changes.
        if (v.FArray.use_count() != 1)
            v.FArray = std::make_shared<VarArrayData>(*v.FArray);
        return *v.FArray;
    }
    static Variant fromArray(std::shared_ptr<VarArrayData> data) {
        Variant v;
        v.FKind = VariantKind::Array;
        // FArray shares storage with the other value members and is not alive in a fresh Variant,
        // so it has to be constructed in place; assigning to it would treat leftover bits as a
        // shared_ptr.
        new (&v.FArray) std::shared_ptr<VarArrayData>(std::move(data));
        return v;
    }
};

namespace {

using Kind = VariantKind;

// Null selects the current FormatSettings(), which lets the operators without a settings parameter
// share one implementation with those that have one.
const TFormatSettings& settingsOr(const TFormatSettings* settings) {
    return settings ? *settings : FormatSettings();
}

// The noreturn mark matters: value-returning converters end in this call without a return
// statement, so it must leave by the exception.
[[noreturn]] void castError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(SysConst::SVarTypeCouldNotConvert, {VarTypeAsText(from), VarTypeAsText(to)});
}

// Used when the source is a number but lies outside the target type; castError is for values that
// have no reading in that type.
[[noreturn]] void overflowError(TVarType from, TVarType to) {
    throw EVariantOverflowError(SysConst::SVarTypeConvertOverflow, {VarTypeAsText(from), VarTypeAsText(to)});
}

[[noreturn]] void invalidOp() {
    throw EVariantInvalidOpError(SysConst::SInvalidVarOp.toString());
}
[[noreturn]] void intOverflow() {
    throw EIntOverflow(SysConst::SIntOverflow.toString());
}
[[noreturn]] void notArray() {
    throw EVariantInvalidArgError(SysConst::SVarNotArray.toString());
}
[[noreturn]] void badIndex() {
    throw EVariantBadIndexError(SysConst::SVarArrayBounds.toString());
}

// Halves to even, as the floating-point unit rounds, whatever the current rounding mode.
double roundHalfEven(double x) {
    const double r = std::round(x);
    // std::round takes halves away from zero, so an exact half is rounded at half its size and
    // doubled. For 2.5, round(1.25) is 1 and gives 2; for 3.5, round(1.75) is 2 and gives 4; -2.5
    // gives -2.
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return r;
}

// Rounds first and checks afterwards, so the limits apply to the rounded value. The types serve
// only the error text.
qint64 doubleToInt64(double value, TVarType from, TVarType to) {
    const double r = roundHalfEven(value);
    // 2^63 itself is out of range; NaN fails both comparisons.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        overflowError(from, to);
    return qint64(r);
}

// Accepts just these two words in any letter case, with no trimming and no regard to the format
// settings. On other text it returns false and leaves value untouched.
bool booleanText(const QString& text, bool& value) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

struct IntegerRange {
    qint64 low;
    qint64 high;
};

// Inclusive limits of an integer target. Types without a case of their own, varInt64 among them,
// get the full 64-bit range, which makes the caller's check pass for every value.
IntegerRange integerRange(TVarType target) {
    switch (target) {
    case varShortInt:
        return {-128, 127};
    case varByte:
        return {0, 255};
    case varSmallint:
        return {-32768, 32767};
    case varWord:
        return {0, 65535};
    case varInteger:
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    case varLongWord:
        return {0, 4294967295LL};
    default:
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    }
}

// Tries the integer reading first so that large whole numbers keep all their digits; beyond 2^53 a
// Double could not hold each of them. Then come a number rounded half to even, so "2.5" gives 2,
// and the words True and False as -1 and 0.
qint64 stringToInteger(const QString& text, TVarType target, const TFormatSettings& s) {
    qint64 i = 0;
    if (TryStrToInt64(text, i))
        return i;
    double d = 0;
    if (TryStrToFloat(text, d, s))
        return doubleToInt64(d, varUString, target);
    bool b = false;
    if (booleanText(text, b))
        return b ? -1 : 0;
    castError(varUString, target);
}

// --- conversions of scalar values -------------------------------------------------------

// One walk over the kinds of a scalar value serves every conversion; To says what each kind
// becomes (ScalarTarget gives the numeric defaults). Null, arrays and objects are no scalar
// values: To::fail raises for them.
template <typename To> auto convertScalar(const Variant& v, const To& to) {
    switch (v.Kind()) {
    case Kind::Unassigned:
        return to.empty();
    case Kind::Boolean:
        return to.boolean(v.BooleanValue());
    case Kind::Int32:
        // Int32 and Int64 both travel as 64 bits; the type passed along keeps the original kind
        // for error texts and for ToFormatArgument.
        return to.integer(v.Int64Value(), varInteger);
    case Kind::Int64:
        return to.integer(v.Int64Value(), varInt64);
    case Kind::Double:
        return to.floating(v.DoubleValue(), varDouble);
    case Kind::Date:
        return to.date(v.DateValue());
    case Kind::Currency:
        return to.currency(v.CurrencyValue());
    case Kind::String:
        return to.text(v.StringValue());
    case Kind::Null:
    case Kind::Array:
    case Kind::Object:
        break;
    }
    // No return follows, so fail must be noreturn in each target struct.
    to.fail(v.VarType());
}

// A conversion to the type `target`. By default Unassigned converts as the integer 0, a
// Boolean as -1 or 0 and a date as its day count; failures raise the cast error to `target`.
template <typename Self> class ScalarTarget {
public:
    ScalarTarget(TVarType target, const TFormatSettings& settings) : target(target), settings(settings) {}

    auto empty() const { return self().integer(0, varEmpty); }
    auto boolean(bool b) const { return self().integer(b ? -1 : 0, varBoolean); }
    auto date(double d) const { return self().floating(d, varDate); }
    [[noreturn]] void fail(TVarType from) const { castError(from, target); }

    const TVarType target;
    // Held by reference, so a target must not outlive the settings it was built with. The
    // conversion functions here use it as a temporary within one call.
    const TFormatSettings& settings;

private:
    // Valid only because each target names itself as the template argument of its own base.
    const Self& self() const { return static_cast<const Self&>(*this); }
};

// Any integer type; the range of `target` is checked by the caller.
struct ToInteger : ScalarTarget<ToInteger> {
    using ScalarTarget::ScalarTarget;
    qint64 integer(qint64 i, TVarType) const { return i; }
    qint64 floating(double d, TVarType from) const { return doubleToInt64(d, from, target); }
    qint64 currency(Currency c) const { return c.Round(); }
    qint64 text(const QString& t) const { return stringToInteger(t, target, settings); }
};

qint64 toInteger(const Variant& v, TVarType target, const TFormatSettings& s) {
    return convertScalar(v, ToInteger(target, s));
}

// Converts in 64 bits and then compares with the limits, so rounding can push a value out. For
// varByte, 254.5 rounds to 254 and fits, while 255.5 rounds to 256 and raises the overflow error.
qint64 toCheckedInteger(const Variant& v, TVarType target, const TFormatSettings& s) {
    const qint64 value = toInteger(v, target, s);
    const IntegerRange range = integerRange(target);
    if (value < range.low || value > range.high)
        overflowError(v.VarType(), target);
    return value;
}

// Unlike stringToInteger, this tries the floating-point reading first, since the result is a
// Double anyway. The integer parse only picks up notations that the first one refuses.
double stringToDouble(const QString& text, TVarType target, const TFormatSettings& s) {
    double d = 0;
    if (TryStrToFloat(text, d, s))
        return d;
    qint64 i = 0;
    if (TryStrToInt64(text, i)) // hexadecimal
        return double(i);
    bool b = false;
    if (booleanText(text, b))
        return b ? -1.0 : 0.0;
    castError(varUString, target);
}

struct ToDouble : ScalarTarget<ToDouble> {
    using ScalarTarget::ScalarTarget;
    double integer(qint64 i, TVarType) const { return double(i); }
    double floating(double d, TVarType) const { return d; }
    double currency(Currency c) const { return c.ToDouble(); }
    double text(const QString& t) const { return stringToDouble(t, target, settings); }
};

double toDouble(const Variant& v, TVarType target, const TFormatSettings& s) {
    return convertScalar(v, ToDouble(target, s));
}

// Currency's own range is about +-9.2e14; its conversions raise EInvalidOp beyond it, which a
// variant conversion reports as an overflow of the conversion.
Currency currencyFromInteger(qint64 value, TVarType from) {
    // Dividing the 64-bit limit by Scale gives the largest whole number whose scaled form still
    // fits, so the check itself cannot overflow.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / Currency::Scale;
    if (value > limit || value < -limit)
        overflowError(from, varCurrency);
    return Currency::FromInt64(value);
}

Currency currencyFromDouble(double value, TVarType from) {
    // Written as a negated less-than so that NaN, which fails every comparison, is reported as an
    // overflow together with the infinities and values that are too large.
    if (!(std::fabs(value) < 922337203685477.0))
        overflowError(from, varCurrency);
    return Currency::FromDouble(value);
}

struct ToCurrency : ScalarTarget<ToCurrency> {
    using ScalarTarget::ScalarTarget;
    Currency integer(qint64 i, TVarType from) const { return currencyFromInteger(i, from); }
    Currency floating(double d, TVarType from) const { return currencyFromDouble(d, from); }
    Currency currency(Currency c) const { return c; }
    // The later readings are tried only if the Currency parse fails. A number that it turns down
    // for being too large is then read as a Double and ends in the overflow error instead of the
    // cast error.
    Currency text(const QString& t) const {
        Currency c;
        if (TryStrToCurr(t, c, settings))
            return c;
        double d = 0;
        if (TryStrToFloat(t, d, settings))
            return currencyFromDouble(d, varUString);
        qint64 i = 0;
        if (TryStrToInt64(t, i))
            return currencyFromInteger(i, varUString);
        bool b = false;
        if (booleanText(t, b))
            return Currency::FromInt64(b ? -1 : 0);
        fail(varUString);
    }
};

Currency toCurrency(const Variant& v, const TFormatSettings& s) {
    return convertScalar(v, ToCurrency(varCurrency, s));
}

struct ToDateTime : ScalarTarget<ToDateTime> {
    using ScalarTarget::ScalarTarget;
    TDateTime integer(qint64 i, TVarType) const { return double(i); }
    TDateTime floating(double d, TVarType from) const {
        // Neither infinity nor NaN names a day, so they are refused here. Integers need no such
        // check.
        if (!std::isfinite(d))
            overflowError(from, varDate);
        return d;
    }
    TDateTime date(double d) const { return d; }
    TDateTime currency(Currency c) const { return c.ToDouble(); }
    // Text has to parse as a date or time. There is no fallback to a plain number or to True and
    // False as in the other targets.
    TDateTime text(const QString& t) const {
        TDateTime d = 0;
        if (TryStrToDateTime(t, d, settings))
            return d;
        fail(varUString);
    }
};

TDateTime toDateTime(const Variant& v, const TFormatSettings& s) {
    return convertScalar(v, ToDateTime(varDate, s));
}

// Any number other than zero counts as True, and nothing is rounded first, so "0.5" gives True
// although the integer conversion would turn it into 0.
bool stringToBoolean(const QString& text, const TFormatSettings& s) {
    bool b = false;
    if (booleanText(text, b))
        return b;
    double d = 0;
    if (TryStrToFloat(text, d, s))
        return d != 0;
    qint64 i = 0;
    if (TryStrToInt64(text, i))
        return i != 0;
    castError(varUString, varBoolean);
}

struct ToBoolean : ScalarTarget<ToBoolean> {
    using ScalarTarget::ScalarTarget;
    bool boolean(bool b) const { return b; }
    bool integer(qint64 i, TVarType) const { return i != 0; }
    bool floating(double d, TVarType) const { return d != 0; }
    // Tests the raw scaled amount, so a fraction of one unit still counts as True.
    bool currency(Currency c) const { return c.Raw() != 0; }
    bool text(const QString& t) const { return stringToBoolean(t, settings); }
};

bool toBoolean(const Variant& v, const TFormatSettings& s) {
    return convertScalar(v, ToBoolean(varBoolean, s));
}

// Replaces the numeric defaults for Unassigned, Booleans and dates: they become empty text, True
// or False, and a formatted date instead of 0, -1 and a day count.
struct ToText : ScalarTarget<ToText> {
    using ScalarTarget::ScalarTarget;
    QString empty() const { return QString(); }
    QString boolean(bool b) const { return b ? QStringLiteral("True") : QStringLiteral("False"); }
    QString integer(qint64 i, TVarType) const { return IntToStr(i); }
    QString floating(double d, TVarType) const { return FloatToStr(d, settings); }
    QString date(double d) const { return DateTimeToStr(d, settings); }
    QString currency(Currency c) const { return CurrToStr(c, settings); }
    QString text(const QString& t) const { return t; }
};

// The target type changes only what a failure reports; the text produced is the same for each
// string type.
QString toText(const Variant& v, const TFormatSettings& s, TVarType target = varUString) {
    return convertScalar(v, ToText(target, s));
}

// The value an element of a typed array starts with.
Variant zeroOf(TVarType elementType) {
    switch (elementType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        return Variant(0);
    // Unsigned 32-bit values go up to 4294967295, beyond Int32, so they are stored as Int64 just
    // as VarAsType does.
    case varLongWord:
    case varInt64:
        return Variant(qint64(0));
    case varSingle:
    case varDouble:
        return Variant(0.0);
    case varCurrency:
        return Variant(Currency());
    case varDate:
        return Variant::FromDateTime(0.0);
    case varOleStr:
        return Variant(QString());
    case varBoolean:
        return Variant(false);
    case varDispatch:
    case varUnknown:
        return Variant(std::shared_ptr<IInterface>());
    default:
        return Variant();
    }
}

// String arrays are created with varOleStr; varString and varUString are refused here even though
// VarAsType accepts them as targets.
bool isValidElementType(TVarType elementType) {
    switch (elementType) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varDispatch:
    case varBoolean:
    case varVariant:
    case varUnknown:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

// --- operands of the operators -----------------------------------------------------------

// A numeric operand: Unassigned and Booleans are integers, text has become a Double.
struct Number {
    // Inside this struct the enumerator Currency hides the class of the same name, which is why
    // the class is written plat::Currency here. cls tells which one of i, d and c carries the
    // value; the others stay zero.
    enum Class { Integer, Double, Currency, Date } cls = Integer;
    qint64 i = 0;
    double d = 0;
    plat::Currency c;

    double asDouble() const {
        switch (cls) {
        case Integer:
            return double(i);
        case Currency:
            return c.ToDouble();
        // Double and Date both keep their value in d.
        default:
            return d;
        }
    }
    // Only for Integer and Currency operands. For a Double or Date it would read the unused i and
    // return zero, so callers must sort those classes out first.
    plat::Currency asCurrency() const { return cls == Currency ? c : plat::Currency::FromInt64(i); }

    static Number integer(qint64 value) { return make(Integer, value, 0, {}); }
    static Number floating(double value) { return make(Double, 0, value, {}); }
    static Number date(double value) { return make(Date, 0, value, {}); }
    static Number currency(plat::Currency value) { return make(Currency, 0, 0, value); }

private:
    static Number make(Class cls, qint64 i, double d, plat::Currency c) {
        Number n;
        n.cls = cls;
        n.i = i;
        n.d = d;
        n.c = c;
        return n;
    }
};

// Checked by the operators before any conversion, so that these operands raise
// EVariantInvalidOpError and not the cast error of the scalar conversions. Null is handled before
// this and is not covered.
bool isInvalidOperand(const Variant& v) {
    return v.Kind() == Kind::Array || v.Kind() == Kind::Object;
}

// Text becomes a Double; the operators raise EVariantInvalidOpError for what is no number.
struct ToNumber : ScalarTarget<ToNumber> {
    using ScalarTarget::ScalarTarget;
    Number integer(qint64 i, TVarType) const { return Number::integer(i); }
    Number floating(double d, TVarType) const { return Number::floating(d); }
    Number date(double d) const { return Number::date(d); }
    Number currency(Currency c) const { return Number::currency(c); }
    Number text(const QString& t) const { return Number::floating(stringToDouble(t, varDouble, settings)); }
    [[noreturn]] void fail(TVarType) const { invalidOp(); }
};

Number numberOf(const Variant& v, const TFormatSettings& s) {
    return convertScalar(v, ToNumber(varDouble, s));
}

// As the floating-point unit with its exceptions unmasked: finite operands must give a
// finite result.
double checkedFloat(double result, double a, double b) {
    // An infinity or NaN that was already in an operand passes through without an exception; only
    // one newly created from finite values raises.
    if (!std::isfinite(result) && std::isfinite(a) && std::isfinite(b)) {
        if (std::isnan(result))
            throw EInvalidOp(SysConst::SInvalidOp.toString());
        throw EOverflow(SysConst::SOverflow.toString());
    }
    return result;
}

enum class Arithmetic { Add, Subtract, Multiply };

qint64 integerArithmetic(Arithmetic op, qint64 a, qint64 b) {
    qint64 r = 0;
    bool overflow = false;
    switch (op) {
    case Arithmetic::Add:
        // Signed overflow is undefined in C++, so the builtins do the sum and report whether it
        // fitted. All integer operands are calculated in 64 bits, whichever kind they came from.
        overflow = __builtin_add_overflow(a, b, &r);
        break;
    case Arithmetic::Subtract:
        overflow = __builtin_sub_overflow(a, b, &r);
        break;
    case Arithmetic::Multiply:
        overflow = __builtin_mul_overflow(a, b, &r);
        break;
    }
    if (overflow)
        intOverflow();
    return r;
}

double floatArithmetic(Arithmetic op, double a, double b) {
    double r = 0;
    switch (op) {
    case Arithmetic::Add:
        r = a + b;
        break;
    case Arithmetic::Subtract:
        r = a - b;
        break;
    case Arithmetic::Multiply:
        r = a * b;
        break;
    }
    return checkedFloat(r, a, b);
}

// Result kinds are settled in this order: text joined to text, two integers, a date on either
// side, a Double on either side, and last Currency. Each test relies on the earlier ones having
// removed their cases.
Variant arithmetic(Arithmetic op, const Variant& a, const Variant& b, const TFormatSettings* settings) {
    // Null comes before the check for arrays and objects, so Null plus an array gives Null and
    // raises nothing.
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (isInvalidOperand(a) || isInvalidOperand(b))
        invalidOp();
    // Only Add joins text, and only when the other side is text or Unassigned. "2" + "3" gives
    // "23", but "2" + 3 goes on to the numbers and gives the Double 5, and "2" * "3" gives 6.
    if (op == Arithmetic::Add) {
        if (a.Kind() == Kind::String && (b.Kind() == Kind::String || b.IsEmpty()))
            return b.IsEmpty() ? a : Variant(a.StringValue() + b.StringValue());
        if (a.IsEmpty() && b.Kind() == Kind::String)
            return b;
    }
    const TFormatSettings& s = settingsOr(settings);
    const Number x = numberOf(a, s);
    const Number y = numberOf(b, s);
    if (x.cls == Number::Integer && y.cls == Number::Integer)
        return Variant::FromInteger(integerArithmetic(op, x.i, y.i));
    // Dates win over Double and Currency. A date 45000 plus 1.5 stays a Date, 45001.5, while 45002
    // minus 45000 as two dates is a span of 2 and comes back as a Double, as does any product.
    if (x.cls == Number::Date || y.cls == Number::Date) {
        const double r = floatArithmetic(op, x.asDouble(), y.asDouble());
        const bool bothDates = x.cls == Number::Date && y.cls == Number::Date;
        if (op == Arithmetic::Multiply || (op == Arithmetic::Subtract && bothDates))
            return r;
        return Variant::FromDateTime(r);
    }
    // A Double on either side makes the result a Double, even beside Currency. Text operands
    // arrive here too, because numberOf has made them Doubles.
    if (x.cls == Number::Double || y.cls == Number::Double)
        return floatArithmetic(op, x.asDouble(), y.asDouble());
    // What remains is Currency on at least one side and an integer or Currency on the other, the
    // only classes asCurrency can take.
    const Currency cx = x.asCurrency();
    const Currency cy = y.asCurrency();
    switch (op) {
    case Arithmetic::Add:
        return cx + cy;
    case Arithmetic::Subtract:
        return cx - cy;
    case Arithmetic::Multiply:
        break;
    }
    return cx * cy;
}

double floatDivide(double a, double b) {
    // Zero divisors are sorted out by hand, since the plain division would return infinity or NaN
    // without an exception. 0 / 0 raises EInvalidOp and 1 / 0 raises EZeroDivide.
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            throw EInvalidOp(SysConst::SInvalidOp.toString());
        throw EZeroDivide(SysConst::SZeroDivide.toString());
    }
    return checkedFloat(a / b, a, b);
}

// The integer operand of div, mod, shl and shr.
qint64 ordinalOf(const Variant& v, const TFormatSettings& s) {
    return toInteger(v, varInt64, s);
}

enum class IntegerOp { Div, Mod, Shl, Shr };

Variant integerOperation(IntegerOp op, const Variant& a, const Variant& b, const TFormatSettings* settings) {
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (isInvalidOperand(a) || isInvalidOperand(b))
        invalidOp();
    const TFormatSettings& s = settingsOr(settings);
    const qint64 x = ordinalOf(a, s);
    const qint64 y = ordinalOf(b, s);
    switch (op) {
    case IntegerOp::Div:
    case IntegerOp::Mod:
        if (y == 0)
            throw EDivByZero(SysConst::SDivByZero.toString());
        // The quotient of the lowest 64-bit value and -1 does not fit, and the processor may trap
        // on it even for the remainder. Div is therefore computed as 0 - x, which raises
        // EIntOverflow for that one value, and Mod by -1 is always 0.
        if (y == -1) // MinInt64 div -1 does not fit
            return op == IntegerOp::Mod ? Variant(0)
                                        : Variant::FromInteger(integerArithmetic(Arithmetic::Subtract, 0, x));
        // Division truncates toward zero and the remainder takes the sign of the dividend: -7 div
        // 2 is -3 and -7 mod 2 is -1.
        return Variant::FromInteger(op == IntegerOp::Div ? x / y : x % y);
    case IntegerOp::Shl:
        // The mask keeps the count within 0 to 63, because larger or negative shifts are undefined
        // in C++. A count of 65 shifts by 1 and a count of -1 shifts by 63.
        return Variant::FromInteger(qint64(quint64(x) << (y & 63)));
    case IntegerOp::Shr:
        break;
    }
    // The unsigned cast fills with zeros from the left instead of copying the sign, and the width
    // is 64 bits even for Int32 operands. So -8 shr 1 gives 9223372036854775804.
    return Variant::FromInteger(qint64(quint64(x) >> (y & 63)));
}

// A logical operand: a Boolean, or an integer for the bitwise forms.
struct Logical {
    bool isBoolean = false;
    bool b = false;
    qint64 i = 0;

    // True turns into all bits set, which lets a Boolean mix with an integer: True and 6 gives 6,
    // False and 6 gives 0.
    qint64 asInteger() const { return isBoolean ? (b ? -1 : 0) : i; }
    static Logical boolean(bool value) {
        Logical l;
        l.isBoolean = true;
        l.b = value;
        return l;
    }
    static Logical integer(qint64 value) {
        Logical l;
        l.i = value;
        return l;
    }
};

// The words True and False count as Booleans and keep the operation logical; other text must be a
// number. Unassigned comes out as the integer 0, which logicOperation corrects where the other
// side is a Boolean.
Logical logicalOf(const Variant& v, const TFormatSettings& s) {
    switch (v.Kind()) {
    case Kind::Boolean:
        return Logical::boolean(v.BooleanValue());
    case Kind::String: {
        bool b = false;
        if (booleanText(v.StringValue(), b))
            return Logical::boolean(b);
        return Logical::integer(stringToInteger(v.StringValue(), varInt64, s));
    }
    default:
        return Logical::integer(toInteger(v, varInt64, s));
    }
}

enum class LogicOp { And, Or, Xor };

// Two logical operands give a Boolean; as soon as one is an integer the operation is bitwise and
// gives an integer. Null on either side gives Null, even for False and Null.
Variant logicOperation(LogicOp op, const Variant& a, const Variant& b, const TFormatSettings* settings) {
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (isInvalidOperand(a) || isInvalidOperand(b))
        invalidOp();
    const TFormatSettings& s = settingsOr(settings);
    Logical x = logicalOf(a, s);
    Logical y = logicalOf(b, s);
    // Unassigned is False beside a Boolean.
    if (a.IsEmpty() && y.isBoolean)
        x = Logical::boolean(false);
    if (b.IsEmpty() && x.isBoolean)
        y = Logical::boolean(false);
    if (x.isBoolean && y.isBoolean) {
        switch (op) {
        case LogicOp::And:
            return x.b && y.b;
        case LogicOp::Or:
            return x.b || y.b;
        case LogicOp::Xor:
            return x.b != y.b;
        }
    }
    const qint64 i = x.asInteger();
    const qint64 j = y.asInteger();
    switch (op) {
    case LogicOp::And:
        return Variant::FromInteger(i & j);
    case LogicOp::Or:
        return Variant::FromInteger(i | j);
    case LogicOp::Xor:
        break;
    }
    return Variant::FromInteger(i ^ j);
}

// --- comparison -----------------------------------------------------------------------------

template <typename T> TVariantRelationship relationOf(const T& a, const T& b) {
    if (a < b)
        return vrLessThan;
    if (b < a)
        return vrGreaterThan;
    return a == b ? vrEqual : vrNotEqual; // NaN
}

// Text orders as the platform's AnsiCompareStr does: the fixed Russian collation, with case.
TVariantRelationship compareText(const QString& a, const QString& b) {
    const int r = AnsiCompareStr(a, b);
    return r < 0 ? vrLessThan : r > 0 ? vrGreaterThan : vrEqual;
}

TVariantRelationship compareNumbers(const Number& x, const Number& y) {
    if (x.cls == Number::Integer && y.cls == Number::Integer)
        return relationOf(x.i, y.i);
    // Integers and Currency are compared as scaled integers with no rounding. The 128-bit type is
    // needed because a large 64-bit integer times Scale no longer fits in 64 bits.
    const bool exactX = x.cls == Number::Integer || x.cls == Number::Currency;
    const bool exactY = y.cls == Number::Integer || y.cls == Number::Currency;
    if (exactX && exactY) {
        auto raw = [](const Number& n) -> __int128 {
            return n.cls == Number::Currency ? __int128(n.c.Raw()) : __int128(n.i) * Currency::Scale;
        };
        return relationOf(raw(x), raw(y));
    }
    // long double holds every int64 and every double exactly.
    auto wide = [](const Number& n) -> long double {
        switch (n.cls) {
        case Number::Integer:
            return n.i;
        case Number::Currency:
            return (long double)n.c.Raw() / Currency::Scale;
        default:
            return n.d;
        }
    };
    return relationOf(wide(x), wide(y));
}

bool isNumberKind(Kind k) {
    return k == Kind::Int32 || k == Kind::Int64 || k == Kind::Double || k == Kind::Currency ||
           k == Kind::Date;
}

// Neither operand is Null, an array or an object.
TVariantRelationship compareValues(const Variant& a, const Variant& b, const TFormatSettings& s) {
    const Kind ka = a.Kind();
    const Kind kb = b.Kind();
    if (ka == Kind::Unassigned && kb == Kind::Unassigned)
        return vrEqual;
    // The comparison is made with the text on the left, whichever side it came from, so that each
    // pairing is written once.
    if (ka == Kind::String || kb == Kind::String) {
        const Variant& text = ka == Kind::String ? a : b;
        const Variant& other = ka == Kind::String ? b : a;
        const bool textFirst = ka == Kind::String;
        TVariantRelationship r;
        switch (other.Kind()) {
        case Kind::String:
        // Unassigned beside text counts as empty text and not as the number 0.
        case Kind::Unassigned:
            r = compareText(text.StringValue(), other.IsEmpty() ? QString() : other.StringValue());
            break;
        case Kind::Boolean:
            // The text is read as a Boolean and False orders before True. Text that is neither a
            // Boolean word nor a number raises the cast error.
            r = relationOf(stringToBoolean(text.StringValue(), s), other.BooleanValue());
            break;
        case Kind::Date:
            r = relationOf(toDateTime(text, s), other.DateValue());
            break;
        default:
            r = compareNumbers(Number::floating(stringToDouble(text.StringValue(), varDouble, s)),
                               numberOf(other, s));
            break;
        }
        // Turns the answer round when the text was the right operand. For 5 against "7" the text
        // compares as greater, so the result is vrLessThan. The two equality answers read the same
        // both ways.
        if (textFirst || r == vrEqual || r == vrNotEqual)
            return r;
        return r == vrLessThan ? vrGreaterThan : vrLessThan;
    }
    const bool booleanA = ka == Kind::Boolean || (ka == Kind::Unassigned && kb == Kind::Boolean);
    const bool booleanB = kb == Kind::Boolean || (kb == Kind::Unassigned && ka == Kind::Boolean);
    if (booleanA && booleanB)
        return relationOf(ka == Kind::Boolean && a.BooleanValue(), kb == Kind::Boolean && b.BooleanValue());
    Q_ASSERT(isNumberKind(ka) || isNumberKind(kb) || ka == Kind::Boolean || kb == Kind::Boolean);
    // A Boolean beside a number takes part as -1 or 0, so True equals -1 and is less than 1.
    // Unassigned beside a number counts as 0.
    return compareNumbers(numberOf(a, s), numberOf(b, s));
}

TVariantRelationship compare(const Variant& a, const Variant& b, const TFormatSettings* settings) {
    // For ordering, Null equals Null and is below everything else. This comes first, so Null
    // beside an array gets an order and does not raise.
    if (a.IsNull())
        return b.IsNull() ? vrEqual : vrLessThan;
    if (b.IsNull())
        return vrGreaterThan;
    if (a.Kind() == Kind::Array || b.Kind() == Kind::Array)
        invalidOp();
    if (a.Kind() == Kind::Object || b.Kind() == Kind::Object) {
        // Objects are equal only when both sides hold the same pointer; nothing inside them is
        // compared and they have no order. The kinds are tested first so that ObjectValue is not
        // asked of another kind.
        const bool same = a.Kind() == b.Kind() && a.ObjectValue() == b.ObjectValue();
        return same ? vrEqual : vrNotEqual;
    }
    return compareValues(a, b, settingsOr(settings));
}

// --- arrays -----------------------------------------------------------------------------

const VarArrayData& arrayOf(const Variant& v) {
    if (v.Kind() != Kind::Array)
        notArray();
    return VariantAccess::array(v);
}

// Turns one index for each dimension into a position in Items, with stride growing by each
// dimension's length. With bounds 0..2 and 1..4, the indices 1 and 3 give 1 * 1 + (3 - 1) * 3 = 7.
std::size_t elementOffset(const VarArrayData& data, std::span<const int> indices) {
    if (indices.size() != data.Bounds.size())
        badIndex();
    std::size_t offset = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < indices.size(); ++d) {
        const VarArrayBound& bound = data.Bounds[d];
        // An empty dimension has its high bound below its low bound, so this turns down every
        // index there.
        if (indices[d] < bound.LowBound || indices[d] > bound.HighBound)
            badIndex();
        // Widened to 64 bits before subtracting, because the distance between two int bounds may
        // not fit in an int.
        offset += std::size_t(qint64(indices[d]) - bound.LowBound) * stride;
        stride *= std::size_t(qint64(bound.HighBound) - bound.LowBound + 1);
    }
    return offset;
}

// Dimensions are counted from 1, so 1 is the one that varies fastest.
const VarArrayBound& boundOf(const Variant& array, int dimension) {
    const VarArrayData& data = arrayOf(array);
    if (dimension < 1 || std::size_t(dimension) > data.Bounds.size())
        badIndex();
    return data.Bounds[std::size_t(dimension - 1)];
}

Variant elementValue(const Variant& value, TVarType elementType) {
    return elementType == varVariant ? value : VarAsType(value, elementType);
}

} // namespace

// --- Variant ----------------------------------------------------------------------------

static_assert(sizeof(Variant) <= 32);

Variant::Variant(unsigned long value) : Variant((unsigned long long)value) {}

Variant::Variant(unsigned long long value) : FKind(VariantKind::Int64), FBits(value) {
    // A value above the signed 64-bit limit would read back as negative, so it raises instead.
    if (value > quint64(std::numeric_limits<qint64>::max()))
        overflowError(varUInt64, varInt64);
}

// Expects a Variant with no live string or pointer member: the constructions in place would
// overwrite one without releasing it. Copying an array only adds an owner to its store. A new kind
// that owns something needs its own case here and in moveFrom and destroy.
void Variant::copyFrom(const Variant& other) {
    switch (other.FKind) {
    case VariantKind::String:
        new (&FString) QString(other.FString);
        break;
    case VariantKind::Array:
        new (&FArray) std::shared_ptr<VarArrayData>(other.FArray);
        break;
    case VariantKind::Object:
        new (&FObject) std::shared_ptr<IInterface>(other.FObject);
        break;
    default:
        FBits = other.FBits;
        break;
    }
    FKind = other.FKind;
}

// Has the same precondition as copyFrom. The source keeps its FKind with an emptied member, so
// that member is still to be destroyed; after an array was moved, its FArray is null and must not
// be read as an array.
void Variant::moveFrom(Variant&& other) noexcept {
    switch (other.FKind) {
    case VariantKind::String:
        new (&FString) QString(std::move(other.FString));
        break;
    case VariantKind::Array:
        new (&FArray) std::shared_ptr<VarArrayData>(std::move(other.FArray));
        break;
    case VariantKind::Object:
        new (&FObject) std::shared_ptr<IInterface>(std::move(other.FObject));
        break;
    default:
        FBits = other.FBits;
        break;
    }
    FKind = other.FKind;
}

// The old value is released before the new one is taken, so other must be a different Variant and
// must not live in an element store that only this one owns.
void Variant::assignMoved(Variant&& other) noexcept {
    if (!isTrivial(FKind))
        destroy();
    // Leaves a valid empty Variant between the two steps, with no tag pointing at a destroyed
    // member.
    FKind = VariantKind::Unassigned;
    FBits = 0;
    moveFrom(std::move(other));
}

// Ends the life of the owning member but leaves FKind as it was. The caller must set a new kind or
// be ending the object itself, since a second call would destroy the member twice.
void Variant::destroy() noexcept {
    switch (FKind) {
    case VariantKind::String:
        FString.~QString();
        break;
    case VariantKind::Array:
        FArray.~shared_ptr();
        break;
    case VariantKind::Object:
        FObject.~shared_ptr();
        break;
    default:
        break;
    }
}

// Text reports varUString whichever string type it was converted to, and objects report
// varDispatch even if varUnknown was asked for. An array combines the varArray flag with its
// element type.
TVarType Variant::VarType() const noexcept {
    switch (FKind) {
    case VariantKind::Unassigned:
        return varEmpty;
    case VariantKind::Null:
        return varNull;
    case VariantKind::Boolean:
        return varBoolean;
    case VariantKind::Int32:
        return varInteger;
    case VariantKind::Int64:
        return varInt64;
    case VariantKind::Double:
        return varDouble;
    case VariantKind::Currency:
        return varCurrency;
    case VariantKind::Date:
        return varDate;
    case VariantKind::String:
        return varUString;
    case VariantKind::Array:
        return TVarType(varArray | FArray->ElementType);
    case VariantKind::Object:
        break;
    }
    return varDispatch;
}

bool Variant::asBooleanSlow(const TFormatSettings* settings) const {
    return toBoolean(*this, settingsOr(settings));
}

// The cast cannot lose bits, because toCheckedInteger has already raised for values outside the
// 32-bit range.
qint32 Variant::asInt32Slow(const TFormatSettings* settings) const {
    return qint32(toCheckedInteger(*this, varInteger, settingsOr(settings)));
}

double Variant::asDoubleSlow(const TFormatSettings* settings) const {
    return toDouble(*this, varDouble, settingsOr(settings));
}

// Needs no range check afterwards: a 64-bit result is within its own limits, and doubleToInt64
// refuses larger Doubles.
qint64 Variant::AsInt64() const {
    return toInteger(*this, varInt64, FormatSettings());
}
qint64 Variant::AsInt64(const TFormatSettings& settings) const {
    return toInteger(*this, varInt64, settings);
}
Currency Variant::AsCurrency() const {
    return toCurrency(*this, FormatSettings());
}
Currency Variant::AsCurrency(const TFormatSettings& settings) const {
    return toCurrency(*this, settings);
}
TDateTime Variant::AsDateTime() const {
    return toDateTime(*this, FormatSettings());
}
TDateTime Variant::AsDateTime(const TFormatSettings& settings) const {
    return toDateTime(*this, settings);
}
// Null raises the cast error here, whereas VarToStr turns it into empty text.
QString Variant::AsString() const {
    return toText(*this, FormatSettings());
}
QString Variant::AsString(const TFormatSettings& settings) const {
    return toText(*this, settings);
}

// --- classification ---------------------------------------------------------------------

TVarType VarType(const Variant& value) noexcept {
    return value.VarType();
}

QString VarTypeAsText(TVarType varType) {
    // Indexed by the type number, so the order is fixed and the null entry keeps the later names
    // in their places. Type 15 has no name and is written as "$000F".
    static const char* const names[] = {"Empty",    "Null",     "Smallint", "Integer",  "Single",   "Double",
                                        "Currency", "Date",     "OleStr",   "Dispatch", "Error",    "Boolean",
                                        "Variant",  "Unknown",  "Decimal",  nullptr,    "ShortInt", "Byte",
                                        "Word",     "LongWord", "Int64",    "UInt64"};
    const TVarType base = varType & varTypeMask;
    QString text;
    if (base < std::size(names) && names[base])
        text = QLatin1String(names[base]);
    else if (base == varString)
        text = QStringLiteral("String");
    else if (base == 0x0101)
        text = QStringLiteral("Any");
    else if (base == varUString)
        text = QStringLiteral("UnicodeString");
    else
        text = QLatin1Char('$') + QString::number(base, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    // The flags are put in front of the base name, ByRef last and so outermost: an integer array
    // with both flags reads "ByRef Array Integer".
    if (varType & varArray)
        text.prepend(QLatin1String("Array "));
    if (varType & varByRef)
        text.prepend(QLatin1String("ByRef "));
    return text;
}

bool VarIsNull(const Variant& value) noexcept {
    return value.IsNull();
}
bool VarIsEmpty(const Variant& value) noexcept {
    return value.IsEmpty();
}

// An object Variant with a null pointer counts as clear too. Null does not.
bool VarIsClear(const Variant& value) noexcept {
    return value.IsEmpty() || (value.Kind() == Kind::Object && !value.ObjectValue());
}

bool VarIsArray(const Variant& value) noexcept {
    return value.Kind() == Kind::Array;
}

// Booleans count as ordinal and therefore as numeric in VarIsNumeric. A Date is neither ordinal
// nor float, although it is stored as a day count.
bool VarIsOrdinal(const Variant& value) noexcept {
    const Kind k = value.Kind();
    return k == Kind::Boolean || k == Kind::Int32 || k == Kind::Int64;
}

bool VarIsFloat(const Variant& value) noexcept {
    return value.Kind() == Kind::Double || value.Kind() == Kind::Currency;
}

bool VarIsNumeric(const Variant& value) noexcept {
    return VarIsOrdinal(value) || VarIsFloat(value);
}
bool VarIsStr(const Variant& value) noexcept {
    return value.Kind() == Kind::String;
}

// --- conversions ------------------------------------------------------------------------

QString VarToStr(const Variant& value) {
    return value.IsNull() ? QString() : toText(value, FormatSettings());
}

QString VarToStr(const Variant& value, const TFormatSettings& settings) {
    return value.IsNull() ? QString() : toText(value, settings);
}

// The default replaces Null only. Unassigned is converted as usual and gives empty text.
QString VarToStrDef(const Variant& value, const QString& defaultValue) {
    return value.IsNull() ? defaultValue : toText(value, FormatSettings());
}

QString VarToStrDef(const Variant& value, const QString& defaultValue, const TFormatSettings& settings) {
    return value.IsNull() ? defaultValue : toText(value, settings);
}

Variant VarAsType(const Variant& value, TVarType varType) {
    return VarAsType(value, varType, FormatSettings());
}

// Works in two stages: first the targets that need no conversion, then, once Null has been
// refused, the converting ones. The result has the kind used to store the target, so small integer
// types come back as Int32 and string types as text.
Variant VarAsType(const Variant& value, TVarType varType, const TFormatSettings& settings) {
    switch (varType) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varVariant:
        return value;
    case varDispatch:
    case varUnknown:
        // Nothing is converted to an object, so any other kind raises, Null included.
        if (value.Kind() != Kind::Object)
            castError(value.VarType(), varType);
        return value;
    default:
        break;
    }
    if (value.Kind() == Kind::Null)
        castError(varNull, varType);
    switch (varType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        return Variant(qint32(toCheckedInteger(value, varType, settings)));
    case varLongWord:
    case varInt64:
        return Variant(qint64(toCheckedInteger(value, varType, settings)));
    case varSingle: {
        const double d = toDouble(value, varSingle, settings);
        // Checked before the cast to float, because converting a finite value beyond the float
        // range is undefined. Infinities and NaN go through.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
            overflowError(value.VarType(), varSingle);
        // The way through float drops the extra precision, though the value is stored as a Double:
        // 0.1 becomes about 0.1000000015.
        return Variant(double(float(d)));
    }
    case varDouble:
        return Variant(toDouble(value, varDouble, settings));
    case varCurrency:
        return Variant(toCurrency(value, settings));
    case varDate:
        return Variant::FromDateTime(toDateTime(value, settings));
    case varBoolean:
        return Variant(toBoolean(value, settings));
    case varOleStr:
    case varString:
    case varUString:
        return Variant(toText(value, settings, varType));
    default:
        break;
    }
    // Reached for types without a conversion, such as array types. The value is returned if it
    // already has exactly that type, element type included; otherwise the type is refused.
    if (value.VarType() == varType)
        return value;
    throw EVariantBadVarTypeError(SysConst::SVarBadType.toString());
}

namespace {
// Every kind stated: a format argument needs no settings.
struct ToFormatArgument {
    TVarRec empty() const { return TVarRec(QString()); }
    TVarRec boolean(bool b) const { return TVarRec(b); }
    TVarRec integer(qint64 i, TVarType from) const {
        // Keeps the two integer widths apart, so an Int32 becomes an int argument and an Int64 a
        // long long one.
        return from == varInteger ? TVarRec(int(i)) : TVarRec((long long)i);
    }
    TVarRec floating(double d, TVarType) const { return TVarRec(d); }
    TVarRec date(double d) const { return TVarRec(d); }
    TVarRec currency(Currency c) const { return TVarRec(c); }
    TVarRec text(const QString& t) const { return TVarRec(t); }
    [[noreturn]] void fail(TVarType from) const { castError(from, varUString); }
};
} // namespace

TVarRec ToVarRec(const Variant& value) {
    // Null is handled here because convertScalar would send it to fail; as an argument it reads
    // like Unassigned, as empty text.
    if (value.IsNull())
        return TVarRec(QString());
    return convertScalar(value, ToFormatArgument());
}

// --- operators --------------------------------------------------------------------------

namespace detail {

Variant addSlow(const Variant& a, const Variant& b, const TFormatSettings* settings) {
    return arithmetic(Arithmetic::Add, a, b, settings);
}

Variant subtractSlow(const Variant& a, const Variant& b, const TFormatSettings* settings) {
    return arithmetic(Arithmetic::Subtract, a, b, settings);
}

Variant multiplySlow(const Variant& a, const Variant& b, const TFormatSettings* settings) {
    return arithmetic(Arithmetic::Multiply, a, b, settings);
}

// Division converts both sides straight to Double, so integers and Currency give a Double as well:
// 7 / 2 is 3.5. Text operands are read as numbers, and text that is no number raises the cast
// error.
Variant divideSlow(const Variant& a, const Variant& b, const TFormatSettings* settings) {
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    if (isInvalidOperand(a) || isInvalidOperand(b))
        invalidOp();
    const TFormatSettings& s = settingsOr(settings);
    return floatDivide(toDouble(a, varDouble, s), toDouble(b, varDouble, s));
}

} // namespace detail

Variant VarAdd(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return arithmetic(Arithmetic::Add, a, b, &settings);
}

Variant VarSubtract(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return arithmetic(Arithmetic::Subtract, a, b, &settings);
}

Variant VarMultiply(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return arithmetic(Arithmetic::Multiply, a, b, &settings);
}

Variant VarDivide(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return detail::divideSlow(a, b, &settings);
}

Variant VarIntDivide(const Variant& a, const Variant& b) {
    return integerOperation(IntegerOp::Div, a, b, nullptr);
}
Variant VarIntDivide(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return integerOperation(IntegerOp::Div, a, b, &settings);
}
Variant VarModulus(const Variant& a, const Variant& b) {
    return integerOperation(IntegerOp::Mod, a, b, nullptr);
}
Variant VarModulus(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return integerOperation(IntegerOp::Mod, a, b, &settings);
}
Variant VarShl(const Variant& a, const Variant& b) {
    return integerOperation(IntegerOp::Shl, a, b, nullptr);
}
Variant VarShl(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return integerOperation(IntegerOp::Shl, a, b, &settings);
}
Variant VarShr(const Variant& a, const Variant& b) {
    return integerOperation(IntegerOp::Shr, a, b, nullptr);
}
Variant VarShr(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return integerOperation(IntegerOp::Shr, a, b, &settings);
}

Variant VarNegate(const Variant& a) {
    return VarNegate(a, FormatSettings());
}

// Arrays and objects are turned away inside numberOf. Unassigned gives 0, text gives a Double, and
// True, being -1, gives 1.
Variant VarNegate(const Variant& a, const TFormatSettings& settings) {
    if (a.IsNull())
        return a;
    const Number x = numberOf(a, settings);
    switch (x.cls) {
    case Number::Integer:
        // Subtracting from 0 with the overflow check makes the lowest 64-bit value raise
        // EIntOverflow, as its positive counterpart does not fit.
        return Variant::FromInteger(integerArithmetic(Arithmetic::Subtract, 0, x.i));
    case Number::Double:
        return -x.d;
    case Number::Currency:
        return -x.c;
    case Number::Date:
        break;
    }
    // A negated date stays a Date.
    return Variant::FromDateTime(-x.d);
}

Variant VarAnd(const Variant& a, const Variant& b) {
    return logicOperation(LogicOp::And, a, b, nullptr);
}
Variant VarAnd(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return logicOperation(LogicOp::And, a, b, &settings);
}
Variant VarOr(const Variant& a, const Variant& b) {
    return logicOperation(LogicOp::Or, a, b, nullptr);
}
Variant VarOr(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return logicOperation(LogicOp::Or, a, b, &settings);
}
Variant VarXor(const Variant& a, const Variant& b) {
    return logicOperation(LogicOp::Xor, a, b, nullptr);
}
Variant VarXor(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return logicOperation(LogicOp::Xor, a, b, &settings);
}

Variant VarNot(const Variant& a) {
    // A Boolean needs no settings, so the shortcut leaves FormatSettings() alone.
    if (a.Kind() == Kind::Boolean)
        return !a.BooleanValue();
    return VarNot(a, FormatSettings());
}

Variant VarNot(const Variant& a, const TFormatSettings& settings) {
    if (a.IsNull())
        return a;
    if (isInvalidOperand(a))
        invalidOp();
    const Logical x = logicalOf(a, settings);
    if (x.isBoolean)
        return !x.b;
    // Flips all 64 bits: not 5 gives -6, and not Unassigned gives -1.
    return Variant::FromInteger(~x.i);
}

// --- comparison -------------------------------------------------------------------------

namespace detail {
TVariantRelationship compareSlow(const Variant& a, const Variant& b, const TFormatSettings* settings) {
    return compare(a, b, settings);
}
} // namespace detail

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b, const TFormatSettings& settings) {
    return compare(a, b, &settings);
}

// Stricter than the comparison it ends in: Unassigned matches only Unassigned and Null only Null,
// while compare would call Unassigned equal to 0, False or empty text.
bool VarSameValue(const Variant& a, const Variant& b) {
    if (a.IsEmpty())
        return b.IsEmpty();
    if (a.IsNull())
        return b.IsNull();
    if (b.IsEmpty() || b.IsNull())
        return false;
    return VarCompareValue(a, b) == vrEqual;
}

// --- arrays -----------------------------------------------------------------------------

Variant VarArrayCreate(std::span<const VarArrayBound> bounds, TVarType elementType) {
    if (bounds.empty() || bounds.size() > 64)
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate.toString());
    if (!isValidElementType(elementType))
        throw EVariantBadVarTypeError(SysConst::SVarBadType.toString());
    qint64 count = 1;
    for (const VarArrayBound& bound : bounds) {
        const qint64 length = qint64(bound.HighBound) - bound.LowBound + 1;
        // A length of 0, with the high bound one below the low bound, is allowed and makes an
        // empty array. The division tests the product before it is formed and keeps the total
        // within 2147483647: for 65536 by 65536, 2147483647 / 65536 is 32767, so it raises.
        if (length < 0 || (length > 0 && count > std::numeric_limits<qint32>::max() / length))
            throw EVariantArrayCreateError(SysConst::SVarArrayCreate.toString());
        count *= length;
    }
    auto data = std::make_shared<VarArrayData>();
    data->ElementType = elementType;
    data->Bounds.assign(bounds.begin(), bounds.end());
    data->Items.assign(std::size_t(count), zeroOf(elementType));
    return VariantAccess::fromArray(std::move(data));
}

// Makes one dimension counted from 0 with the default element type varVariant, so the values are
// kept as they are. An empty span gives the bounds 0 to -1, an array of length 0.
Variant VarArrayOf(std::span<const Variant> values) {
    auto data = std::make_shared<VarArrayData>();
    data->Bounds.push_back({0, int(values.size()) - 1});
    data->Items.assign(values.begin(), values.end());
    return VariantAccess::fromArray(std::move(data));
}

// Returns 0 for a Variant that is no array, where the bound functions raise.
int VarArrayDimCount(const Variant& array) {
    return array.Kind() == Kind::Array ? int(VariantAccess::array(array).Bounds.size()) : 0;
}

int VarArrayLowBound(const Variant& array, int dimension) {
    return boundOf(array, dimension).LowBound;
}
int VarArrayHighBound(const Variant& array, int dimension) {
    return boundOf(array, dimension).HighBound;
}
TVarType VarArrayElementType(const Variant& array) {
    return arrayOf(array).ElementType;
}

// Returns the element by value, so changing the result does not touch the array.
Variant VarArrayGet(const Variant& array, std::span<const int> indices) {
    const VarArrayData& data = arrayOf(array);
    return data.Items[elementOffset(data, indices)];
}

// Index check and conversion both come before the detach. If either raises, the array keeps its
// contents and goes on sharing its store.
void VarArrayPut(Variant& array, const Variant& value, std::span<const int> indices) {
    const VarArrayData& shared = arrayOf(array);
    const std::size_t offset = elementOffset(shared, indices);
    Variant stored = elementValue(value, shared.ElementType); // value may be an element of array
    VariantAccess::mutableArray(array).Items[offset] = std::move(stored);
}

// A view into the store with the first dimension varying fastest. It is good only while that store
// lives and is not resized.
std::span<const Variant> VarArrayElements(const Variant& array) {
    return arrayOf(array).Items;
}

Variant& VarArrayElement(Variant& array, std::span<const int> indices) {
    const VarArrayData& shared = arrayOf(array);
    // Writing through the reference skips the conversion to the element type, so typed arrays are
    // refused; their elements are set with VarArrayPut.
    if (shared.ElementType != varVariant)
        throw EVariantInvalidArgError(SysConst::SVarInvalid.toString());
    const std::size_t offset = elementOffset(shared, indices);
    // Detaches even if the caller only reads, since the reference allows writing. Use it before
    // the array is copied or resized: a copy made meanwhile shares the store, and a resize may
    // move the elements.
    return VariantAccess::mutableArray(array).Items[offset];
}

// Changes the high bound of the last dimension only, so existing elements keep their offsets. With
// bounds 0..2 and 0..1, a new high bound of 3 grows 6 elements to 12 and leaves the first 6 in
// place.
void VarArrayRedim(Variant& array, int highBound) {
    const VarArrayData& shared = arrayOf(array);
    const VarArrayBound& last = shared.Bounds.back();
    const qint64 length = qint64(highBound) - last.LowBound + 1;
    // A length of 0 is accepted and empties the array; only a high bound more than one below the
    // low bound raises.
    if (length < 0)
        throw EVariantInvalidArgError(SysConst::SVarInvalid.toString());
    qint64 others = 1;
    for (std::size_t d = 0; d + 1 < shared.Bounds.size(); ++d)
        others *= qint64(shared.Bounds[d].HighBound) - shared.Bounds[d].LowBound + 1;
    // The same limit on the total as in VarArrayCreate. The test for a positive length also keeps
    // the division from dividing by zero.
    if (length > 0 && others > std::numeric_limits<qint32>::max() / length)
        throw EVariantArrayCreateError(SysConst::SVarArrayCreate.toString());
    // Detached only after all the checks, so a refused size leaves the array as it was and other
    // owners keep the old length.
    VarArrayData& data = VariantAccess::mutableArray(array);
    data.Bounds.back().HighBound = highBound;
    // Added elements start with the zero of the element type; a shorter length drops the elements
    // at the end.
    data.Items.resize(std::size_t(others * length), zeroOf(data.ElementType));
}

} // namespace plat
