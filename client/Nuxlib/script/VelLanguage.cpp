#include "script/VelLanguage.h"

#include "core/Utils.h"

#include "platform/Format.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <charconv>
#include <string>

namespace nux {

using plat::Variant;

namespace {

struct TKeyword {
    const char16_t* Word;
    TTokenKind Kind;
};

constexpr TKeyword Keywords[] = {
    {u"IF", tkIf},
    {u"THEN", tkThen},
    {u"BEGIN", tkBegin},
    {u"END", tkEnd},
    {u"REPEAT", tkRepeat},
    {u"UNTIL", tkUntil},
    {u"WHILE", tkWhile},
    {u"DO", tkDo},
    {u"ELSE", tkElse},
    {u"OR", tkOr},
    {u"AND", tkAnd},
    {u"XOR", tkXor},
    {u"VAR", tkVar},
    {u"FOR", tkFor},
    {u"TO", tkTo},
    {u"DOWNTO", tkDownto},
    {u"USES", tkUses},
    {u"BREAK", tkBreak},
    {u"CONTINUE", tkContinue},
    {u"EXIT", tkExit},
    {u"NOT", tkNot},
    {u"TRY", tkTry},
    {u"EXCEPT", tkExcept},
    {u"FINALLY", tkFinally},
    {u"ON", tkOn},
    {u"PROCEDURE", tkProcedure},
    {u"FUNCTION", tkFunction},
    {u"CASE", tkCase},
    {u"OF", tkOf},
    {u"RAISE", tkRaise},
};

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c) {
    return isDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// The reader's two cursor steps over a 1-based position; past the end reads as NUL.
class TCursor {
public:
    TCursor(const QString& text, qint32& pos, qint32& line) : FText(text), FPos(pos), FLine(line) {}

    QChar Next() {
        const QChar c = FPos >= 1 && FPos <= FText.size() ? FText[FPos - 1] : QChar(0);
        ++FPos;
        if (c == u'\n')
            ++FLine;
        return c;
    }
    void Prev() {
        --FPos;
        if (FPos >= 1 && FPos <= FText.size() && FText[FPos - 1] == u'\n')
            --FLine;
    }

private:
    const QString& FText;
    qint32& FPos;
    qint32& FLine;
};

// The number grammar of the platform's Val: digits, an optional fraction, an optional exponent.
bool isValidFloatText(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return i - start;
    };
    if (digits() == 0)
        return false;
    if (i < n && text[i] == u'.') {
        ++i;
        digits();
    }
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

double floatFromText(const QString& text) {
    if (isValidFloatText(text)) {
        const std::string utf8 = text.toStdString();
        double value = 0;
        const auto [end, error] = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
        if (error == std::errc() && end == utf8.data() + utf8.size())
            return value;
        // Too small for a double reads as zero, as the platform's extended value stored in one does.
        if (error == std::errc::result_out_of_range && utf8.find("e-") != std::string::npos)
            return 0.0;
        if (error == std::errc::result_out_of_range && utf8.find("E-") != std::string::npos)
            return 0.0;
    }
    throw plat::EConvertError(plat::Format(plat::SysConst::SInvalidFloat, {text}));
}

void readNumber(TCursor& cursor, QChar c, TToken& Token) {
    QString text;
    if (c == u'$') {
        // Hexadecimal digits after '$', always an integer.
        text += c;
        for (c = cursor.Next(); isHexDigit(c); c = cursor.Next())
            text += c;
        cursor.Prev();
        Token.IdentStr = text;
        Token.Value = plat::StrToInt(text);
        return;
    }
    bool isFloat = false;
    bool exponentMark = false;
    for (;;) {
        if (c == u'.')
            isFloat = true;
        if (c == u'E' || c == u'e') {
            isFloat = true;
            exponentMark = true;
        } else {
            exponentMark = false;
        }
        text += c;
        c = cursor.Next();
        const bool sign = c == u'+' || c == u'-';
        if (!exponentMark && sign)
            break;
        if (!(sign || c == u'.' || isDigit(c) || c == u'E' || c == u'e'))
            break;
    }
    cursor.Prev();
    Token.IdentStr = text;
    if (isFloat)
        Token.Value = floatFromText(text);
    else
        Token.Value = plat::StrToInt(text);
}

void readString(TCursor& cursor, QChar c, TToken& Token) {
    QString value;
    for (;;) {
        if (c == u'\'') {
            for (;;) {
                c = cursor.Next();
                if (c.isNull()) { // the text ends inside the quotes: the literal ends there
                    cursor.Prev();
                    break;
                }
                if (c == u'\'') {
                    if (cursor.Next() == u'\'') {
                        value += u'\'';
                        continue;
                    }
                    cursor.Prev();
                    break;
                }
                value += c;
            }
        } else if (c == u'#') {
            quint32 code = 0;
            for (c = cursor.Next(); isDigit(c); c = cursor.Next())
                code = (code * 10 + quint32(c.unicode() - u'0')) & 0xFFFF;
            cursor.Prev();
            value += QChar(char16_t(code));
        } else {
            cursor.Prev();
            break;
        }
        c = cursor.Next();
    }
    Token.Kind = tkConst;
    Token.Value = value;
    Token.IdentStr = LangStr(value);
}

// Blanks, line breaks and the three comment forms. Returns the first character of the token.
QChar skipBlanks(TCursor& cursor) {
    for (;;) {
        QChar c = cursor.Next();
        switch (c.unicode()) {
        case u'\t':
        case u'\n':
        case u'\r':
        case u' ':
            continue;
        case u'{':
            do {
                c = cursor.Next();
                if (c.isNull())
                    RaiseMacroError(SUnexpectedEndOfMacro, {});
            } while (c != u'}');
            continue;
        case u'/':
            if (cursor.Next() != u'/') {
                cursor.Prev();
                return c;
            }
            // A line comment ends at a carriage return or a line feed: texts kept as N-strings
            // have bare line feeds.
            do
                c = cursor.Next();
            while (c != u'\r' && c != u'\n' && !c.isNull());
            if (c.isNull())
                cursor.Prev();
            continue;
        case u'(':
            if (cursor.Next() != u'*') {
                cursor.Prev();
                return c;
            }
            for (;;) {
                c = cursor.Next();
                if (c.isNull())
                    RaiseMacroError(SUnexpectedEndOfMacro, {});
                if (c == u'*') {
                    if (cursor.Next() == u')')
                        break;
                    cursor.Prev();
                }
            }
            continue;
        default:
            return c;
        }
    }
}

// The signs that are tokens by themselves; none for any other character.
const TTokenKind* singleSign(QChar c) {
    static constexpr struct {
        char16_t Sign;
        TTokenKind Kind;
    } signs[] = {{u'=', tkEqual},     {u'.', tkPoint},     {u'/', tkDivide},     {u';', tkSemicolon},
                 {u'(', tkOpenBrace}, {u'[', tkOpenBrace}, {u')', tkCloseBrace}, {u']', tkCloseBrace},
                 {u'-', tkMinus},     {u'+', tkPlus},      {u',', tkComma},      {u'*', tkMultiply}};
    for (const auto& sign : signs) {
        if (c == sign.Sign)
            return &sign.Kind;
    }
    return nullptr;
}

// A sign that the next character may extend into a sign of two: the two when it does, else the
// sign alone (the character read too far is stepped back over).
struct TSignPair {
    char16_t Second;
    TTokenKind Kind;
};

void readSign(TCursor& cursor, TToken& Token, TTokenKind single, std::initializer_list<TSignPair> pairs) {
    const QChar d = cursor.Next();
    for (const TSignPair& pair : pairs) {
        if (d == pair.Second) {
            Token.Kind = pair.Kind;
            Token.IdentStr += d;
            return;
        }
    }
    cursor.Prev();
    Token.Kind = single;
}

} // namespace

void RaiseMacroError(QStringView Format, std::initializer_list<plat::TVarRec> Args) {
    throw EMacroError(Args.size() == 0 ? Format.toString() : plat::Format(Format, Args));
}

void ReadToken(const QString& Text, qint32& Pos, qint32& Line, TToken& Token) {
    TCursor cursor(Text, Pos, Line);
    const QChar c = skipBlanks(cursor);
    Token.Line = Line;
    Token.IdentStr = QString(c);
    Token.Value = Variant();
    if (const TTokenKind* kind = singleSign(c)) {
        Token.Kind = *kind;
        return;
    }
    switch (c.unicode()) {
    case 0:
        Token.Kind = tkEOF;
        Token.IdentStr = QStringLiteral("(EOF)");
        return;
    case u':':
        readSign(cursor, Token, tkColon, {{u'=', tkEqColon}});
        return;
    case u'<':
        readSign(cursor, Token, tkLess, {{u'=', tkLessEqual}, {u'>', tkNotEqual}});
        return;
    case u'>':
        readSign(cursor, Token, tkGreat, {{u'=', tkGreatEqual}});
        return;
    case u'\'':
    case u'#':
        readString(cursor, c, Token);
        return;
    default:
        break;
    }
    if (isAsciiLetter(c) || c == u'_') {
        QString word(c);
        QChar d;
        for (d = cursor.Next(); isAsciiLetter(d) || isDigit(d) || d == u'_'; d = cursor.Next())
            word += d;
        cursor.Prev();
        Token.IdentStr = plat::UpperCase(word);
        Token.Kind = tkIdent;
        for (const TKeyword& keyword : Keywords) {
            if (Token.IdentStr == QStringView(keyword.Word)) {
                Token.Kind = keyword.Kind;
                break;
            }
        }
        return;
    }
    if (isDigit(c) || c == u'$') {
        Token.Kind = tkConst;
        readNumber(cursor, c, Token);
        return;
    }
    RaiseMacroError(SUnexpectedSymbol, {QString(c), int(c.unicode())});
}

} // namespace nux
