#include "platform/Format.h"

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <QVarLengthArray>

#include <charconv>

namespace plat {

namespace {

// Width and precision beyond this are refused rather than allocated.
constexpr int kMaxWidth = 1 << 20;
// Significant digits of a currency amount, so that %f, %n and %m show it exactly.
constexpr int kCurrencyPrecision = 19;

using Digits = QVarLengthArray<char16_t, 72>;

// Good for one Run, since neither the result nor the argument cursor is reset. It holds views and
// a reference, so the format, arguments and settings must outlive it.
class Formatter {
public:
    Formatter(QStringView format, std::span<const TVarRec> args, const TFormatSettings& settings)
        : FFormat(format), FArgs(args), FSettings(settings) {}

    QString Run() {
        FResult.reserve(FFormat.size() + 16);
        qsizetype i = 0;
        while (i < FFormat.size()) {
            const qsizetype percent = FFormat.indexOf(QLatin1Char('%'), i);
            if (percent < 0) {
                FResult += FFormat.mid(i);
                break;
            }
            FResult += FFormat.mid(i, percent - i);
            i = percent + 1;
            // A '%' that ends the format fails the bounds test here and goes on to Specification,
            // where At throws.
            if (i < FFormat.size() && FFormat[i] == QLatin1Char('%')) {
                FResult += QLatin1Char('%');
                ++i;
                continue;
            }
            i = Specification(i);
        }
        return FResult;
    }

private:
    QStringView FFormat;
    std::span<const TVarRec> FArgs;
    const TFormatSettings& FSettings;
    QString FResult;
    // Index of the argument taken next. "%1:s" sets it to 1, and the directive after that takes
    // argument 2.
    qsizetype FNextArgument = 0;

    [[noreturn]] void InvalidFormat() const { throw EConvertError(SysConst::SInvalidFormat, {FFormat}); }

    const TVarRec& NextArgument() {
        // An explicit index is not checked when parsed; "%5:d" with two arguments is caught here.
        if (FNextArgument >= qsizetype(FArgs.size()))
            throw EConvertError(SysConst::SArgumentMissing, {FFormat});
        return FArgs[FNextArgument++];
    }

    // Directive parsing reads characters only through this check, so a format cut short, such as
    // "%5", throws instead of reading past the end.
    QChar At(qsizetype i) const {
        if (i >= FFormat.size())
            InvalidFormat();
        return FFormat[i];
    }

    // Digits or '*' (the value taken from the next argument); false when neither is there.
    bool Number(qsizetype& i, int& value) {
        if (At(i) == QLatin1Char('*')) {
            const TVarRec& arg = NextArgument();
            if (arg.kind() != TVarRec::Kind::Integer && arg.kind() != TVarRec::Kind::Int64)
                InvalidFormat();
            // Clamped before narrowing to int. Negative values become -1, which as a precision
            // means "none given"; large ones become kMaxWidth, while a literal number above that
            // limit throws.
            value = int(std::clamp<qint64>(arg.integer(), -1, kMaxWidth));
            ++i;
            return true;
        }
        if (At(i) < QLatin1Char('0') || At(i) > QLatin1Char('9'))
            return false;
        qint64 number = 0;
        for (; At(i) >= QLatin1Char('0') && At(i) <= QLatin1Char('9'); ++i) {
            number = number * 10 + (At(i).unicode() - u'0');
            // Tested after each digit, so a long run of digits throws well before number could
            // overflow.
            if (number > kMaxWidth)
                InvalidFormat();
        }
        value = int(number);
        return true;
    }

    // "%" [index ":"] ["-"] [width] ["." precision] type; i is just after the '%'.
    qsizetype Specification(qsizetype i) {
        int number = 0;
        // A leading number may be an index or a width, and only the following ':' tells. In
        // "%1:8.2f" the 1 becomes the index, then 8 is read as the width and 2 as the precision.
        bool haveWidth = Number(i, number);
        if (haveWidth && At(i) == QLatin1Char(':')) {
            // Only "*:" can get here with a negative number, as literal digits have no sign.
            if (number < 0)
                InvalidFormat();
            FNextArgument = number;
            ++i;
            haveWidth = false;
        }
        bool leftAlign = false;
        // '-' is accepted only ahead of the width; in "%8-d" it is taken for the type and refused.
        if (!haveWidth && At(i) == QLatin1Char('-')) {
            leftAlign = true;
            ++i;
        }
        int width = 0;
        if (haveWidth)
            width = number;
        else if (Number(i, number))
            width = number;
        int precision = -1;
        if (At(i) == QLatin1Char('.')) {
            ++i;
            // A bare point means precision 0, so "%.f" shows no decimals, whereas "%f" keeps -1
            // and gets the default.
            precision = Number(i, number) ? number : 0;
        }
        char16_t type = At(i).unicode();
        // Types are case-insensitive: "%D" works as "%d", and "%x" and "%X" both give upper-case
        // digits.
        if (type >= u'A' && type <= u'Z')
            type += u'a' - u'A';
        if (!QStringView(u"duxpsefgnm").contains(QChar(type)))
            InvalidFormat();
        ++i;
        // A negative width from '*' counts as 0 and does not turn on left alignment.
        Convert(type, precision, std::max(width, 0), leftAlign);
        return i;
    }

    void Pad(qsizetype length, int width) {
        for (qsizetype n = length; n < width; ++n)
            FResult += QLatin1Char(' ');
    }

    // Width is a minimum: text of that length or longer is appended whole, without padding.
    void Put(QStringView text, int width, bool leftAlign) {
        if (!leftAlign)
            Pad(text.size(), width);
        FResult += text;
        if (leftAlign)
            Pad(text.size(), width);
    }

    void PutDigits(const Digits& digits, int width, bool leftAlign) {
        Put(QStringView(digits.data(), digits.size()), width, leftAlign);
    }

    // Sign, then at least `precision` digits.
    static void Integer(Digits& out, bool negative, quint64 magnitude, int base, int precision) {
        // A quint64 needs at most 20 decimal or 16 hexadecimal digits, so to_chars cannot run out
        // of room.
        char buffer[24];
        char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base).ptr;
        if (negative)
            out.append(u'-');
        // The sign is not counted: -5 with precision 3 gives "-005".
        for (qsizetype n = end - buffer; n < precision; ++n)
            out.append(u'0');
        for (char* c = buffer; c != end; ++c)
            out.append(char16_t(*c >= 'a' ? *c - 'a' + 'A' : *c));
    }

    static bool IsInteger(const TVarRec& arg) {
        return arg.kind() == TVarRec::Kind::Integer || arg.kind() == TVarRec::Kind::Int64;
    }

    void Convert(char16_t type, int precision, int width, bool leftAlign) {
        const TVarRec& arg = NextArgument();
        Digits digits;
        switch (type) {
        case u'd': {
            if (!IsInteger(arg))
                InvalidFormat();
            const qint64 v = arg.integer();
            // Negating in unsigned arithmetic also covers the lowest qint64, whose magnitude does
            // not fit a qint64.
            Integer(digits, v < 0, v < 0 ? 0 - quint64(v) : quint64(v), 10, precision);
            PutDigits(digits, width, leftAlign);
            return;
        }
        case u'u':
        case u'x': {
            if (!IsInteger(arg))
                InvalidFormat();
            // The unsigned view of the argument's own width.
            const quint64 bits = arg.kind() == TVarRec::Kind::Integer ? quint64(quint32(arg.integer()))
                                                                      : quint64(arg.integer());
            // For "%x", -1 held as Integer gives FFFFFFFF, but held as Int64 it gives sixteen F's.
            Integer(digits, false, bits, type == u'x' ? 16 : 10, precision);
            PutDigits(digits, width, leftAlign);
            return;
        }
        case u'p':
            if (arg.kind() != TVarRec::Kind::Pointer)
                InvalidFormat();
            // The precision is fixed at 16 digits; one given in the format is ignored.
            Integer(digits, false, quint64(arg.integer()), 16, 16);
            PutDigits(digits, width, leftAlign);
            return;
        case u's': {
            if (arg.kind() != TVarRec::Kind::String && arg.kind() != TVarRec::Kind::Char)
                InvalidFormat();
            // Precision and width both count UTF-16 units, and the cut comes first: "%5.2s" of
            // "abc" is three blanks and "ab".
            QStringView text = arg.string();
            if (precision >= 0 && precision < text.size())
                text = text.left(precision);
            Put(text, width, leftAlign);
            return;
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm':
            Put(Float(arg, type, precision), width, leftAlign);
            return;
        default:
            InvalidFormat();
        }
    }

    QString Float(const TVarRec& arg, char16_t type, int precision) const {
        TFloatFormat format = TFloatFormat::ffGeneral;
        int significant = 0;
        int digits = 0;
        const bool currency = arg.kind() == TVarRec::Kind::Currency;
        switch (type) {
        case u'e':
            format = TFloatFormat::ffExponent;
            significant = precision < 0 ? 15 : precision;
            // The number of exponent digits, as in "E+003".
            digits = 3;
            break;
        case u'g':
            format = TFloatFormat::ffGeneral;
            significant = precision < 0 ? 15 : precision;
            break;
        default:
            format = type == u'f'   ? TFloatFormat::ffFixed
                     : type == u'n' ? TFloatFormat::ffNumber
                                    : TFloatFormat::ffCurrency;
            // A Currency travels as a raw qint64, which has up to 19 digits, so none is rounded
            // away.
            significant = currency ? kCurrencyPrecision : 18;
            // An explicit precision wins; otherwise "%m" follows the settings while "%f" and "%n"
            // use 2.
            digits = precision >= 0 ? precision : type == u'm' ? FSettings.CurrencyDecimals : 2;
            break;
        }
        // Taken before the Extended check, so that a Currency never passes through a double.
        if (currency)
            return FloatRecToStrF(CurrToDecimal(arg.currency(), 4), format, significant, digits, FSettings);
        // Integers are not converted: "%f" with the argument 1 throws, with 1.0 it works.
        if (arg.kind() != TVarRec::Kind::Extended)
            InvalidFormat();
        return FloatToStrF(arg.extended(), format, significant, digits, FSettings);
    }
};

} // namespace

QString Format(QStringView format, std::span<const TVarRec> args) {
    return Format(format, args, FormatSettings());
}

QString Format(QStringView format, std::span<const TVarRec> args, const TFormatSettings& settings) {
    return Formatter(format, args, settings).Run();
}

QString FormatFloat(QStringView format, double value) {
    return FormatFloat(format, value, FormatSettings());
}

QString FormatFloat(QStringView format, double value, const TFormatSettings& settings) {
    if (format.isEmpty())
        return FloatToStr(value, settings);
    // Fifteen significant digits first: the pattern then rounds what the value shows, not
    // its binary noise (0.15 is 0.1499999.. in binary and still gives "0,2").
    return FormatFloatRec(format, FloatToDecimal(value, 15, 9999), settings);
}

QString FormatCurr(QStringView format, Currency value) {
    return FormatCurr(format, value, FormatSettings());
}

QString FormatCurr(QStringView format, Currency value, const TFormatSettings& settings) {
    if (format.isEmpty())
        return CurrToStr(value, settings);
    // The amount is already exact decimal digits, so the 15-digit step of FormatFloat is not
    // needed.
    return FormatFloatRec(format, CurrToDecimal(value, 4), settings);
}

} // namespace plat
