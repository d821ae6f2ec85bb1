/*
 * Pins the rules of Variant: conversions, kinds and type codes, operators, comparison and arrays.
 * Larger areas are tables of cases whose expected result is an Outcome or a relation; a test walks
 * the table, computes the result through several entry points and lets produces or relates turn a
 * mismatch or an exception into a readable failure. Conversion, operator and comparison tables run
 * once per decimal separator, with localized filling the separator into the texts and
 * TScopedFormatSettings making it the process setting. Results are compared by identical, which
 * looks at the kind as well as the value, because Variant's own equality crosses kinds.
 */
#include "platform/Variant.h"

#include "platform/FormatSettings.h"
#include "platform/TextCompare.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace plat;

namespace {

// Has no content of its own: the tests tell objects apart by identity, so two instances are enough
// to check equal and unequal.
struct TestObject : IInterface {};

const std::shared_ptr<IInterface> firstObject = std::make_shared<TestObject>();
const std::shared_ptr<IInterface> secondObject = std::make_shared<TestObject>();

constexpr qint64 maxInt64 = std::numeric_limits<qint64>::max();
constexpr qint64 minInt64 = std::numeric_limits<qint64>::min();
constexpr qint32 maxInt32 = std::numeric_limits<qint32>::max();
constexpr qint32 minInt32 = std::numeric_limits<qint32>::min();

// The argument type fixes the kind: int64(5) is an Int64 Variant while a bare 5 in a table is an
// Int32. The tables need both, since identical treats them as different.
Variant int64(qint64 value) {
    return Variant(value);
}
// Amounts are given as the raw count of ten-thousandths, which avoids rounding in the expected
// values: currency(25000) is 2.5 and currency(1) is 0.0001.
Variant currency(qint64 tenThousandths) {
    return Variant(Currency::FromRaw(tenThousandths));
}
// A bare double would make a Variant of kind Double, so dates need this factory. The whole part
// counts days and the fraction is the time: 45000.5 is 15.03.2023 12:00:00.
Variant date(double value) {
    return Variant::FromDateTime(value);
}
Variant text(const char* utf8) {
    return Variant(utf8);
}
// Null and Unassigned are separate kinds with separate rules: in the tables Null spreads through
// operators and refuses conversion to a number, while Unassigned acts as a zero or empty text.
const Variant null = Variant::Null();
const Variant empty;
// NaN does not equal itself, so this value needs the extra test in identical and yields vrNotEqual
// even against itself.
const Variant nan = std::numeric_limits<double>::quiet_NaN();

TFormatSettings withDecimalSeparator(QChar decimal) {
    TFormatSettings settings = TFormatSettings::Russian();
    settings.DecimalSeparator = decimal;
    // The two separators must differ, or a text such as "2,5" could be read in two ways. With a
    // decimal comma the thousands are parted by a no-break space, with a decimal point by a comma.
    settings.ThousandSeparator = decimal == QLatin1Char(',') ? QChar(0x00A0) : QLatin1Char(',');
    return settings;
}

const QChar separators[] = {QLatin1Char(','), QLatin1Char('.')};

// In the tables, '#' in a text stands for the decimal separator in force and '~' for the other.
Variant localized(const Variant& value, QChar decimal) {
    // Only texts carry the placeholders; a value of another kind goes through unchanged, including
    // an array, whose inner texts are not touched.
    if (value.Kind() != VariantKind::String)
        return value;
    const QChar other = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    QString s = value.StringValue();
    // With a comma in force "2#5" becomes "2,5" and "2~5" becomes "2.5"; with a point it is the
    // reverse. The first replacement puts in no '~', so the second cannot disturb it. A '~' row
    // thus tests the separator that is not in force.
    s.replace(QLatin1Char('#'), decimal).replace(QLatin1Char('~'), other);
    return s;
}

// The same kind and exactly the same value (arrays element by element).
bool identical(const Variant& a, const Variant& b) {
    // Checked before the value, so Int32 5 and Int64 5 are not identical although the == operator
    // calls them equal. This is what lets the tables state the exact result kind. It also means
    // that the accessors below are called on two values of the same kind.
    if (a.Kind() != b.Kind())
        return false;
    switch (a.Kind()) {
    case VariantKind::Unassigned:
    case VariantKind::Null:
        return true;
    case VariantKind::Boolean:
        return a.BooleanValue() == b.BooleanValue();
    case VariantKind::Int32:
    case VariantKind::Int64:
        return a.Int64Value() == b.Int64Value();
    case VariantKind::Double:
    case VariantKind::Date:
        // Two NaN values count as the same here, which plain == denies. Since == also ignores the
        // sign of zero, -0.0 and 0.0 pass as identical, and a row cannot tell them apart.
        return a.DoubleValue() == b.DoubleValue() ||
               (std::isnan(a.DoubleValue()) && std::isnan(b.DoubleValue()));
    case VariantKind::Currency:
        return a.CurrencyValue() == b.CurrencyValue();
    case VariantKind::String:
        return a.StringValue() == b.StringValue();
    case VariantKind::Object:
        return a.ObjectValue() == b.ObjectValue();
    case VariantKind::Array:
        break;
    }
    // Arrays must agree in element type and number of dimensions before their bounds are compared;
    // equal contents in an integer array and a variant array are not identical. The dimension
    // check also keeps the loop below from asking b for a dimension it lacks.
    if (a.VarType() != b.VarType() || VarArrayDimCount(a) != VarArrayDimCount(b))
        return false;
    for (int d = 1; d <= VarArrayDimCount(a); ++d)
        if (VarArrayLowBound(a, d) != VarArrayLowBound(b, d) ||
            VarArrayHighBound(a, d) != VarArrayHighBound(b, d))
            return false;
    const auto x = VarArrayElements(a);
    const auto y = VarArrayElements(b);
    // Passing both ends makes std::equal compare the lengths too, and passing identical itself
    // makes it recurse into nested arrays. Elements are compared in storage order, which is
    // meaningful because the bounds already match.
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), identical);
}

// A value of an exact kind, or the class name of the exception expected.
struct Outcome {
    Variant value;
    // Null means that value is the expected result. When it is set, value is left Unassigned and
    // takes no part in the check.
    const char* error = nullptr;
};
Outcome gives(Variant value) {
    return {std::move(value), nullptr};
}
Outcome raises(const char* exceptionClass) {
    return {Variant(), exceptionClass};
}

// The computation comes in as a function so that it runs inside the try block, where an exception
// becomes part of the result instead of ending the test. The decimal separator is needed because
// an expected text may hold placeholders: converting 2.5 to text expects "2#5", which is "2,5" or
// "2.5" depending on the round.
testing::AssertionResult produces(const Outcome& expected, const std::function<Variant()>& compute,
                                  QChar decimal) {
    try {
        const Variant actual = compute();
        const Variant wanted = localized(expected.value, decimal);
        // An expected exception is checked first: reaching this line means that the computation
        // returned, so such a row has failed whatever value came back.
        if (expected.error)
            return testing::AssertionFailure()
                   << "gave " << testing::PrintToString(actual) << " instead of raising " << expected.error;
        if (!identical(wanted, actual))
            return testing::AssertionFailure() << "gave " << testing::PrintToString(actual) << " instead of "
                                               << testing::PrintToString(wanted);
        return testing::AssertionSuccess();
    } catch (const Exception& e) {
        // The class name must match exactly, so a base or derived class of the expected exception
        // is reported as a failure. An exception that is not an Exception passes through to the
        // test framework.
        if (expected.error && e.ClassName() == QLatin1String(expected.error))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "raised " << e.ClassName().toStdString() << " \"" << e.Message().toStdString() << "\"";
    }
}

std::string describe(const Variant& value) {
    return testing::PrintToString(value);
}

// --- conversions ----------------------------------------------------------------------------

struct ConversionCase {
    // Written with the separator placeholders; the test localizes it before use.
    Variant value;
    TVarType target;
    Outcome expected;
};

// The table is built on the first call and shared after that, so its rows must stay free of a
// particular separator. The rows also separate two failures: text that is no number raises
// EVariantTypeCastError, while a number outside the target's range raises EVariantOverflowError.
// So "abc" to varInteger is a cast error and "99999999999" an overflow, and the latter converts
// well to varInt64.
const std::vector<ConversionCase>& conversionCases() {
    // Several rows sit right at a limit. 2147483647.4 rounds down to the largest Int32, while
    // 2147483647.5 is a tie that goes to the even 2147483648 and overflows. 922337203685477 as
    // Currency needs the raw value 9223372036854770000, which still fits in 64 bits, whereas the
    // largest Int64 times 10000 does not. Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4, and currency(25000) and currency(35000) follow the same rule.
    static const std::vector<ConversionCase> cases = {
        // Unassigned is the zero of every kind; Null converts to nothing but Null and Unassigned.
        {empty, varInteger, gives(0)},
        {empty, varInt64, gives(int64(0))},
        {empty, varDouble, gives(0.0)},
        {empty, varCurrency, gives(currency(0))},
        {empty, varDate, gives(date(0))},
        {empty, varBoolean, gives(false)},
        {empty, varUString, gives(QString())},
        {empty, varNull, gives(null)},
        {null, varInteger, raises("EVariantTypeCastError")},
        {null, varInt64, raises("EVariantTypeCastError")},
        {null, varDouble, raises("EVariantTypeCastError")},
        {null, varCurrency, raises("EVariantTypeCastError")},
        {null, varDate, raises("EVariantTypeCastError")},
        {null, varBoolean, raises("EVariantTypeCastError")},
        {null, varUString, raises("EVariantTypeCastError")},
        {null, varNull, gives(null)},
        {null, varEmpty, gives(empty)},
        {null, varVariant, gives(null)},
        // Booleans are -1/0 as numbers and "True"/"False" as text.
        {true, varInteger, gives(-1)},
        {false, varInteger, gives(0)},
        {true, varDouble, gives(-1.0)},
        {true, varCurrency, gives(currency(-10000))},
        {true, varUString, gives("True")},
        {false, varUString, gives("False")},
        // Integers: range-checked into the narrower types.
        {5, varUString, gives("5")},
        {5, varDouble, gives(5.0)},
        {5, varBoolean, gives(true)},
        {0, varBoolean, gives(false)},
        {5, varCurrency, gives(currency(50000))},
        {5, varDate, gives(date(5))},
        {5, varInt64, gives(int64(5))},
        {255, varByte, gives(255)},
        {256, varByte, raises("EVariantOverflowError")},
        {-1, varByte, raises("EVariantOverflowError")},
        {-32769, varSmallint, raises("EVariantOverflowError")},
        {-1, varLongWord, raises("EVariantOverflowError")},
        {int64(4294967295LL), varLongWord, gives(int64(4294967295LL))},
        {int64(2147483648LL), varInteger, raises("EVariantOverflowError")},
        {int64(-2147483648LL), varInteger, gives(minInt32)},
        {int64(maxInt64), varUString, gives("9223372036854775807")},
        {int64(maxInt64), varCurrency, raises("EVariantOverflowError")},
        {int64(922337203685477LL), varCurrency, gives(currency(9223372036854770000LL))},
        // Doubles round half to even into integers.
        {2.5, varInteger, gives(2)},
        {3.5, varInteger, gives(4)},
        {-2.5, varInteger, gives(-2)},
        {2.4999, varInteger, gives(2)},
        {-0.5, varInt64, gives(int64(0))},
        {2147483647.4, varInteger, gives(maxInt32)},
        {2147483647.5, varInteger, raises("EVariantOverflowError")},
        {1e10, varInt64, gives(int64(10000000000LL))},
        {9223372036854775808.0, varInt64, raises("EVariantOverflowError")},
        {nan, varInteger, raises("EVariantOverflowError")},
        {2.5, varUString, gives("2#5")},
        {0.0, varBoolean, gives(false)},
        {0.1, varBoolean, gives(true)},
        {2.5, varCurrency, gives(currency(25000))},
        {1e300, varCurrency, raises("EVariantOverflowError")},
        {2.5, varDate, gives(date(2.5))},
        {0.1, varSingle, gives(double(0.1f))},
        {1e300, varSingle, raises("EVariantOverflowError")},
        // Currency.
        {currency(25000), varInteger, gives(2)},
        {currency(35000), varInteger, gives(4)},
        {currency(25000), varDouble, gives(2.5)},
        {currency(25000), varUString, gives("2#5")},
        {currency(1), varBoolean, gives(true)},
        {currency(0), varBoolean, gives(false)},
        // Dates are their day count.
        {date(45000.5), varDouble, gives(45000.5)},
        {date(45000.5), varInteger, gives(45000)},
        {date(45000.5), varUString, gives("15.03.2023 12:00:00")},
        {date(45000), varUString, gives("15.03.2023")},
        {date(45000.5), varBoolean, gives(true)},
        // Text to integers: StrToInt64, then a number rounded half to even, then "True"/"False".
        {"123", varInteger, gives(123)},
        {"  -123", varInteger, gives(-123)},
        {"$FF", varInteger, gives(255)},
        {"0x10", varInt64, gives(int64(16))},
        {"2#5", varInteger, gives(2)},
        {"3#5", varInteger, gives(4)},
        {" 7 ", varInteger, gives(7)},
        {"1E3", varInteger, gives(1000)},
        {"2~5", varInteger, raises("EVariantTypeCastError")},
        {"true", varInteger, gives(-1)},
        {"FALSE", varInteger, gives(0)},
        {"abc", varInteger, raises("EVariantTypeCastError")},
        {"", varInteger, raises("EVariantTypeCastError")},
        {"99999999999", varInteger, raises("EVariantOverflowError")},
        {"99999999999", varInt64, gives(int64(99999999999LL))},
        {"9223372036854775807", varInt64, gives(int64(maxInt64))},
        {"9223372036854775808", varInt64, raises("EVariantOverflowError")},
        {"300", varByte, raises("EVariantOverflowError")},
        // Text to floating point and currency with the settings' separator.
        {"2#5", varDouble, gives(2.5)},
        {"-1#5E2", varDouble, gives(-150.0)},
        {"2~5", varDouble, raises("EVariantTypeCastError")},
        {"$10", varDouble, gives(16.0)},
        {"True", varDouble, gives(-1.0)},
        {"abc", varDouble, raises("EVariantTypeCastError")},
        {"", varDouble, raises("EVariantTypeCastError")},
        {"12#3456", varCurrency, gives(currency(123456))},
        {"-0#0001", varCurrency, gives(currency(-1))},
        {"2~5", varCurrency, raises("EVariantTypeCastError")},
        {"1E20", varCurrency, raises("EVariantOverflowError")},
        {"abc", varCurrency, raises("EVariantTypeCastError")},
        // Text to Boolean: "True"/"False" in any case, or a number.
        {"True", varBoolean, gives(true)},
        {"false", varBoolean, gives(false)},
        {"0", varBoolean, gives(false)},
        {"2#5", varBoolean, gives(true)},
        {"yes", varBoolean, raises("EVariantTypeCastError")},
        // Text to dates by StrToDateTime.
        {"15.03.2023", varDate, gives(date(45000))},
        {"15.03.2023 12:00:00", varDate, gives(date(45000.5))},
        {"15/03/2023", varDate, raises("EVariantTypeCastError")},
        {"45000", varDate, raises("EVariantTypeCastError")},
        {"abc", varUString, gives("abc")},
        {"abc", varOleStr, gives("abc")},
        // Arrays and objects convert to nothing.
        {VarArrayOf({1}), varInteger, raises("EVariantTypeCastError")},
        {VarArrayOf({1}), varUString, raises("EVariantTypeCastError")},
        {VarArrayOf({1}), varBoolean, raises("EVariantTypeCastError")},
        {firstObject, varInteger, raises("EVariantTypeCastError")},
        {firstObject, varUString, raises("EVariantTypeCastError")},
        {firstObject, varDispatch, gives(firstObject)},
        {5, varDispatch, raises("EVariantTypeCastError")},
        // Codes no kind stands for.
        {5, varError, raises("EVariantBadVarTypeError")},
        {5, varUInt64, raises("EVariantBadVarTypeError")},
        {5, TVarType(varArray | varVariant), raises("EVariantBadVarTypeError")},
    };
    return cases;
}

// The member casts for the targets that have one.
using Cast = std::function<Variant(const Variant&, const TFormatSettings*)>;

// Returns a function that takes the settings by pointer: null selects the overload without
// settings, which reads the process settings. One function can so stand for both forms. Targets
// without a member cast, such as varByte, yield an empty function that the caller has to test
// before calling.
Cast memberCast(TVarType target) {
    switch (target) {
    case varInteger:
        return [](const Variant& v, const TFormatSettings* s) {
            return Variant(s ? v.AsInt32(*s) : v.AsInt32());
        };
    case varInt64:
        return [](const Variant& v, const TFormatSettings* s) {
            return Variant(s ? v.AsInt64(*s) : v.AsInt64());
        };
    case varDouble:
        return [](const Variant& v, const TFormatSettings* s) {
            return Variant(s ? v.AsDouble(*s) : v.AsDouble());
        };
    case varCurrency:
        return [](const Variant& v, const TFormatSettings* s) {
            return Variant(s ? v.AsCurrency(*s) : v.AsCurrency());
        };
    case varDate:
        return [](const Variant& v, const TFormatSettings* s) {
            // FromDateTime gives the result the Date kind that the table expects; identical would
            // reject the same number as a Double.
            return Variant::FromDateTime(s ? v.AsDateTime(*s) : v.AsDateTime());
        };
    case varBoolean:
        return [](const Variant& v, const TFormatSettings* s) {
            return Variant(s ? v.AsBoolean(*s) : v.AsBoolean());
        };
    case varUString:
        return [](const Variant& v, const TFormatSettings* s) {
            return Variant(s ? v.AsString(*s) : v.AsString());
        };
    default:
        // A null result converts to an empty std::function, which is false in a condition.
        return nullptr;
    }
}

TEST(VariantConversion, FollowsThePlatformRulesUnderBothSeparators) {
    for (QChar decimal : separators) {
        const TFormatSettings settings = withDecimalSeparator(decimal);
        // Makes the round's separator the process setting until the end of the loop body, so that
        // the calls without settings must give the same results as those that receive them.
        const TScopedFormatSettings scoped(settings);
        for (const ConversionCase& c : conversionCases()) {
            const Variant value = localized(c.value, decimal);
            SCOPED_TRACE(describe(value) + " to " + VarTypeAsText(c.target).toStdString() + " with '" +
                         QString(decimal).toStdString() + "'");
            // Each row is run through VarAsType with and without settings and, where a member cast
            // exists, through both of its forms as well. The expected outcome is the same for
            // them, so the entry points cannot drift apart.
            EXPECT_TRUE(produces(
                c.expected, [&] { return VarAsType(value, c.target, settings); }, decimal));
            EXPECT_TRUE(produces(
                c.expected, [&] { return VarAsType(value, c.target); }, decimal));
            // Targets such as varByte, varNull or varOleStr have no member cast and stop after the
            // two VarAsType checks.
            if (const Cast cast = memberCast(c.target)) {
                EXPECT_TRUE(produces(
                    c.expected, [&] { return cast(value, &settings); }, decimal));
                EXPECT_TRUE(produces(
                    c.expected, [&] { return cast(value, nullptr); }, decimal));
            }
        }
    }
}

TEST(VariantConversion, ExplicitSettingsWinOverTheProcessSettings) {
    // The process settings and the explicit ones disagree on purpose. If the explicit settings
    // were ignored, "2.5" would raise as it does in the last check, and 2.5 would come out as
    // "2,5".
    const TScopedFormatSettings scoped(withDecimalSeparator(QLatin1Char(',')));
    const TFormatSettings dot = withDecimalSeparator(QLatin1Char('.'));
    EXPECT_EQ(Variant("2.5").AsDouble(dot), 2.5);
    EXPECT_EQ(VarToStr(2.5, dot), "2.5");
    EXPECT_EQ(VarToStr(2.5), "2,5");
    EXPECT_THROW(Variant("2.5").AsDouble(), EVariantTypeCastError);
}

TEST(VariantConversion, ErrorsNameBothTypes) {
    // Returns the message so that it can be compared as a whole. A call that raises nothing yields
    // "no exception", which appears in the failure output next to the expected message.
    auto messageOf = [](const std::function<void()>& f) -> QString {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    EXPECT_EQ(messageOf([] { (void)null.AsInt32(); }),
              "Could not convert variant of type (Null) into type (Integer)");
    EXPECT_EQ(messageOf([] { (void)Variant("abc").AsDouble(); }),
              "Could not convert variant of type (UnicodeString) into type (Double)");
    EXPECT_EQ(messageOf([] { (void)Variant(1e10).AsInt32(); }),
              "Overflow while converting variant of type (Double) into type (Integer)");
    // The names in the messages come from type codes rather than kinds, so an array is reported
    // with its element type, as Array Variant.
    EXPECT_EQ(messageOf([] { (void)VarToStr(VarArrayOf({1})); }),
              "Could not convert variant of type (Array Variant) into type (UnicodeString)");
    EXPECT_EQ(messageOf([] { (void)Variant(firstObject).AsBoolean(); }),
              "Could not convert variant of type (Dispatch) into type (Boolean)");
}

TEST(VariantConversion, VarToStrGivesEmptyTextForNullAndUnassigned) {
    EXPECT_EQ(VarToStr(null), "");
    EXPECT_EQ(VarToStr(empty), "");
    // The default stands in for Null alone. Unassigned still gives empty text, so the two results
    // here differ although plain VarToStr treats both the same.
    EXPECT_EQ(VarToStrDef(null, QStringLiteral("-")), "-");
    EXPECT_EQ(VarToStrDef(empty, QStringLiteral("-")), "");
    EXPECT_EQ(VarToStrDef(7, QStringLiteral("-")), "7");
    EXPECT_EQ(VarToStr(true), "True");
    // The raw value -15000 is -1.5, and since no settings are passed the comma comes from the
    // process settings.
    EXPECT_EQ(VarToStr(currency(-15000)), "-1,5");
    EXPECT_THROW(VarToStr(firstObject), EVariantTypeCastError);
    // VarToStr turns Null into empty text, but the member cast keeps the strict conversion rule
    // and raises. Code that may meet Null has to choose between them.
    EXPECT_THROW(null.AsString(), EVariantTypeCastError);
}

TEST(VariantConversion, ToVarRecFeedsFormat) {
    struct Case {
        Variant value;
        TVarRec::Kind kind;
    };
    // The argument kinds are coarser than the Variant kinds: a Date travels as Extended, like a
    // Double, and Null travels as a String. An Int64 keeps its own kind, so large values do not go
    // through a floating-point number.
    const Case cases[] = {
        {7, TVarRec::Kind::Integer},
        {int64(maxInt64), TVarRec::Kind::Int64},
        {2.5, TVarRec::Kind::Extended},
        {date(45000.5), TVarRec::Kind::Extended},
        {currency(25000), TVarRec::Kind::Currency},
        {"abc", TVarRec::Kind::String},
        {true, TVarRec::Kind::Boolean},
        {null, TVarRec::Kind::String},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(ToVarRec(c.value).kind(), c.kind);
    }
    EXPECT_EQ(ToVarRec(int64(maxInt64)).integer(), maxInt64);
    EXPECT_EQ(ToVarRec(date(45000.5)).extended(), 45000.5);
    EXPECT_EQ(ToVarRec(currency(25000)).currency(), Currency::FromRaw(25000));
    EXPECT_EQ(ToVarRec("abc").string(), "abc");
    // True becomes 1 here, although converting the same Variant to an integer gives -1. The two
    // rules must not be merged.
    EXPECT_EQ(ToVarRec(true).integer(), 1);
    // Arrays and objects have no form as a format argument, so they raise rather than producing a
    // placeholder.
    EXPECT_THROW(ToVarRec(VarArrayOf({1})), EVariantTypeCastError);
    EXPECT_THROW(ToVarRec(firstObject), EVariantTypeCastError);
}

// --- kinds and type codes ---------------------------------------------------------------------

TEST(VariantKinds, ConstructorsPickTheKind) {
    // Checked by the compiler: a new member or a wider one that changes the size of Variant stops
    // the build here.
    static_assert(sizeof(Variant) == 32);
    // In C++ a pointer converts implicitly to bool, so without a guard in the constructors a stray
    // pointer would quietly become True. The same care applies to char, which would otherwise pass
    // as a small integer. A shared pointer to a class derived from IInterface must still be
    // accepted.
    static_assert(!std::is_constructible_v<Variant, int*>, "a pointer must not become a Boolean");
    static_assert(!std::is_constructible_v<Variant, const IInterface*>);
    static_assert(!std::is_constructible_v<Variant, char>, "a char must not become a number");
    static_assert(std::is_constructible_v<Variant, std::shared_ptr<TestObject>>);

    EXPECT_EQ(Variant().Kind(), VariantKind::Unassigned);
    EXPECT_EQ(Variant::Null().Kind(), VariantKind::Null);
    EXPECT_EQ(Variant(true).Kind(), VariantKind::Boolean);
    EXPECT_EQ(Variant(5).Kind(), VariantKind::Int32);
    EXPECT_EQ(Variant(short(5)).Kind(), VariantKind::Int32);
    // The C++ type decides, not the value: an unsigned int can reach 4294967295, beyond Int32, so
    // even 5u becomes an Int64. A short fits and becomes an Int32.
    EXPECT_EQ(Variant(5u).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(qint64(5)).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(qsizetype(5)).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(2.5f).Kind(), VariantKind::Double);
    EXPECT_EQ(Variant(Currency::FromRaw(1)).Kind(), VariantKind::Currency);
    EXPECT_EQ(Variant::FromDateTime(1.0).Kind(), VariantKind::Date);
    EXPECT_EQ(Variant("abc").Kind(), VariantKind::String);
    EXPECT_EQ(Variant(u"abc").StringValue(), "abc");
    // These four bytes must be read as UTF-8 and give two letters; taking them one by one would
    // give four characters.
    EXPECT_EQ(Variant("\xd0\xb4\xd0\xb0").StringValue(), QStringLiteral(u"да"));
    EXPECT_EQ(Variant(QChar(u'ж')).StringValue(), QStringLiteral(u"ж"));
    EXPECT_EQ(Variant(std::make_shared<TestObject>()).Kind(), VariantKind::Object);
    // Unlike the constructors, FromInteger chooses by value: 2147483647 still fits in an Int32,
    // and one more makes it an Int64.
    EXPECT_EQ(Variant::FromInteger(maxInt32).Kind(), VariantKind::Int32);
    EXPECT_EQ(Variant::FromInteger(qint64(maxInt32) + 1).Kind(), VariantKind::Int64);
    EXPECT_EQ(Variant(std::size_t(maxInt64)).Int64Value(), maxInt64);
    // One above the largest Int64 has no signed 64-bit form, so the constructor raises instead of
    // wrapping to a negative number.
    EXPECT_THROW(Variant(std::size_t(maxInt64) + 1), EVariantOverflowError);
}

TEST(VariantKinds, TypeCodesAndNames) {
    struct Case {
        Variant value;
        TVarType varType;
        const char* name;
    };
    // An array's code is the array flag combined with its element type, and its name puts Array
    // before the element's name. The rows therefore cover three element types as well as the
    // single values. Note that an Int32 Variant reports varInteger and a text reports varUString.
    const Case cases[] = {
        {empty, varEmpty, "Empty"},
        {null, varNull, "Null"},
        {true, varBoolean, "Boolean"},
        {5, varInteger, "Integer"},
        {int64(5), varInt64, "Int64"},
        {2.5, varDouble, "Double"},
        {currency(1), varCurrency, "Currency"},
        {date(1), varDate, "Date"},
        {"a", varUString, "UnicodeString"},
        {firstObject, varDispatch, "Dispatch"},
        {VarArrayOf({1}), 0x200C, "Array Variant"},
        {VarArrayCreate({{0, 3}}, varByte), 0x2011, "Array Byte"},
        {VarArrayCreate({{0, 3}}, varOleStr), 0x2008, "Array OleStr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(c.value.VarType(), c.varType);
        EXPECT_EQ(VarType(c.value), c.varType);
        EXPECT_EQ(VarTypeAsText(c.varType), QLatin1String(c.name));
    }
    EXPECT_EQ(VarTypeAsText(varSmallint), "Smallint");
    EXPECT_EQ(VarTypeAsText(varLongWord), "LongWord");
    EXPECT_EQ(VarTypeAsText(varString), "String");
    // A flag is named in front of the base type. A code without a name is shown as four
    // hexadecimal digits after a dollar sign instead of raising.
    EXPECT_EQ(VarTypeAsText(varByRef | varInteger), "ByRef Integer");
    EXPECT_EQ(VarTypeAsText(0x00FF), "$00FF");
}

TEST(VariantKinds, Classification) {
    struct Case {
        Variant value;
        // The columns follow the order of the predicates checked in the loop; the rows below are
        // positional, so a column added here must be added to each row at the same place.
        bool isNull, isEmpty, isClear, isArray, isOrdinal, isFloat, isNumeric, isStr;
    };
    // The less obvious rows: a Boolean is ordinal and therefore numeric, Currency counts as a
    // float, and a Date is neither float nor numeric even though it is stored as a day count. A
    // null object pointer counts as clear without being Empty, so VarIsClear is wider than
    // VarIsEmpty. An empty array is still an array and is not clear.
    const Case cases[] = {
        {empty, false, true, true, false, false, false, false, false},
        {null, true, false, false, false, false, false, false, false},
        {true, false, false, false, false, true, false, true, false},
        {5, false, false, false, false, true, false, true, false},
        {int64(5), false, false, false, false, true, false, true, false},
        {2.5, false, false, false, false, false, true, true, false},
        {currency(1), false, false, false, false, false, true, true, false},
        {date(1), false, false, false, false, false, false, false, false},
        {"5", false, false, false, false, false, false, false, true},
        {VarArrayOf({}), false, false, false, true, false, false, false, false},
        {firstObject, false, false, false, false, false, false, false, false},
        {std::shared_ptr<IInterface>(), false, false, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(VarIsNull(c.value), c.isNull);
        EXPECT_EQ(VarIsEmpty(c.value), c.isEmpty);
        EXPECT_EQ(VarIsClear(c.value), c.isClear);
        EXPECT_EQ(VarIsArray(c.value), c.isArray);
        EXPECT_EQ(VarIsOrdinal(c.value), c.isOrdinal);
        EXPECT_EQ(VarIsFloat(c.value), c.isFloat);
        EXPECT_EQ(VarIsNumeric(c.value), c.isNumeric);
        EXPECT_EQ(VarIsStr(c.value), c.isStr);
    }
}

TEST(VariantKinds, CopiesAndMovesKeepTheValue) {
    Variant s = "text";
    Variant copy = s;
    // From here on the source is not read, since nothing is promised about a moved-from value; the
    // copy made before the move must keep the text.
    Variant moved = std::move(s);
    EXPECT_TRUE(identical(copy, text("text")));
    EXPECT_TRUE(identical(moved, text("text")));
    copy = 5;
    EXPECT_TRUE(identical(copy, 5));
    const auto object = std::make_shared<TestObject>();
    copy = object;
    // One reference is held by the local pointer and one by the Variant, so a count of 2 shows
    // that the Variant stores a single shared reference.
    EXPECT_EQ(object.use_count(), 2);
    copy = moved;
    // Assigning a text over the object must release the Variant's reference, which brings the
    // count back to 1. A leaked reference would show here.
    EXPECT_EQ(object.use_count(), 1);
    EXPECT_TRUE(identical(copy, text("text")));
    // Self-assignment must not free the text before copying it.
    copy = copy;
    EXPECT_TRUE(identical(copy, text("text")));
}

// --- operators --------------------------------------------------------------------------------

enum class Op { Add, Subtract, Multiply, Divide, IntDivide, Modulus, Negate, And, Or, Xor, Not, Shl, Shr };

const char* opName(Op op) {
    // Indexed by the enumerator's value, so the names must stay in the order of Op; a new operator
    // needs its name at the same position.
    static const char* const names[] = {"+",   "-",  "*",   "/",   "div", "mod", "unary -",
                                        "and", "or", "xor", "not", "shl", "shr"};
    return names[int(op)];
}

// Affects only how a case is written in the trace. Whether the second operand is used is decided
// in apply and applyDefault.
bool isUnary(Op op) {
    return op == Op::Negate || op == Op::Not;
}

// Runs the form that takes explicit settings. Unary operators leave b unused. Shr leaves the
// switch and is handled by the final return, so the function ends with a return for each
// enumerator without needing a default that would hide a missing case.
Variant apply(Op op, const Variant& a, const Variant& b, const TFormatSettings& s) {
    switch (op) {
    case Op::Add:
        return VarAdd(a, b, s);
    case Op::Subtract:
        return VarSubtract(a, b, s);
    case Op::Multiply:
        return VarMultiply(a, b, s);
    case Op::Divide:
        return VarDivide(a, b, s);
    case Op::IntDivide:
        return VarIntDivide(a, b, s);
    case Op::Modulus:
        return VarModulus(a, b, s);
    case Op::Negate:
        return VarNegate(a, s);
    case Op::And:
        return VarAnd(a, b, s);
    case Op::Or:
        return VarOr(a, b, s);
    case Op::Xor:
        return VarXor(a, b, s);
    case Op::Not:
        return VarNot(a, s);
    case Op::Shl:
        return VarShl(a, b, s);
    case Op::Shr:
        break;
    }
    return VarShr(a, b, s);
}

// The forms the script engine calls: the C++ operators where there is one, else the functions
// without settings.
Variant applyDefault(Op op, const Variant& a, const Variant& b) {
    // Takes no settings, so the results depend on the process settings; the test sets these to the
    // same separator it passes to apply, which makes one expected outcome valid for both.
    switch (op) {
    case Op::Add:
        return a + b;
    case Op::Subtract:
        return a - b;
    case Op::Multiply:
        return a * b;
    case Op::Divide:
        return a / b;
    case Op::IntDivide:
        return VarIntDivide(a, b);
    case Op::Modulus:
        return VarModulus(a, b);
    case Op::Negate:
        return -a;
    case Op::And:
        return VarAnd(a, b);
    case Op::Or:
        return VarOr(a, b);
    case Op::Xor:
        return VarXor(a, b);
    case Op::Not:
        return VarNot(a);
    case Op::Shl:
        return VarShl(a, b);
    case Op::Shr:
        break;
    }
    return VarShr(a, b);
}

// Unary rows fill b with empty, which the operator does not read. The expected outcome states the
// exact kind, so gives(5) demands an Int32 and gives(5.0) a Double.
struct OperatorCase {
    Op op;
    Variant a;
    Variant b;
    Outcome expected;
};

// The rows also fix the order of the checks. Null is handled first, so Null / 0 is Null instead of
// an error, and Null plus an array is Null too. Division by zero has three outcomes: 1 / 0 raises
// EZeroDivide, 0 / 0 raises EInvalidOp, and the integer operators raise EDivByZero. There 7 div
// 0.4 fails as well, because 0.4 is rounded to 0 before dividing.
const std::vector<OperatorCase>& operatorCases() {
    // Used only while the static table is being built on the first call; the rows hold their own
    // copies, so they do not depend on this local afterwards.
    const Variant array = VarArrayOf({1});
    // Some results follow from True being -1: True + True is -2, and True xor 5 is -1 xor 5, so
    // -6. Rounding comes before integer work: 7.5 div 2 is 8 div 2, so 4, and not 2.5 is not 2, so
    // -3. The square of 3037000500 is 9223372037000250000, just past the largest Int64, so it
    // raises. Shifting -1 right by 60 gives 15, which shows that zeros, not sign bits, are shifted
    // in.
    static const std::vector<OperatorCase> cases = {
        // Integers compute in int64 and come back as Int32 when they fit.
        {Op::Add, 2, 3, gives(5)},
        {Op::Add, maxInt32, 1, gives(int64(2147483648LL))},
        {Op::Subtract, minInt32, 1, gives(int64(-2147483649LL))},
        {Op::Add, int64(5), int64(3), gives(8)},
        {Op::Multiply, maxInt32, maxInt32, gives(int64(4611686014132420609LL))},
        {Op::Add, int64(maxInt64), 1, raises("EIntOverflow")},
        {Op::Subtract, int64(minInt64), 1, raises("EIntOverflow")},
        {Op::Multiply, int64(3037000500LL), int64(3037000500LL), raises("EIntOverflow")},
        {Op::Add, true, 1, gives(0)},
        {Op::Add, true, true, gives(-2)},
        {Op::Multiply, false, 7, gives(0)},
        // Double wins over integers; a result that overflows raises.
        {Op::Add, 2, 0.5, gives(2.5)},
        {Op::Add, 0.1, 0.2, gives(0.30000000000000004)},
        {Op::Multiply, int64(maxInt64), 2.0, gives(18446744073709551616.0)},
        {Op::Multiply, 1e308, 10, raises("EOverflow")},
        {Op::Subtract, -1e308, 1e308, raises("EOverflow")},
        // Text: + concatenates two texts; otherwise the text becomes a Double.
        {Op::Add, "ab", "cd", gives("abcd")},
        {Op::Add, "1", "2", gives("12")},
        {Op::Add, "2#5", 1, gives(3.5)},
        {Op::Add, 1, "2#5", gives(3.5)},
        {Op::Add, "2~5", 1, raises("EVariantTypeCastError")},
        {Op::Add, "abc", 1, raises("EVariantTypeCastError")},
        {Op::Add, "ab", true, raises("EVariantTypeCastError")},
        {Op::Add, "True", 1, gives(0.0)},
        {Op::Subtract, "2", "1#5", gives(0.5)},
        {Op::Multiply, "3", "4", gives(12.0)},
        {Op::Multiply, "3", 4, gives(12.0)},
        {Op::Add, currency(15000), "1#25", gives(2.75)},
        // Unassigned is 0, and '' beside text.
        {Op::Add, empty, "ab", gives("ab")},
        {Op::Add, "ab", empty, gives("ab")},
        {Op::Add, empty, 5, gives(5)},
        {Op::Add, empty, empty, gives(0)},
        {Op::Subtract, empty, "2", gives(-2.0)},
        {Op::Multiply, empty, 2.5, gives(0.0)},
        // Null propagates, before any other check.
        {Op::Add, null, 1, gives(null)},
        {Op::Add, 1, null, gives(null)},
        {Op::Add, null, "a", gives(null)},
        {Op::Add, null, array, gives(null)},
        {Op::Divide, null, 0, gives(null)},
        {Op::IntDivide, 1, null, gives(null)},
        {Op::Negate, null, empty, gives(null)},
        // Currency with integers or currency stays Currency; with a Double it becomes a Double.
        {Op::Add, currency(15000), 1, gives(currency(25000))},
        {Op::Subtract, 1, currency(15000), gives(currency(-5000))},
        {Op::Multiply, currency(15000), currency(20000), gives(currency(30000))},
        {Op::Multiply, currency(12345), currency(5000), gives(currency(6172))}, // 0.61725 to even
        {Op::Multiply, currency(15000), true, gives(currency(-15000))},
        {Op::Add, currency(15000), 0.25, gives(1.75)},
        {Op::Multiply, currency(15000), 2.0, gives(3.0)},
        {Op::Add, Currency::MaxValue(), currency(10000), raises("EInvalidOp")},
        // Dates: ± a number gives a Date, Date - Date a Double.
        {Op::Add, date(45000), 1, gives(date(45001))},
        {Op::Add, 1, date(45000), gives(date(45001))},
        {Op::Add, date(45000), 0.5, gives(date(45000.5))},
        {Op::Add, date(45000), currency(5000), gives(date(45000.5))},
        {Op::Subtract, date(45000), 1, gives(date(44999))},
        {Op::Subtract, date(45001.5), date(45000), gives(1.5)},
        {Op::Multiply, date(45000), 2, gives(90000.0)},
        {Op::Divide, date(45000), 2, gives(22500.0)},
        // "/" always gives a Double.
        {Op::Divide, 7, 2, gives(3.5)},
        {Op::Divide, 6, 3, gives(2.0)},
        {Op::Divide, "7", "2", gives(3.5)},
        {Op::Divide, currency(10000), currency(40000), gives(0.25)},
        {Op::Divide, empty, 2, gives(0.0)},
        {Op::Divide, 1, 0, raises("EZeroDivide")},
        {Op::Divide, -1.5, 0.0, raises("EZeroDivide")},
        {Op::Divide, 0, 0, raises("EInvalidOp")},
        {Op::Divide, 0.0, empty, raises("EInvalidOp")},
        {Op::Divide, 1e308, 1e-308, raises("EOverflow")},
        // div and mod on integers; doubles round half to even first.
        {Op::IntDivide, 7, 2, gives(3)},
        {Op::IntDivide, -7, 2, gives(-3)},
        {Op::IntDivide, 7, -2, gives(-3)},
        {Op::IntDivide, 7.5, 2, gives(4)},
        {Op::IntDivide, 6.5, 2, gives(3)},
        {Op::IntDivide, "7", 2, gives(3)},
        {Op::IntDivide, "7#5", 2, gives(4)},
        {Op::IntDivide, currency(75000), 2, gives(4)},
        {Op::IntDivide, true, 1, gives(-1)},
        {Op::IntDivide, int64(10000000000LL), 2, gives(int64(5000000000LL))},
        {Op::IntDivide, int64(10000000000LL), 10, gives(1000000000)},
        {Op::IntDivide, 7, 0, raises("EDivByZero")},
        {Op::IntDivide, 7, 0.4, raises("EDivByZero")},
        {Op::IntDivide, int64(minInt64), -1, raises("EIntOverflow")},
        {Op::IntDivide, 1e300, 1, raises("EVariantOverflowError")},
        {Op::IntDivide, "x", 1, raises("EVariantTypeCastError")},
        {Op::Modulus, 7, 3, gives(1)},
        {Op::Modulus, -7, 3, gives(-1)},
        {Op::Modulus, 7, -3, gives(1)},
        {Op::Modulus, 2.5, 2, gives(0)},
        {Op::Modulus, 3.5, 3, gives(1)},
        {Op::Modulus, int64(minInt64), -1, gives(0)},
        {Op::Modulus, 7, 0, raises("EDivByZero")},
        // Unary minus keeps the kind.
        {Op::Negate, 5, empty, gives(-5)},
        {Op::Negate, minInt32, empty, gives(int64(2147483648LL))},
        {Op::Negate, int64(minInt64), empty, raises("EIntOverflow")},
        {Op::Negate, 2.5, empty, gives(-2.5)},
        {Op::Negate, true, empty, gives(1)},
        {Op::Negate, empty, empty, gives(0)},
        {Op::Negate, "2#5", empty, gives(-2.5)},
        {Op::Negate, currency(15000), empty, gives(currency(-15000))},
        {Op::Negate, date(1), empty, gives(date(-1))},
        // Logic: Booleans logically, integers bitwise, mixed with True = -1.
        {Op::And, true, false, gives(false)},
        {Op::Or, true, false, gives(true)},
        {Op::Xor, true, true, gives(false)},
        {Op::And, 12, 10, gives(8)},
        {Op::Or, 12, 10, gives(14)},
        {Op::Xor, 12, 10, gives(6)},
        {Op::And, true, 5, gives(5)},
        {Op::Or, false, 5, gives(5)},
        {Op::Xor, true, 5, gives(-6)},
        {Op::And, int64(0x100000000LL), -1, gives(int64(0x100000000LL))},
        {Op::And, 2.5, 3, gives(2)},
        {Op::And, null, true, gives(null)},
        {Op::And, false, null, gives(null)},
        {Op::Or, null, true, gives(null)},
        {Op::And, empty, true, gives(false)},
        {Op::Or, empty, true, gives(true)},
        {Op::Or, true, empty, gives(true)},
        {Op::Or, empty, 4, gives(4)},
        {Op::Or, empty, empty, gives(0)},
        {Op::And, "True", true, gives(true)},
        {Op::Or, "false", false, gives(false)},
        {Op::And, "TRUE", "true", gives(true)},
        {Op::And, "12", 10, gives(8)},
        {Op::And, "True", 5, gives(5)},
        {Op::And, "abc", true, raises("EVariantTypeCastError")},
        {Op::Not, true, empty, gives(false)},
        {Op::Not, 0, empty, gives(-1)},
        {Op::Not, 5, empty, gives(-6)},
        {Op::Not, int64(0x10000000000LL), empty, gives(int64(-0x10000000001LL))},
        {Op::Not, 2.5, empty, gives(-3)},
        {Op::Not, null, empty, gives(null)},
        {Op::Not, empty, empty, gives(-1)},
        {Op::Not, "True", empty, gives(false)},
        {Op::Not, "5", empty, gives(-6)},
        // Shifts on the 64-bit pattern, the count modulo 64.
        {Op::Shl, 1, 4, gives(16)},
        {Op::Shl, 1, 31, gives(int64(2147483648LL))},
        {Op::Shl, 1, 64, gives(1)},
        {Op::Shl, true, 1, gives(-2)},
        {Op::Shr, 256, 4, gives(16)},
        {Op::Shr, -1, 60, gives(15)},
        {Op::Shr, null, 1, gives(null)},
        // Arrays and objects take part in no operation.
        {Op::Add, array, 1, raises("EVariantInvalidOpError")},
        {Op::Add, "a", array, raises("EVariantInvalidOpError")},
        {Op::Add, firstObject, 1, raises("EVariantInvalidOpError")},
        {Op::Divide, array, 1, raises("EVariantInvalidOpError")},
        {Op::Modulus, array, 1, raises("EVariantInvalidOpError")},
        {Op::And, firstObject, true, raises("EVariantInvalidOpError")},
        {Op::Negate, array, empty, raises("EVariantInvalidOpError")},
        {Op::Not, firstObject, empty, raises("EVariantInvalidOpError")},
    };
    // A reference is enough for the callers, since the table lives until the program ends.
    return cases;
}

TEST(VariantOperators, FollowThePlatformRulesUnderBothSeparators) {
    for (QChar decimal : separators) {
        const TFormatSettings settings = withDecimalSeparator(decimal);
        // Lets the forms without settings see the same separator as those that get it as an
        // argument; it is undone before the next separator's turn.
        const TScopedFormatSettings scoped(settings);
        for (const OperatorCase& c : operatorCases()) {
            // Operands are localized here and the expected value inside produces, both with the
            // same separator, so a placeholder means the same character on both sides of a row.
            const Variant a = localized(c.a, decimal);
            const Variant b = localized(c.b, decimal);
            SCOPED_TRACE(isUnary(c.op) ? std::string(opName(c.op)) + " " + describe(a)
                                       : describe(a) + " " + opName(c.op) + " " + describe(b) + " with '" +
                                             QString(decimal).toStdString() + "'");
            // The same row must hold for both families of functions. A rule changed in only one of
            // them fails in one of these two checks.
            EXPECT_TRUE(produces(
                c.expected, [&] { return apply(c.op, a, b, settings); }, decimal));
            EXPECT_TRUE(produces(
                c.expected, [&] { return applyDefault(c.op, a, b); }, decimal));
        }
    }
}

TEST(VariantOperators, OperatorsWorkBesideOtherTypes) {
    const Variant five = 5;
    EXPECT_TRUE(identical(five + 1, 6));
    // With the Variant on the right, the plain integer has to convert for the operator to be
    // found, which a member operator would not allow. The text checks below cover the same with a
    // QString on the left.
    EXPECT_TRUE(identical(1 + five, 6));
    EXPECT_TRUE(identical(five * 0.5, 2.5));
    EXPECT_TRUE(identical(Variant("a") + "b", text("ab")));
    EXPECT_TRUE(identical(QStringLiteral("a") + Variant("b"), text("ab")));
    EXPECT_TRUE(five == 5);
    EXPECT_TRUE(5 == five);
    // The integer is compared as a number with a fraction; cutting 5.5 down to 5 first would make
    // the two equal and this check false.
    EXPECT_TRUE(five < 5.5);
}

// --- comparison -------------------------------------------------------------------------------

struct ComparisonCase {
    Variant a;
    Variant b;
    // For a row with an error this is filler, since relates looks at the error first; such rows
    // carry vrEqual simply to reach the field after it.
    TVariantRelationship expected;
    const char* error = nullptr;
};

// The relation seen with the operands swapped. Less and greater change places, while equal and not
// equal read the same from both sides.
TVariantRelationship mirrored(TVariantRelationship r) {
    return r == vrLessThan ? vrGreaterThan : r == vrGreaterThan ? vrLessThan : r;
}

const char* relationName(TVariantRelationship r) {
    // Indexed by the enumerator's value, so the order here must follow that of
    // TVariantRelationship.
    static const char* const names[] = {"vrEqual", "vrLessThan", "vrGreaterThan", "vrNotEqual"};
    return names[r];
}

// The expected relation is a parameter apart from the row, so that one row can also be checked
// with its operands swapped. The expected error comes from the row itself and therefore applies in
// both directions.
testing::AssertionResult relates(const ComparisonCase& c, TVariantRelationship expected,
                                 const std::function<TVariantRelationship()>& compare) {
    try {
        const TVariantRelationship actual = compare();
        if (c.error)
            return testing::AssertionFailure()
                   << "gave " << relationName(actual) << " instead of raising " << c.error;
        if (actual != expected)
            return testing::AssertionFailure()
                   << "gave " << relationName(actual) << " instead of " << relationName(expected);
        return testing::AssertionSuccess();
    } catch (const Exception& e) {
        // As in produces, only the exact class counts; another platform exception is reported with
        // its class and message.
        if (c.error && e.ClassName() == QLatin1String(c.error))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "raised " << e.ClassName().toStdString() << " \"" << e.Message().toStdString() << "\"";
    }
}

const std::vector<ComparisonCase>& comparisonCases() {
    // The other operand decides how a text is read: "10" sorts before "9" as text but is greater
    // than the number 9. "16.03.2023" against a Date is day 45001 and so greater than 45000.5.
    // True is above False, yet against numbers it is -1 and so below 0. Unassigned counts as 0,
    // which puts it above -1, while Null is below even the smallest Int64. vrNotEqual marks pairs
    // without an order, such as NaN or two different objects.
    static const std::vector<ComparisonCase> cases = {
        // Numbers by value across kinds.
        {1, 2, vrLessThan},
        {2, 2, vrEqual},
        {2, int64(2), vrEqual},
        {2, 2.0, vrEqual},
        {2, 2.5, vrLessThan},
        {int64(maxInt64), 9223372036854775807.0, vrLessThan}, // the double is 2^63
        {int64(maxInt64), int64(maxInt64 - 1), vrGreaterThan},
        {currency(25000), 2.5, vrEqual},
        {currency(20000), 2, vrEqual},
        {currency(1), 0, vrGreaterThan},
        {currency(-1), int64(0), vrLessThan},
        {date(45000), 45000, vrEqual},
        {date(45000), date(45000.5), vrLessThan},
        {-0.0, 0.0, vrEqual},
        {nan, 1, vrNotEqual},
        {nan, nan, vrNotEqual},
        // Text by text (the collation's own order is pinned below).
        {"abc", "abd", vrLessThan},
        {"abc", "abc", vrEqual},
        {"10", "9", vrLessThan},
        // Text against a number as a number, against a Boolean as a Boolean, against a Date as a date.
        {"10", 9, vrGreaterThan},
        {"2#5", 2.5, vrEqual},
        {"2#5", currency(25000), vrEqual},
        {"2~5", 2.5, vrEqual, "EVariantTypeCastError"},
        {"abc", 1, vrEqual, "EVariantTypeCastError"},
        {"True", true, vrEqual},
        {"false", true, vrLessThan},
        {"x", true, vrEqual, "EVariantTypeCastError"},
        {"15.03.2023", date(45000), vrEqual},
        {"16.03.2023", date(45000.5), vrGreaterThan},
        // Booleans: False < True; against numbers True is -1.
        {true, false, vrGreaterThan},
        {false, false, vrEqual},
        {true, 0, vrLessThan},
        {true, -1, vrEqual},
        // Null equals Null and sorts below everything.
        {null, null, vrEqual},
        {null, 0, vrLessThan},
        {null, int64(minInt64), vrLessThan},
        {null, empty, vrLessThan},
        {null, "", vrLessThan},
        {null, false, vrLessThan},
        {null, firstObject, vrLessThan},
        {null, VarArrayOf({}), vrLessThan},
        // Unassigned equals Unassigned and acts as 0, '' or False.
        {empty, empty, vrEqual},
        {empty, 0, vrEqual},
        {empty, -1, vrGreaterThan},
        {empty, "", vrEqual},
        {empty, "a", vrLessThan},
        {empty, false, vrEqual},
        {empty, true, vrLessThan},
        {empty, date(0), vrEqual},
        {empty, currency(0), vrEqual},
        // Objects by identity.
        {firstObject, firstObject, vrEqual},
        {firstObject, secondObject, vrNotEqual},
        {firstObject, 1, vrNotEqual},
        {firstObject, empty, vrNotEqual},
        // Arrays do not compare.
        {VarArrayOf({1}), 1, vrEqual, "EVariantInvalidOpError"},
        {VarArrayOf({1}), VarArrayOf({1}), vrEqual, "EVariantInvalidOpError"},
    };
    return cases;
}

TEST(VariantComparison, FollowsThePlatformRulesInBothDirections) {
    for (QChar decimal : separators) {
        const TFormatSettings settings = withDecimalSeparator(decimal);
        const TScopedFormatSettings scoped(settings);
        for (const ComparisonCase& row : comparisonCases()) {
            // A copy, because the table is constant and must keep its placeholders for the round
            // with the other separator.
            ComparisonCase c = row;
            c.a = localized(row.a, decimal);
            c.b = localized(row.b, decimal);
            SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b) + " with '" + QString(decimal).toStdString() +
                         "'");
            EXPECT_TRUE(relates(c, c.expected, [&] { return VarCompareValue(c.a, c.b, settings); }));
            EXPECT_TRUE(relates(c, c.expected, [&] { return VarCompareValue(c.a, c.b); }));
            // Swapping the operands must mirror the result. This catches rules that look at the
            // left operand's kind only, for example a text that is read as a number on one side
            // but not on the other.
            EXPECT_TRUE(relates(c, mirrored(c.expected), [&] { return VarCompareValue(c.b, c.a); }));
            // For these rows the operators below would raise outside a try block, so only the
            // function forms are checked.
            if (c.error)
                continue;
            const TVariantRelationship r = c.expected;
            // The operators must agree with VarCompareValue. For vrNotEqual only != holds: with
            // NaN both <= and > are false, so neither may be written as the negation of the other.
            EXPECT_EQ(c.a == c.b, r == vrEqual);
            EXPECT_EQ(c.a != c.b, r != vrEqual);
            EXPECT_EQ(c.a < c.b, r == vrLessThan);
            EXPECT_EQ(c.a <= c.b, r == vrLessThan || r == vrEqual);
            EXPECT_EQ(c.a > c.b, r == vrGreaterThan);
            EXPECT_EQ(c.a >= c.b, r == vrGreaterThan || r == vrEqual);
        }
    }
}

TEST(VariantComparison, TextInTheCollationOrder) {
    // Without collation support the text order is not the one pinned below, so the test is skipped
    // rather than failed.
    if (!CollationAvailable())
        GTEST_SKIP() << "no collation in this Qt build";
    // The order differs from that of character codes: by code "B" comes before "a", and ё (U+0451)
    // would come after ж (U+0436). Case matters only between otherwise equal letters, and Latin
    // text comes before Cyrillic. An Unassigned operand acts as empty text and sorts first.
    const ComparisonCase cases[] = {
        {"a", "B", vrLessThan},
        {QStringLiteral(u"б"), QStringLiteral(u"В"), vrLessThan},
        {QStringLiteral(u"ё"), QStringLiteral(u"ж"), vrLessThan},
        {QStringLiteral(u"а"), QStringLiteral(u"А"), vrLessThan}, // lower case first
        {QStringLiteral(u"Zebra"), QStringLiteral(u"арбуз"), vrLessThan},
        {empty, QStringLiteral(u"а"), vrLessThan},
    };
    for (const ComparisonCase& c : cases) {
        SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected);
        EXPECT_EQ(VarCompareValue(c.b, c.a), mirrored(c.expected));
    }
}

TEST(VariantComparison, SameValueTellsUnassignedAndNullApart) {
    struct Case {
        Variant a;
        Variant b;
        bool same;
    };
    // VarSameValue is stricter than comparison in one respect: Unassigned against 0 or empty text
    // is not the same, although VarCompareValue calls both pairs equal. Across other kinds it
    // still goes by value, so 1 matches 1.0 and the text "1".
    const Case cases[] = {
        {empty, empty, true},
        {null, null, true},
        {empty, 0, false},
        {0, empty, false},
        {empty, "", false},
        {null, empty, false},
        {empty, null, false},
        {1, 1.0, true},
        {"1", 1, true},
        {"a", "A", false},
        {firstObject, firstObject, true},
        {firstObject, secondObject, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
        EXPECT_EQ(VarSameValue(c.a, c.b), c.same);
    }
    // Even arrays with equal contents raise here; comparing them would take a walk over the
    // elements, as identical does.
    EXPECT_THROW(VarSameValue(VarArrayOf({1}), VarArrayOf({1})), EVariantInvalidOpError);
}

// --- arrays -----------------------------------------------------------------------------------

TEST(VariantArray, BoundsAndElementsOfEveryDimension) {
    // The bounds are inclusive and may be negative: 1 to 3 gives three entries and -1 to 0 gives
    // two, so six elements in total. Dimensions are numbered from 1 in the bound functions.
    Variant a = VarArrayCreate({{1, 3}, {-1, 0}}, varVariant);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayLowBound(a, 2), -1);
    EXPECT_EQ(VarArrayHighBound(a, 2), 0);
    EXPECT_EQ(VarArrayElements(a).size(), 6u);
    for (int i = 1; i <= 3; ++i)
        for (int j = -1; j <= 0; ++j) {
            // Elements of a varVariant array start out Unassigned, not Null and not 0.
            EXPECT_TRUE(identical(VarArrayGet(a, {i, j}), empty));
            // The formula gives six different numbers, 9, 10, 19, 20, 29 and 30, so a swapped or
            // shared element cannot go unnoticed. Reading back happens in a second pass, after the
            // last write, for the same reason.
            VarArrayPut(a, i * 10 + j, {i, j});
        }
    for (int i = 1; i <= 3; ++i)
        for (int j = -1; j <= 0; ++j)
            EXPECT_TRUE(identical(VarArrayGet(a, {i, j}), i * 10 + j)) << i << ", " << j;
    // The first dimension varies fastest.
    EXPECT_TRUE(identical(VarArrayElements(a)[1], 2 * 10 - 1));
}

TEST(VariantArray, BadIndicesAndNonArraysRaise) {
    Variant a = VarArrayCreate({{1, 3}, {0, 1}}, varVariant);
    // The first four step just outside one bound of one dimension; the last two have too few or
    // too many indices for two dimensions. Both mistakes raise the same exception.
    const std::vector<std::vector<int>> badIndices = {{0, 0}, {4, 0}, {1, -1}, {1, 2}, {1}, {1, 0, 0}};
    for (const std::vector<int>& index : badIndices) {
        SCOPED_TRACE(testing::PrintToString(index));
        EXPECT_THROW(VarArrayGet(a, index), EVariantBadIndexError);
        EXPECT_THROW(VarArrayPut(a, 1, index), EVariantBadIndexError);
    }
    // Dimension numbers run from 1 to the dimension count, so for this array 0 and 3 are the
    // nearest invalid ones.
    EXPECT_THROW(VarArrayLowBound(a, 0), EVariantBadIndexError);
    EXPECT_THROW(VarArrayHighBound(a, 3), EVariantBadIndexError);

    Variant notArray = 5;
    // Asking for the dimension count is allowed on a value that is no array and gives 0, so it can
    // serve as a test before the calls below, which raise.
    EXPECT_EQ(VarArrayDimCount(notArray), 0);
    // Written out with try because the message is checked too, not just the class. ADD_FAILURE
    // catches the case where nothing is raised.
    try {
        VarArrayGet(notArray, {0});
        ADD_FAILURE() << "no exception";
    } catch (const EVariantInvalidArgError& e) {
        EXPECT_EQ(e.Message(), "Variant is not an array");
    }
    EXPECT_THROW(VarArrayPut(notArray, 1, {0}), EVariantInvalidArgError);
    EXPECT_THROW(VarArrayLowBound(notArray, 1), EVariantInvalidArgError);
    EXPECT_THROW(VarArrayHighBound(null, 1), EVariantInvalidArgError);
    EXPECT_THROW(VarArrayRedim(notArray, 3), EVariantInvalidArgError);
    EXPECT_THROW(VarArrayElements(notArray), EVariantInvalidArgError);
}

TEST(VariantArray, CreationChecksBoundsAndElementType) {
    // A high bound one below the low bound makes a valid array without elements; two below is
    // refused. VarArrayOf with an empty list gives the same bounds, 0 to -1.
    const Variant none = VarArrayCreate({{0, -1}}, varVariant);
    EXPECT_EQ(VarArrayHighBound(none, 1), -1);
    EXPECT_TRUE(VarArrayElements(none).empty());
    EXPECT_THROW(VarArrayCreate({{0, -2}}, varVariant), EVariantArrayCreateError);
    EXPECT_THROW(VarArrayCreate(std::span<const VarArrayBound>(), varVariant), EVariantArrayCreateError);
    // Each dimension alone is acceptable, but together they ask for 10,000,000,000 elements, so
    // the product has to be checked before memory is requested.
    EXPECT_THROW(VarArrayCreate({{0, 99999}, {0, 99999}}, varVariant), EVariantArrayCreateError);
    // Not every type code can be an element type: varUString is refused, while the table of typed
    // arrays below uses varOleStr for texts.
    EXPECT_THROW(VarArrayCreate({{0, 1}}, varUString), EVariantBadVarTypeError);
    EXPECT_THROW(VarArrayCreate({{0, 1}}, varNull), EVariantBadVarTypeError);

    const Variant of = VarArrayOf({1, "a", null});
    EXPECT_EQ(VarArrayDimCount(of), 1);
    EXPECT_EQ(VarArrayLowBound(of, 1), 0);
    EXPECT_EQ(VarArrayHighBound(of, 1), 2);
    EXPECT_TRUE(identical(VarArrayGet(of, {1}), text("a")));
    EXPECT_TRUE(identical(VarArrayGet(of, {2}), null));
    EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
}

TEST(VariantArray, TypedArraysConvertWhatIsPut) {
    // The row gives the value a new element starts with and the outcome of reading the element
    // back after the put, which may be an exception raised by the put itself.
    struct Case {
        TVarType elementType;
        Variant initial;
        Variant put;
        Outcome stored;
    };
    // A typed array starts with the zero of its element type and converts what is put by the
    // general conversion rules: 2.5 into an integer array is stored as 2, and 256 into a byte
    // array overflows. A variant array stores the value as it is, including Null or another array.
    const Case cases[] = {
        {varInteger, 0, "12", gives(12)},
        {varInteger, 0, 2.5, gives(2)},
        {varInteger, 0, null, raises("EVariantTypeCastError")},
        {varInteger, 0, int64(maxInt64), raises("EVariantOverflowError")},
        {varByte, 0, 255, gives(255)},
        {varByte, 0, 256, raises("EVariantOverflowError")},
        {varInt64, int64(0), 5, gives(int64(5))},
        {varDouble, 0.0, 5, gives(5.0)},
        {varCurrency, currency(0), "1#5", gives(currency(15000))},
        {varDate, date(0), "15.03.2023", gives(date(45000))},
        {varOleStr, QString(), 5, gives("5")},
        {varBoolean, false, "true", gives(true)},
        {varDispatch, std::shared_ptr<IInterface>(), firstObject, gives(firstObject)},
        {varDispatch, std::shared_ptr<IInterface>(), 5, raises("EVariantTypeCastError")},
        {varVariant, empty, null, gives(null)},
        {varVariant, empty, VarArrayOf({1}), gives(VarArrayOf({1}))},
    };
    for (QChar decimal : separators) {
        const TScopedFormatSettings scoped(withDecimalSeparator(decimal));
        for (const Case& c : cases) {
            SCOPED_TRACE(VarTypeAsText(c.elementType).toStdString() + " array, put " + describe(c.put));
            // A new array for each row, so a value stored by an earlier row cannot pass for this
            // row's initial or stored value.
            Variant a = VarArrayCreate({{0, 1}}, c.elementType);
            EXPECT_TRUE(identical(VarArrayGet(a, {1}), c.initial));
            const Variant put = localized(c.put, decimal);
            EXPECT_TRUE(produces(
                c.stored,
                [&] {
                    // The put and the read form one computation, so an exception from the put
                    // counts as the outcome, and a successful put is judged by what the array then
                    // holds.
                    VarArrayPut(a, put, {1});
                    return VarArrayGet(a, {1});
                },
                decimal));
            // The neighbour must still hold its initial value, whether the put succeeded or
            // raised.
            EXPECT_TRUE(identical(VarArrayGet(a, {0}), c.initial));
        }
    }
}

TEST(VariantArray, CopiesAreValues) {
    const Variant original = VarArrayOf({1, 2, 3});
    Variant copy = original;
    // Writing to a copy must not reach the original, whatever storage the two may share until
    // then.
    VarArrayPut(copy, 9, {0});
    EXPECT_TRUE(identical(original, VarArrayOf({1, 2, 3})));
    EXPECT_TRUE(identical(copy, VarArrayOf({9, 2, 3})));

    Variant source = VarArrayOf({1, 2});
    // Here the roles are reversed: the source changes after the copy was taken, through a put and
    // through a resize, and the copy must keep both its elements and its length. Raising the high
    // bound from 1 to 3 adds two Unassigned elements.
    const Variant kept = source;
    VarArrayPut(source, 7, {1});
    VarArrayRedim(source, 3);
    EXPECT_TRUE(identical(kept, VarArrayOf({1, 2})));
    EXPECT_TRUE(identical(source, VarArrayOf({1, 7, empty, empty})));

    // An inner array changed through a copy of the outer one leaves the original alone.
    const Variant outer = VarArrayOf({VarArrayOf({1, 2}), 3});
    Variant outerCopy = outer;
    // VarArrayElement gives a reference into outerCopy, so the inner array is changed in place.
    // The inner array must be separated from the one in outer as well, not just the outer level.
    VarArrayPut(VarArrayElement(outerCopy, {0}), 5, {1});
    EXPECT_TRUE(identical(outer, VarArrayOf({VarArrayOf({1, 2}), 3})));
    EXPECT_TRUE(identical(outerCopy, VarArrayOf({VarArrayOf({1, 5}), 3})));

    // An element taken out is a value too.
    Variant inner = VarArrayGet(outer, {0});
    // VarArrayGet returns a value, so this write changes inner alone; changing the nested array
    // itself takes VarArrayElement.
    VarArrayPut(inner, 0, {0});
    EXPECT_TRUE(identical(VarArrayGet(outer, {0}), VarArrayOf({1, 2})));
}

TEST(VariantArray, AnArrayPutIntoItselfKeepsItsOldValue) {
    Variant a = VarArrayOf({1, 2});
    // The array is both target and value. The value must be held before the target is changed, or
    // the element would end up holding the changed array or even itself.
    VarArrayPut(a, a, {0});
    EXPECT_TRUE(identical(a, VarArrayOf({VarArrayOf({1, 2}), 2})));

    // Assigning an element of the array to the array itself.
    Variant b = VarArrayOf({VarArrayOf({1, 2}), 3});
    // The right side lives inside the array that the assignment throws away, so its value must be
    // secured before the old array is released. The move below puts the same demand on move
    // assignment, with a text as the element.
    b = VarArrayElement(b, {0});
    EXPECT_TRUE(identical(b, VarArrayOf({1, 2})));
    Variant c = VarArrayOf({"x", 3});
    c = std::move(VarArrayElement(c, {0}));
    EXPECT_TRUE(identical(c, text("x")));
}

TEST(VariantArray, RedimChangesTheLastDimensionOnly) {
    // The stored numbers name their place, the second index as tens and the first plus one as
    // units: 21 is at {0, 2}. After a resize a misplaced element would show by its number.
    Variant a = VarArrayCreate({{0, 1}, {1, 2}}, varInteger);
    VarArrayPut(a, 11, {0, 1});
    VarArrayPut(a, 12, {1, 1});
    VarArrayPut(a, 21, {0, 2});
    VarArrayPut(a, 22, {1, 2});
    // The new high bound of the second dimension is 3, so the array grows from four elements to
    // six. Because the first dimension varies fastest, the new ones come after the old and no
    // element changes its position.
    VarArrayRedim(a, 3);
    EXPECT_EQ(VarArrayHighBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 2), 3);
    EXPECT_TRUE(identical(VarArrayGet(a, {0, 1}), 11));
    EXPECT_TRUE(identical(VarArrayGet(a, {1, 1}), 12));
    EXPECT_TRUE(identical(VarArrayGet(a, {0, 2}), 21));
    EXPECT_TRUE(identical(VarArrayGet(a, {1, 2}), 22));
    // Added elements get the zero of the element type, here 0 because the array holds integers.
    EXPECT_TRUE(identical(VarArrayGet(a, {1, 3}), 0));
    // Shrinking drops the elements at second index 2 and keeps those at 1, so 12 remains readable
    // and {0, 2} becomes a bad index.
    VarArrayRedim(a, 1);
    EXPECT_TRUE(identical(VarArrayGet(a, {1, 1}), 12));
    EXPECT_THROW(VarArrayGet(a, {0, 2}), EVariantBadIndexError);
    // The low bound is 1, so a high bound of 0 leaves the array without elements, while -1 lies
    // two below and is refused, as it is on creation.
    VarArrayRedim(a, 0);
    EXPECT_TRUE(VarArrayElements(a).empty());
    EXPECT_THROW(VarArrayRedim(a, -1), EVariantInvalidArgError);
}

TEST(VariantArray, ElementReferencesServeVariantArraysOnly) {
    Variant a = VarArrayOf({1, 2});
    // Assigning through the reference replaces an integer by a text without conversion. An array
    // of integers could not hold that, so a reference into a typed array is refused and
    // VarArrayPut, which converts, is the way to write there.
    VarArrayElement(a, {1}) = "b";
    EXPECT_TRUE(identical(a, VarArrayOf({1, "b"})));
    Variant typed = VarArrayCreate({{0, 1}}, varInteger);
    EXPECT_THROW(VarArrayElement(typed, {0}), EVariantInvalidArgError);
    EXPECT_THROW(VarArrayElement(a, {2}), EVariantBadIndexError);
}

} // namespace
