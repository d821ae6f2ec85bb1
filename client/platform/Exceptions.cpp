/*
 * Keeps each exception's message as both QString and UTF-8, and answers questions about its class
 * from static records linked child to parent. The helpers for a caught std::exception test for
 * Exception first and fall back to what std::exception offers.
 */
#include "platform/Exceptions.h"

#include "platform/SysConst.h"

namespace plat {

Exception::Exception(const QString& message) { SetMessage(message); }

Exception::Exception(QStringView format, std::initializer_list<TVarRec> args) {
    SetMessage(Format(format, std::span<const TVarRec>(args.begin(), args.size())));
}

void Exception::SetMessage(const QString& message) {
    FMessage = message;
    // Stored so that what() can hand out a pointer without allocating; that pointer holds until
    // the next SetMessage or the object's end.
    FUtf8 = message.toUtf8();
}

const ExceptionClassInfo& Exception::StaticClassInfo() {
    static const ExceptionClassInfo info{"Exception", nullptr};
    return info;
}

QString Exception::ClassName() const { return QString::fromLatin1(ClassInfo().name); }

bool Exception::InheritsFrom(QStringView className) const {
    // For an EDivByZero this compares EDivByZero, EIntError, EExternal and Exception, then stops
    // at the root's null parent.
    for (const ExceptionClassInfo* c = &ClassInfo(); c; c = c->parent)
        if (className.compare(QLatin1String(c->name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::unique_ptr<Exception> Exception::Clone() const { return std::make_unique<Exception>(*this); }

// A throw copies the static type, so a subclass without its own override would be sliced to
// Exception here.
void Exception::Raise() const { throw *this; }

const char* Exception::what() const noexcept { return FUtf8.constData(); }

QString ExceptionClassName(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->ClassName();
    return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

EAssertionFailed::EAssertionFailed(const QString& text, const char* fileName, int lineNumber)
    : Exception(SysConst::SAssertError,
                {text.isEmpty() ? SysConst::SAssertionFailed.toString() : text, QString::fromUtf8(fileName),
                 lineNumber}),
      FFileName(QString::fromUtf8(fileName)), FLineNumber(lineNumber) {}

void RaiseAssertion(const QString& text, const char* fileName, int lineNumber) {
    throw EAssertionFailed(text, fileName, lineNumber);
}

} // namespace plat
