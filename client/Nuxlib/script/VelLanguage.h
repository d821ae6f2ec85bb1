#pragma once

// The script language: its tokens and the reader that makes them from a script's text.

#include "script/MainConst.h"

#include "platform/DateTime.h"

#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace nux {

// The ordinal is the code the interpreter switches on.
enum TTokenKind : quint8 {
    tkIdent = 0,
    tkPoint = 1,
    tkEqColon = 2,
    tkConst = 3,
    tkSemicolon = 4,
    tkOpenBrace = 5,  // ( or [
    tkCloseBrace = 6, // ) or ]
    tkComma = 7,
    tkEOF = 8,
    tkPlus = 9,
    tkMinus = 10,
    tkDivide = 11,
    tkMultiply = 12,
    tkIf = 13,
    tkThen = 14,
    tkBegin = 15,
    tkEnd = 16,
    tkWhile = 17,
    tkRepeat = 18,
    tkUntil = 19,
    tkDo = 20,
    tkElse = 21,
    tkEqual = 22,
    tkLessEqual = 23,
    tkLess = 24,
    tkGreat = 25,
    tkGreatEqual = 26,
    tkNotEqual = 27,
    tkOr = 28,
    tkXor = 29,
    tkVar = 30,
    tkUses = 31,
    tkFor = 32,
    tkTo = 33,
    tkDownto = 34,
    tkBreak = 35,
    tkContinue = 36,
    tkExit = 37,
    tkNot = 38,
    tkAnd = 39,
    tkTry = 40,
    tkExcept = 41,
    tkFinally = 42,
    tkOn = 43,
    tkRaise = 44,
    tkProcedure = 45,
    tkFunction = 46,
    tkCase = 47,
    tkColon = 48,
    tkOf = 49,
};

struct TToken {
    TTokenKind Kind = tkEOF;
    // Words upper-cased, numbers as written, strings in script form, "(EOF)" at the end; error
    // messages quote it when they name the token found.
    QString IdentStr;
    // Constants only: a 32-bit integer, a double or a string.
    plat::Variant Value;
    // The line the token begins on, from 1.
    qint32 Line = 0;
};

// Syntax and language errors of scripts.
PLAT_DECLARE_EXCEPTION(EMacroError, Exception)
// EXIT: leaves the running script or procedure; a run that meets it ends normally.
PLAT_DECLARE_EXCEPTION(EExit, Exception)

// Reads the token of Text that starts at or after the 1-based character index Pos, moves Pos to
// the first character after it and Line past every line feed read. A character past the end, or
// a NUL, ends the text.
void ReadToken(const QString& Text, qint32& Pos, qint32& Line, TToken& Token);
[[noreturn]] void RaiseMacroError(QStringView Format, std::initializer_list<plat::TVarRec> Args);

} // namespace nux
