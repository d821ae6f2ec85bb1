#pragma once

// The general exception of the host and the form modules, the value-check failures raised
// by Assert and AssertCtrl, and the accessors that read message, details and call stack
// from any exception.

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <vector>

namespace nux {

// A resource string of this build is its text; numbered resources come from the table below.
using TResStringRec = QStringView;

// Numbered string resources: the module registers its texts at start-up. A number that was
// never registered reads as an empty text, as loading a missing resource does.
void RegisterResourceString(int AIdent, const QString& AText);
QString LoadResourceString(int AIdent);

class EOrlixException : public plat::Exception {
public:
    EOrlixException(const QString& AMsg, const QString& ADetails);
    EOrlixException(qint32 AErrCode, const QString& AMsg, const QString& ADetails);

    // The Fmt forms format with TryFormat: an argument list that does not fit leaves the
    // message unformatted instead of failing.
    static EOrlixException CreateFmt(const QString& AMsg, std::initializer_list<plat::TVarRec> Args);
    static EOrlixException CreateFmt(const QString& AMsg, std::initializer_list<plat::TVarRec> Args,
                                     const QString& ADetails);
    static EOrlixException CreateFmt(qint32 AErrCode, const QString& AMsg,
                                     std::initializer_list<plat::TVarRec> Args);
    static EOrlixException CreateFmt(qint32 AErrCode, const QString& AMsg,
                                     std::initializer_list<plat::TVarRec> Args, const QString& ADetails);
    static EOrlixException CreateRes(int AMsgIdent, const QString& ADetails);
    static EOrlixException CreateRes(TResStringRec AResStringRec, const QString& ADetails);
    static EOrlixException CreateResFmt(int AMsgIdent, std::initializer_list<plat::TVarRec> Args,
                                        const QString& ADetails);
    static EOrlixException CreateResFmt(TResStringRec AResStringRec,
                                        std::initializer_list<plat::TVarRec> Args, const QString& ADetails);

    plat::TDateTime TimeStamp() const { return FTimeStamp; }
    const QString& Details() const { return FDetails; }
    qint32 ErrCode() const { return FErrCode; }
    // The stack at creation, one frame a line; symbol names are looked up on first use.
    QString CallStack() const;

    PLAT_EXCEPTION_BODY(EOrlixException, plat::Exception)

protected:
    // Every creation of this class and its subclasses passes here exactly once.
    void Init(qint32 AErrCode, const QString& AMsg, const QString& ADetails);

private:
    plat::TDateTime FTimeStamp = 0;
    QString FDetails;
    qint32 FErrCode = 0;
    // Shared by copies: the frames of one creation.
    std::shared_ptr<const std::vector<void*>> FStackFrames;
};

// A value that failed the checks asked for by Assert.
class EOrlixAssert : public EOrlixException {
public:
    EOrlixAssert(qint32 AAssertType, const QString& AErrMsg);

    // The check flags that were asked for; 0 for a plain condition.
    qint32 AssertType() const { return FAssertType; }

    PLAT_EXCEPTION_BODY(EOrlixAssert, EOrlixException)

private:
    qint32 FAssertType = 0;
};

// A failed value that belongs to an input control, which was focused before the raise.
class EOrlixAssertCtrl : public EOrlixAssert {
public:
    EOrlixAssertCtrl(qint32 AAssertType, QWidget* AControl, const QString& AErrMsg);

    // Not owned; null once the control is destroyed.
    QWidget* Control() const { return FControl.data(); }

    PLAT_EXCEPTION_BODY(EOrlixAssertCtrl, EOrlixAssert)

private:
    QPointer<QWidget> FControl;
};

// Value checks. Bits of AFlags: 1 a floating-point number (process decimal separator),
// 2 at most four decimals, 4 a 64-bit integer, 8 above 0, 16 0 or above, 32 0 or below,
// 64 below 0, 128 zero, 256 not zero. Raises EOrlixAssert(AFlags, AMsg) unless every
// check asked for passes; a text that is not a number fails them all, and a bit without a
// check always fails.
void Assert(const QString& AValue, qint32 AFlags, const QString& AMsg);
void Assert(bool ACondition, const QString& AMsg);
// As Assert, but a failure first focuses the control (selecting the whole text of an edit)
// when it can take the focus, then raises EOrlixAssertCtrl.
void AssertCtrl(QWidget* AControl, const QString& AValue, qint32 AFlags, const QString& AMsg);
void AssertCtrl(QWidget* AControl, bool ACondition, const QString& AMsg);

// The message of E; empty for null.
QString GetErrorMessage(const std::exception* E);
// The details of an EOrlixException (or subclass); empty otherwise.
QString GetErrorDetails(const std::exception* E);
// The call stack of an EOrlixException (or subclass); empty otherwise.
QString GetErrorCallStack(const std::exception* E);

} // namespace nux
