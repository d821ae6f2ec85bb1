/*
 * Checks how script text is cut into tokens. Most cases go through a TMacro, which reads the whole
 * text when it is prepared: the tables compare the resulting tokens, or the error raised, with
 * what is expected. The last test calls ReadToken directly to check the position and line it
 * passes on from one call to the next. Token texts are normalised on the way, with identifiers in
 * upper case, so the tables give both the text and the value.
 */
#include "script/Registration.h"
#include "script/VelMacro.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using nux::TMacro;
using nux::TToken;
using nux::TTokenKind;
using plat::Variant;
using namespace nux;

// One expected token. The line defaults to 1, so the table gives it just for tokens further down.
struct Tok {
    TTokenKind kind;
    QString identStr;
    Variant value;
    qint32 line = 1;
};

// Tokens are read without an environment, hence the null pointer. The list is returned as a copy
// because the macro ends with this function.
std::vector<TToken> tokensOf(const QString& text) {
    TMacro macro(nullptr);
    macro.Set_MacroText(text);
    macro.SetPrepared(true);
    return macro.Tokens();
}

// Gives the exception's class and message in one text, so that a table row can check both. A text
// that prepares without error gives a marker that matches no expected error.
QString prepareError(const QString& text) {
    TMacro macro(nullptr);
    macro.Set_MacroText(text);
    try {
        macro.SetPrepared(true);
    } catch (const plat::Exception& e) {
        EXPECT_FALSE(macro.GetPrepared());
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    return QStringLiteral("(prepared)");
}

struct TokenCase {
    QString text;
    std::vector<Tok> tokens; // without the final (EOF)
};

// A minus is a token of its own, so '1-2' makes three, except within an exponent such as 1e-5.
// After a dollar sign E is a hex digit: $1E is 30. Quoted parts and character codes that touch
// form one string, and its text is written anew, so #65#66 becomes 'AB'. A string left open ends
// with the text. Round and square brackets share their kinds and differ in the text alone. Line
// breaks inside comments are counted, and a zero character ends the text.
TEST(Tokens, TableOfTexts) {
    const QString crlf = QStringLiteral("\r\n");
    const TokenCase cases[] = {
        {"1-2", {{tkConst, "1", 1}, {tkMinus, "-", {}}, {tkConst, "2", 2}}},
        {"x-1", {{tkIdent, "X", {}}, {tkMinus, "-", {}}, {tkConst, "1", 1}}},
        {"1e-5", {{tkConst, "1e-5", 1e-5}}},
        {"2.5E+3", {{tkConst, "2.5E+3", 2500.0}}},
        {"1.5", {{tkConst, "1.5", 1.5}}},
        {"$10", {{tkConst, "$10", 16}}},
        {"$FF $1E", {{tkConst, "$FF", 255}, {tkConst, "$1E", 30}}},
        {"2147483647", {{tkConst, "2147483647", 2147483647}}},
        {"'a''b'#13#10'c'", {{tkConst, "'a''b'#13#10'c'", QStringLiteral("a'b\r\nc")}}},
        {"#65#66", {{tkConst, "'AB'", QStringLiteral("AB")}}},
        {"#", {{tkConst, "#0", QString(QChar(0))}}},
        {"'open", {{tkConst, "'open'", QStringLiteral("open")}}},
        {"''", {{tkConst, "''", QString()}}},
        {"'Ж'", {{tkConst, "#1046", QStringLiteral("Ж")}}},
        {"beGin End mixedCase _x1",
         {{tkBegin, "BEGIN", {}}, {tkEnd, "END", {}}, {tkIdent, "MIXEDCASE", {}}, {tkIdent, "_X1", {}}}},
        {"( [ ) ]",
         {{tkOpenBrace, "(", {}}, {tkOpenBrace, "[", {}}, {tkCloseBrace, ")", {}}, {tkCloseBrace, "]", {}}}},
        {":= : <= <> < >= > = . ; , + * /",
         {{tkEqColon, ":=", {}},
          {tkColon, ":", {}},
          {tkLessEqual, "<=", {}},
          {tkNotEqual, "<>", {}},
          {tkLess, "<", {}},
          {tkGreatEqual, ">=", {}},
          {tkGreat, ">", {}},
          {tkEqual, "=", {}},
          {tkPoint, ".", {}},
          {tkSemicolon, ";", {}},
          {tkComma, ",", {}},
          {tkPlus, "+", {}},
          {tkMultiply, "*", {}},
          {tkDivide, "/", {}}}},
        {"a {c} (* d *) b", {{tkIdent, "A", {}}, {tkIdent, "B", {}}}},
        {"(**) (***) x", {{tkIdent, "X", {}}}},
        {"a // comment" + crlf + "b", {{tkIdent, "A", {}}, {tkIdent, "B", {}, 2}}},
        // Texts kept as N-strings have bare line feeds: a line comment ends there too.
        {"a // comment\nb", {{tkIdent, "A", {}}, {tkIdent, "B", {}, 2}}},
        {"a // comment", {{tkIdent, "A", {}}}},
        {"\n\nthird", {{tkIdent, "THIRD", {}, 3}}},
        {"{\n}\nx", {{tkIdent, "X", {}, 3}}},
        {"a" + QString(QChar(0)) + "b", {{tkIdent, "A", {}}}},
        {"div mod true", {{tkIdent, "DIV", {}}, {tkIdent, "MOD", {}}, {tkIdent, "TRUE", {}}}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::vector<TToken> tokens = tokensOf(c.text);
        // One more than the table gives, for the (EOF) token. The sizes must agree before the loop
        // indexes both lists.
        ASSERT_EQ(tokens.size(), c.tokens.size() + 1);
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tokens[i].Kind, c.tokens[i].kind);
            EXPECT_EQ(tokens[i].IdentStr, c.tokens[i].identStr);
            EXPECT_TRUE(plat::VarSameValue(tokens[i].Value, c.tokens[i].value))
                << testing::PrintToString(tokens[i].Value);
            // The kind is compared apart from the value, so that an integer 1 can't pass for a
            // floating point 1.0.
            EXPECT_EQ(tokens[i].Value.Kind(), c.tokens[i].value.Kind());
            EXPECT_EQ(tokens[i].Line, c.tokens[i].line);
        }
        EXPECT_EQ(tokens.back().Kind, tkEOF);
        EXPECT_EQ(tokens.back().IdentStr, QStringLiteral("(EOF)"));
    }
}

// With no text at all there is not even an (EOF) token, unlike the texts above. Code that walks
// the list can't count on a last element.
TEST(Tokens, EmptyTextPreparesToNoTokens) {
    TMacro macro(nullptr);
    macro.SetPrepared(true);
    EXPECT_TRUE(macro.GetPrepared());
    EXPECT_TRUE(macro.Tokens().empty());
}

TEST(Tokens, ErrorsCarryTheLineAndLeaveTheScriptUnprepared) {
    const struct {
        QString text;
        QString error;
    } cases[] = {
        {"{ never closed", "EMacroError: Error at line 1: Unexpected end of macro"},
        {"a\n(* open\n\n", "EMacroError: Error at line 4: Unexpected end of macro"},
        {"x := Ж", "EMacroError: Error at line 1: Unexpected symbol 'Ж'(#1046)"},
        {"\n\n  @", "EMacroError: Error at line 3: Unexpected symbol '@'(#64)"},
        {"1..2", "EConvertError: Error at line 1: '1..2' is not a valid floating point value"},
        {"1.5.3", "EConvertError: Error at line 1: '1.5.3' is not a valid floating point value"},
        {"1e", "EConvertError: Error at line 1: '1e' is not a valid floating point value"},
        {"2147483648", "EConvertError: Error at line 1: '2147483648' is not a valid integer value"},
        {"$", "EConvertError: Error at line 1: '$' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // prepareError also checks that the macro is left unprepared.
        EXPECT_EQ(prepareError(c.text), c.error);
    }
}

TEST(Tokens, CorrectedTextPreparesAfterAFailure) {
    TMacro macro(nullptr);
    macro.Set_MacroText(QStringLiteral("{"));
    EXPECT_THROW(macro.SetPrepared(true), EMacroError);
    EXPECT_FALSE(macro.GetPrepared());
    // The same macro object can be used again after a failure. The empty comment gives no token,
    // so X and (EOF) are the two.
    macro.Set_MacroText(QStringLiteral("{}x"));
    macro.SetPrepared(true);
    ASSERT_EQ(macro.Tokens().size(), 2u);
    macro.Set_MacroText(QStringLiteral("y"));
    EXPECT_FALSE(macro.GetPrepared()); // a new text unprepares
}

TEST(Tokens, ReadTokenStepsPastTheToken) {
    const QString text = QStringLiteral("ab:=\n12");
    // Positions count from 1. Both variables are read and advanced by the call, so the next call
    // goes on from where the last one ended.
    qint32 pos = 1;
    qint32 line = 1;
    TToken token;
    ReadToken(text, pos, line, token);
    EXPECT_EQ(token.IdentStr, QStringLiteral("AB"));
    // 'ab' takes positions 1 and 2, which leaves 3; ':=' takes 3 and 4, which leaves 5.
    EXPECT_EQ(pos, 3);
    ReadToken(text, pos, line, token);
    EXPECT_EQ(token.Kind, tkEqColon);
    EXPECT_EQ(pos, 5);
    ReadToken(text, pos, line, token);
    EXPECT_EQ(token.Value, Variant(12));
    // The line break at position 5 is skipped on the way to 12, so the line goes up before the
    // token is stamped with it.
    EXPECT_EQ(token.Line, 2);
    EXPECT_EQ(line, 2);
}

} // namespace
