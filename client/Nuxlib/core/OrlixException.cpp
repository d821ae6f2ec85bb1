/*
 * Builds exceptions that carry an error code, details, a creation time and a call stack, and
 * raises them from checks on texts and input controls. The value constructors and the factories
 * all end in Init, which stores bare return addresses; turning them into names is left to
 * CallStack. A text check first works out the set of bits the text satisfies and then compares it
 * with the bits asked for. Numbered message texts sit in one process-wide table behind a
 * read-write lock, which the resource factories read.
 */
#include "core/OrlixException.h"

#include "core/Utils.h"
#include "platform/SysUtils.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QReadWriteLock>
#include <QTextEdit>

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>

namespace nux {

namespace {

// --- numbered resources -------------------------------------------------------------

struct TResourceTable {
    // Registration takes this lock for writing and look-up takes it for reading, so look-ups do
    // not block one another.
    QReadWriteLock lock;
    QHash<int, QString> texts;
};

// The table is built on the first call, so texts can be registered even while other static objects
// are still being constructed.
TResourceTable& resourceTable() {
    static TResourceTable table;
    return table;
}

// --- call stacks --------------------------------------------------------------------

constexpr int MaxStackFrames = 64;

// Kept out of line so that it has a frame of its own. Inlined, the frame dropped below would be
// the caller's.
[[gnu::noinline]] std::shared_ptr<const std::vector<void*>> captureStack() {
    void* frames[MaxStackFrames];
    // At most 64 frames are stored, innermost first; a deeper stack loses its outermost callers.
    const int count = backtrace(frames, MaxStackFrames);
    // The first frame is this function.
    const int first = count > 1 ? 1 : 0;
    return std::make_shared<const std::vector<void*>>(frames + first, frames + count);
}

// "module(mangled+0x1f) [0x...]" with the mangled name made readable.
QString readableFrame(const char* symbol) {
    const QByteArray text(symbol);
    const qsizetype open = text.indexOf('(');
    const qsizetype plus = text.indexOf('+', open);
    // Also covers a symbol without a name, such as "module(+0x1f)", where the plus follows the
    // bracket directly. Such a line is returned unchanged.
    if (open < 0 || plus <= open + 1)
        return QString::fromUtf8(text);
    const QByteArray mangled = text.mid(open + 1, plus - open - 1);
    int status = 0;
    // With no buffer passed in, the function allocates the result with malloc, hence std::free. A
    // name that is not a mangled C++ one gives a non-zero status, and the frame keeps its original
    // text.
    char* demangled = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    if (status != 0 || !demangled) {
        std::free(demangled);
        return QString::fromUtf8(text);
    }
    const QString result = QString::fromUtf8(text.left(open + 1)) + QString::fromUtf8(demangled) +
                           QString::fromUtf8(text.mid(plus));
    std::free(demangled);
    return result;
}

// --- value checks -------------------------------------------------------------------

enum : qint32 {
    CheckFloat = 1,
    CheckFourDecimals = 2,
    CheckInt64 = 4,
    CheckPositive = 8,
    CheckNotNegative = 16,
    CheckNotPositive = 32,
    CheckNegative = 64,
    CheckZero = 128,
    CheckNotZero = 256,
    // Wider than the nine checks above: 512, 1024 and 2048 count as asked for, but no check ever
    // sets them, so they fail.
    CheckedBits = 0xFFF,
};

// Rounding to four decimals must give the same text as the number itself. Rounding is to
// the nearest even Int64, as the platform's Round; numbers beyond Int64 fail the check.
bool hasAtMostFourDecimals(double value) {
    const double scaled = value * 10000;
    // Written as a negated "less than" so that NaN is refused too. The bound is 2^63, beyond which
    // the conversion to qint64 is undefined.
    if (!(std::fabs(scaled) < 9223372036854775808.0))
        return false;
    const qint64 rounded = qint64(std::nearbyint(scaled));
    try {
        // Texts are compared because the scaled binary product may miss a whole number by a hair.
        // 1.25 becomes 12500 and reads back as 1.25; 1.23456 becomes 12346 and reads back as
        // 1.2346, so it fails.
        return plat::FloatToStr(double(rounded) / 10000) == plat::FloatToStr(value);
    } catch (const plat::Exception&) {
        return false;
    }
}

// Collects every check the text satisfies, not just those asked for. "-3" gives 1 + 2 + 4 + 32 +
// 64 + 256 = 359; asked for 4 and 8 together (12), 359 & 12 is 4, so the value fails.
qint32 passedChecks(const QString& value, qint32 flags) {
    if ((flags & CheckedBits) == 0)
        return 0;
    double number = 0;
    if (!plat::TryStrToFloat(value, number))
        return 0;
    qint32 passed = CheckFloat;
    if (hasAtMostFourDecimals(number))
        passed |= CheckFourDecimals;
    qint64 integer = 0;
    // Parsed from the text and not from the double, which cannot hold every integer above 2^53.
    if (plat::TryStrToInt64(value, integer))
        passed |= CheckInt64;
    if (number > 0)
        passed |= CheckPositive;
    if (number >= 0)
        passed |= CheckNotNegative;
    if (number <= 0)
        passed |= CheckNotPositive;
    if (number < 0)
        passed |= CheckNegative;
    passed |= number == 0 ? CheckZero : CheckNotZero;
    return passed;
}

// Flags of 0 ask for nothing and pass for any text, even one that is no number.
bool passes(const QString& value, qint32 flags) {
    return (passedChecks(value, flags) & flags) == flags;
}

// A control that cannot take the focus (hidden, disabled, or not focusable) is left alone.
void focusControl(QWidget* control) {
    // Leaving here skips only the focus change; the callers raise their exception all the same. A
    // control inside a hidden parent also counts as not visible.
    if (!control || !control->isVisible() || !control->isEnabled() || control->focusPolicy() == Qt::NoFocus)
        return;
    control->setFocus(Qt::OtherFocusReason);
    // These classes do not derive from one another, so each needs its own cast. Other controls
    // just receive the focus.
    if (auto* lineEdit = qobject_cast<QLineEdit*>(control))
        lineEdit->selectAll();
    else if (auto* plainTextEdit = qobject_cast<QPlainTextEdit*>(control))
        plainTextEdit->selectAll();
    else if (auto* textEdit = qobject_cast<QTextEdit*>(control))
        textEdit->selectAll();
    else if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(control))
        spinBox->selectAll();
}

} // namespace

void RegisterResourceString(int AIdent, const QString& AText) {
    TResourceTable& table = resourceTable();
    // A number registered again takes the new text.
    QWriteLocker locker(&table.lock);
    table.texts.insert(AIdent, AText);
}

QString LoadResourceString(int AIdent) {
    TResourceTable& table = resourceTable();
    QReadLocker locker(&table.lock);
    return table.texts.value(AIdent);
}

// --- EOrlixException --------------------------------------------------------------------

EOrlixException::EOrlixException(const QString& AMsg, const QString& ADetails) {
    Init(0, AMsg, ADetails);
}

EOrlixException::EOrlixException(qint32 AErrCode, const QString& AMsg, const QString& ADetails) {
    Init(AErrCode, AMsg, ADetails);
}

EOrlixException EOrlixException::CreateFmt(const QString& AMsg, std::initializer_list<plat::TVarRec> Args) {
    return CreateFmt(0, AMsg, Args, QString());
}

EOrlixException EOrlixException::CreateFmt(const QString& AMsg, std::initializer_list<plat::TVarRec> Args,
                                           const QString& ADetails) {
    return CreateFmt(0, AMsg, Args, ADetails);
}

EOrlixException EOrlixException::CreateFmt(qint32 AErrCode, const QString& AMsg,
                                           std::initializer_list<plat::TVarRec> Args) {
    return CreateFmt(AErrCode, AMsg, Args, QString());
}

EOrlixException EOrlixException::CreateFmt(qint32 AErrCode, const QString& AMsg,
                                           std::initializer_list<plat::TVarRec> Args,
                                           const QString& ADetails) {
    // The other formatting factories lead here, with code 0 and empty details where the caller
    // gave none.
    return EOrlixException(AErrCode, TryFormat(AMsg, Args), ADetails);
}

EOrlixException EOrlixException::CreateRes(int AMsgIdent, const QString& ADetails) {
    return EOrlixException(LoadResourceString(AMsgIdent), ADetails);
}

EOrlixException EOrlixException::CreateRes(TResStringRec AResStringRec, const QString& ADetails) {
    return EOrlixException(AResStringRec.toString(), ADetails);
}

EOrlixException EOrlixException::CreateResFmt(int AMsgIdent, std::initializer_list<plat::TVarRec> Args,
                                              const QString& ADetails) {
    return CreateFmt(LoadResourceString(AMsgIdent), Args, ADetails);
}

EOrlixException EOrlixException::CreateResFmt(TResStringRec AResStringRec,
                                              std::initializer_list<plat::TVarRec> Args,
                                              const QString& ADetails) {
    return CreateFmt(AResStringRec.toString(), Args, ADetails);
}

void EOrlixException::Init(qint32 AErrCode, const QString& AMsg, const QString& ADetails) {
    SetMessage(AMsg);
    FTimeStamp = plat::Now();
    FDetails = ADetails;
    FErrCode = AErrCode;
    // Taken at construction, not at the throw, so an exception built early and thrown elsewhere
    // shows where it was built. Frames of Init, the constructors and a factory may head the list.
    FStackFrames = captureStack();
}

QString EOrlixException::CallStack() const {
    if (!FStackFrames || FStackFrames->empty())
        return {};
    // Returns one malloc block that holds both the pointer array and the strings. A single free
    // releases it, and only after the lines have been copied out. Nothing is kept between calls,
    // so each call resolves the names again.
    char** symbols = backtrace_symbols(FStackFrames->data(), int(FStackFrames->size()));
    if (!symbols)
        return {};
    QStringList lines;
    for (size_t i = 0; i < FStackFrames->size(); ++i)
        lines << readableFrame(symbols[i]);
    std::free(symbols);
    return lines.join(QStringLiteral("\r\n"));
}

EOrlixAssert::EOrlixAssert(qint32 AAssertType, const QString& AErrMsg)
    : EOrlixException(AErrMsg, QString()), FAssertType(AAssertType) {}

EOrlixAssertCtrl::EOrlixAssertCtrl(qint32 AAssertType, QWidget* AControl, const QString& AErrMsg)
    : EOrlixAssert(AAssertType, AErrMsg), FControl(AControl) {}

// --- checks -----------------------------------------------------------------------------

void Assert(const QString& AValue, qint32 AFlags, const QString& AMsg) {
    if (!passes(AValue, AFlags))
        throw EOrlixAssert(AFlags, AMsg);
}

void Assert(bool ACondition, const QString& AMsg) {
    if (!ACondition)
        throw EOrlixAssert(0, AMsg);
}

void AssertCtrl(QWidget* AControl, const QString& AValue, qint32 AFlags, const QString& AMsg) {
    // A passing value returns before the focus is touched, so checking several controls in a row
    // moves the focus only to the first that fails.
    if (passes(AValue, AFlags))
        return;
    // Must come before the throw, as nothing after it would run.
    focusControl(AControl);
    throw EOrlixAssertCtrl(AFlags, AControl, AMsg);
}

void AssertCtrl(QWidget* AControl, bool ACondition, const QString& AMsg) {
    if (ACondition)
        return;
    focusControl(AControl);
    throw EOrlixAssertCtrl(0, AControl, AMsg);
}

// --- accessors --------------------------------------------------------------------------

QString GetErrorMessage(const std::exception* E) {
    return E ? plat::ExceptionMessage(*E) : QString();
}

QString GetErrorDetails(const std::exception* E) {
    // The cast gives null for a null E as well as for a foreign exception, so both end in the
    // empty text.
    const auto* orlix = dynamic_cast<const EOrlixException*>(E);
    return orlix ? orlix->Details() : QString();
}

QString GetErrorCallStack(const std::exception* E) {
    const auto* orlix = dynamic_cast<const EOrlixException*>(E);
    return orlix ? orlix->CallStack() : QString();
}

} // namespace nux
