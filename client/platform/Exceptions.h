#pragma once

// The exception hierarchy of the run-time platform. Every failure of the library is one of
// these: each class knows its own name and its ancestry by name, because scripts catch
// exceptions by class name ("ON EConvertError DO ...") and the boot log writes
// "ClassName: message".

#include "platform/Format.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

namespace plat {

struct ExceptionClassInfo {
    const char* name;
    const ExceptionClassInfo* parent;
};

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(const QString& message);
    // The platform's CreateFmt: the message is Format(format, args).
    Exception(QStringView format, std::initializer_list<TVarRec> args);

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);

    QString ClassName() const;
    // True when this class or one of its ancestors has the name (letter case ignored).
    bool InheritsFrom(QStringView className) const;

    virtual const ExceptionClassInfo& ClassInfo() const { return StaticClassInfo(); }
    static const ExceptionClassInfo& StaticClassInfo();
    // A copy of the same dynamic type, for errors that are kept and raised again later.
    virtual std::unique_ptr<Exception> Clone() const;
    [[noreturn]] virtual void Raise() const;

    const char* what() const noexcept override;

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The class name of any caught exception: ours report their own, others are "Exception".
QString ExceptionClassName(const std::exception& e);
// The message of any caught exception.
QString ExceptionMessage(const std::exception& e);

} // namespace plat

// Declares what every exception class must carry: its name, its place in the ancestry,
// and copying for Clone/Raise. Use inside a class that adds fields of its own.
#define PLAT_EXCEPTION_BODY(Name, Base)                                                               \
public:                                                                                               \
    static const ::plat::ExceptionClassInfo& StaticClassInfo() {                                      \
        static const ::plat::ExceptionClassInfo info{#Name, &Base::StaticClassInfo()};                \
        return info;                                                                                  \
    }                                                                                                 \
    const ::plat::ExceptionClassInfo& ClassInfo() const override { return StaticClassInfo(); }        \
    std::unique_ptr<::plat::Exception> Clone() const override { return std::make_unique<Name>(*this); } \
    [[noreturn]] void Raise() const override { throw *this; }

// A class that adds nothing but its name.
#define PLAT_DECLARE_EXCEPTION(Name, Base)                                                            \
    class Name : public Base {                                                                        \
    public:                                                                                           \
        using Base::Base;                                                                             \
        PLAT_EXCEPTION_BODY(Name, Base)                                                               \
    };

namespace plat {

PLAT_DECLARE_EXCEPTION(EAbort, Exception)
PLAT_DECLARE_EXCEPTION(EConvertError, Exception)
PLAT_DECLARE_EXCEPTION(EInvalidCast, Exception)
PLAT_DECLARE_EXCEPTION(EAbstractError, Exception)
PLAT_DECLARE_EXCEPTION(EInvalidOperation, Exception)
PLAT_DECLARE_EXCEPTION(ENotSupportedException, Exception)
PLAT_DECLARE_EXCEPTION(EArgumentException, Exception)
PLAT_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
PLAT_DECLARE_EXCEPTION(EListError, Exception)
PLAT_DECLARE_EXCEPTION(EStringListError, Exception)

PLAT_DECLARE_EXCEPTION(EHeapException, Exception)
PLAT_DECLARE_EXCEPTION(EOutOfMemory, EHeapException)

PLAT_DECLARE_EXCEPTION(EExternal, Exception)
PLAT_DECLARE_EXCEPTION(EIntError, EExternal)
PLAT_DECLARE_EXCEPTION(EDivByZero, EIntError)
PLAT_DECLARE_EXCEPTION(ERangeError, EIntError)
PLAT_DECLARE_EXCEPTION(EIntOverflow, EIntError)
PLAT_DECLARE_EXCEPTION(EMathError, EExternal)
PLAT_DECLARE_EXCEPTION(EInvalidOp, EMathError)
PLAT_DECLARE_EXCEPTION(EZeroDivide, EMathError)
PLAT_DECLARE_EXCEPTION(EOverflow, EMathError)
PLAT_DECLARE_EXCEPTION(EUnderflow, EMathError)

PLAT_DECLARE_EXCEPTION(EVariantError, Exception)
PLAT_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantBadVarTypeError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantArrayLockedError, EVariantError)
// An operation on values that do not support it (an array or an object in arithmetic).
PLAT_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError)
// A variant array that cannot be created (bad bounds, too many elements).
PLAT_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError)

PLAT_DECLARE_EXCEPTION(EBcdException, Exception)
PLAT_DECLARE_EXCEPTION(EBcdOverflowException, EBcdException)

PLAT_DECLARE_EXCEPTION(EStreamError, Exception)
PLAT_DECLARE_EXCEPTION(EFCreateError, EStreamError)
PLAT_DECLARE_EXCEPTION(EFOpenError, EStreamError)
PLAT_DECLARE_EXCEPTION(EFilerError, EStreamError)
PLAT_DECLARE_EXCEPTION(EReadError, EFilerError)
PLAT_DECLARE_EXCEPTION(EWriteError, EFilerError)
PLAT_DECLARE_EXCEPTION(EClassNotFound, EFilerError)

PLAT_DECLARE_EXCEPTION(EDatabaseError, Exception)
PLAT_DECLARE_EXCEPTION(EEncodingError, Exception)

// An operating-system or I/O failure with its numeric error code.
class EOSError : public Exception {
public:
    EOSError(const QString& message, int errorCode) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    PLAT_EXCEPTION_BODY(EOSError, Exception)
private:
    int FErrorCode = 0;
};

class EInOutError : public Exception {
public:
    EInOutError(const QString& message, int errorCode) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }
    PLAT_EXCEPTION_BODY(EInOutError, Exception)
private:
    int FErrorCode = 0;
};

class EOleError : public Exception {
public:
    using Exception::Exception;
    PLAT_EXCEPTION_BODY(EOleError, Exception)
};

// A COM-style failure: an HRESULT beside the message.
class EOleSysError : public EOleError {
public:
    EOleSysError(const QString& message, qint32 errorCode, int helpContext = 0)
        : EOleError(message), FErrorCode(errorCode), FHelpContext(helpContext) {}
    qint32 ErrorCode() const { return FErrorCode; }
    int HelpContext() const { return FHelpContext; }
    PLAT_EXCEPTION_BODY(EOleSysError, EOleError)
private:
    qint32 FErrorCode = 0;
    int FHelpContext = 0;
};

// An error reported by an automation object, with the source that reported it.
class EOleException : public EOleSysError {
public:
    EOleException(const QString& message, qint32 errorCode, const QString& source, const QString& helpFile = {},
                  int helpContext = 0)
        : EOleSysError(message, errorCode, helpContext), FSource(source), FHelpFile(helpFile) {}
    const QString& Source() const { return FSource; }
    const QString& HelpFile() const { return FHelpFile; }
    PLAT_EXCEPTION_BODY(EOleException, EOleSysError)
private:
    QString FSource;
    QString FHelpFile;
};

// An internal invariant that failed: message "text (file, line n)", with the place kept.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const QString& text, const char* fileName, int lineNumber);
    const QString& FileName() const { return FFileName; }
    int LineNumber() const { return FLineNumber; }
    PLAT_EXCEPTION_BODY(EAssertionFailed, Exception)
private:
    QString FFileName;
    int FLineNumber = 0;
};

[[noreturn]] void RaiseAssertion(const QString& text, const char* fileName, int lineNumber);

} // namespace plat

// Checks an internal invariant; a failure throws EAssertionFailed with the source place.
#define PLAT_ASSERT(condition, text)                                                                  \
    do {                                                                                              \
        if (!(condition))                                                                             \
            ::plat::RaiseAssertion((text), __FILE__, __LINE__);                                       \
    } while (false)
