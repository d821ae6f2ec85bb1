/*
 * Runs short scripts against the System module and compares the values or error texts they give.
 * Tables of single expressions go through expectValues, which brings Common and System into scope
 * and holds Russian format settings. Tests that need several statements, or objects made in C++,
 * use a ScriptHost directly and run without those settings: Run returns what the script put in R,
 * and Error returns the message of a script that fails. The message box presenter, the script
 * classes and the library folder are set outside the host, so the tests that change them put them
 * back at the end.
 */
#include "ScriptHost.h"

#include "script/VelXMLUtils.h"

#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QFileInfo>
#include <QWidget>

#include <dlfcn.h>

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::MessageOf;
using nux::test::ScriptHost;
using plat::Variant;

// The settings object lives as long as this call, so decimal commas, thousands separators and
// dates are read and written the Russian way for these cases alone. A case holds an expression,
// its value and, for one that must fail, the error text.
void expectValues(std::initializer_list<nux::test::TExpressionCase> cases) {
    const plat::TScopedFormatSettings russian(plat::TFormatSettings::Russian());
    nux::test::ExpectValues(QStringLiteral("USES Common, System;"), cases);
}

// Positions count from 1, and the functions differ on what lies outside the text. Copy from 0
// starts at the first character and Insert at 0 goes in front, but Delete at 0 changes nothing. A
// count that runs past the end is cut, so Copy('abcdef', 5, 100) gives 'ef'. Ord wants exactly one
// character and gives an empty value for 'ab'. MkFIO shortens to initials when the first argument
// has text; without it, the other two are written in full.
TEST(SystemModule, Strings) {
    expectValues({
        {"String(12) + String(Null)", "12"},
        {"Chr(1046)", u"Ж"},
        {"Ord('A')", 65},
        {"Ord('ab')", Variant()},
        {"Ord('')", Variant()},
        {"Length('абв')", 3},
        {"Pos('c', 'abcabc')", 3},
        {"Pos('z', 'abc')", 0},
        {"Copy('abcdef', 2, 3)", "bcd"},
        {"Copy('abcdef', 0, 2)", "ab"},
        {"Copy('abcdef', 5, 100)", "ef"},
        {"Copy('abcdef', 9, 1)", ""},
        {"Copy('abcdef', 2, -1)", ""},
        {"Delete('abcdef', 2, 3)", "aef"},
        {"Delete('abcdef', 5, 100)", "abcd"},
        {"Delete('abcdef', 0, 2)", "abcdef"},
        {"Delete('abcdef', 7, 1)", "abcdef"},
        {"Delete('abcdef', 2, 0)", "abcdef"},
        {"Insert('xy', 'abc', 2)", "axybc"},
        {"Insert('xy', 'abc', 0)", "xyabc"},
        {"Insert('xy', 'abc', 99)", "abcxy"},
        {"Trim(#9' a b '#13)", "a b"},
        {"UpperCase('абв abc')", u"АБВ ABC"},
        {"LowerCase('АБВ ABC')", u"абв abc"},
        {"UpcaseFirst('иван')", u"Иван"},
        {"UpcaseFirst('')", ""},
        {"XMLEncode('<a&\"b\">')", "&lt;a&amp;&quot;b&quot;&gt;"},
        {"MkFIO('Иванов', 'Пётр', 'Сидорович')", u"Иванов П.С."},
        {"MkFIO('', 'Пётр', 'Сидорович')", u"Пётр Сидорович"},
        {"MkFIO('Иванов', '', '')", u"Иванов"},
        {"IsEmpty(Unassigned)", true},
        {"IsEmpty('')", false},
        {"Length()", {}, "Error at line 1: 'LENGTH': Wrong number of parameters passed"},
    });
}

// A sign, a space or a decimal point makes the answer false, even where the text would convert to
// a whole number, as '-5' would. Null and Unassigned give false as well and do not raise.
TEST(SystemModule, IsIntegerTakesDigitsOnly) {
    expectValues({
        {"IsInteger('123')", true},
        {"IsInteger(123)", true},
        {"IsInteger('-5')", false},
        {"IsInteger('+5')", false},
        {"IsInteger('')", false},
        {"IsInteger('12.0')", false},
        {"IsInteger(' 1')", false},
        {"IsInteger(Null)", false},
        {"IsInteger(Unassigned)", false},
    });
}

// The second argument picks the layout, from 0 for the shortest form to 4 for currency. In layout
// 1 the third argument counts significant digits and the fourth exponent digits: 1234.5 with 5 and
// 3 gives 1,2345E+003. In layouts 2 to 4 the fourth is the number of decimals. The thousands
// separator is a no-break space, U+00A0, so an ordinary space in the expected text would not
// match. An empty text gives an empty text, while Null raises.
TEST(SystemModule, FloatToStrFFormatsUnderTheRussianSeparators) {
    expectValues({
        {"FloatToStrF(1234.5, 0, 15, 0)", u"1234,5"},
        {"FloatToStrF(1234.5, 1, 5, 3)", u"1,2345E+003"},
        {"FloatToStrF(1234.5, 2, 15, 2)", u"1234,50"},
        {"FloatToStrF(1234.5, 3, 15, 2)", u"1\u00a0234,50"},
        {"FloatToStrF(1234.5, 4, 15, 2)", u"1\u00a0234,50 р."},
        {"FloatToStrF('', 2, 15, 2)", ""},
        {"FloatToStrF(Null, 2, 15, 2)",
         {},
         "Error at line 1: 'FLOATTOSTRF': Could not convert variant of type (Null) into type "
         "(UnicodeString)"},
    });
}

TEST(SystemModule, SDF2ArrayReadsCommaText) {
    ScriptHost host;
    // Turns the script array back into a string list and checks on the way that its lower bound is
    // 0. An empty text gives an array whose upper bound is below 0, so the loop does not run and
    // the list stays empty.
    const auto items = [&](const char* text) {
        const Variant a =
            host.Run(QStringLiteral("USES System; R := SDF2Array('%1');").arg(QString::fromUtf8(text)));
        QStringList out;
        EXPECT_EQ(plat::VarArrayLowBound(a, 1), 0);
        for (int i = 0; i <= plat::VarArrayHighBound(a, 1); ++i)
            out << plat::VarArrayGet(a, {i}).AsString();
        return out;
    };
    EXPECT_EQ(items("a,b,c"), (QStringList{"a", "b", "c"}));
    // A space outside quotes separates items just as a comma does. Quotes keep both inside an
    // item, as the next check shows, and two commas in a row make an empty item.
    EXPECT_EQ(items("a b,c"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(items("\"a b\",\"c,d\""), (QStringList{"a b", "c,d"}));
    EXPECT_EQ(items("a,,b"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(items(""), QStringList{});
}

// Round takes a half to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Frac keeps the sign of
// its argument. Day and month are checked in one number: 9 + 3 * 100 = 309. DayOfWeek runs from 1
// for Sunday to 7 for Saturday. GetAge counts completed years, so the day before the 24th birthday
// still gives 23. Exp(-1000) is too small to represent and gives 0 without an error, while
// Exp(1000) overflows and raises.
TEST(SystemModule, NumbersAndDates) {
    const Variant jan2 = Variant::FromDateTime(plat::EncodeDate(2024, 1, 2));
    expectValues({
        {"Round(2.5)", 2},
        {"Round(3.5)", 4},
        {"Round(-2.5)", -2},
        {"Round(2.6)", 3},
        {"Abs(-3)", 3.0},
        {"Frac(2.75)", 0.75},
        {"Frac(-2.75)", -0.75},
        {"Exp(0)", 1.0},
        {"Ln(1)", 0.0},
        {"EncodeDate(2024, 1, 2)", jan2},
        {"Day(EncodeDate(2024, 3, 9)) + Month(EncodeDate(2024, 3, 9)) * 100", 309},
        {"Year(EncodeDate(2024, 3, 9))", 2024},
        // 7 January 2024 was a Sunday.
        {"DayOfWeek(EncodeDate(2024, 1, 7))", 1},
        {"DayOfWeek(EncodeDate(2024, 1, 13))", 7},
        {"DateTime('02.01.2024')", jan2},
        {"GetAge(EncodeDate(2000, 5, 10), EncodeDate(2024, 5, 9))", 23},
        {"GetAge(EncodeDate(2000, 5, 10), EncodeDate(2024, 5, 10))", 24},
        {"Now(1)", {}, "Error at line 1: 'NOW': Wrong number of parameters passed"},
    });
    // A finite argument whose result is no finite number raises, as the floating-point unit does.
    expectValues({
        {"Ln(-1)", {}, "Error at line 1: 'LN': Invalid floating point operation"},
        {"Ln(0)", {}, "Error at line 1: 'LN': Floating point division by zero"},
        {"Arcsin(2)", {}, "Error at line 1: 'ARCSIN': Invalid floating point operation"},
        {"Arccos(-1.5)", {}, "Error at line 1: 'ARCCOS': Invalid floating point operation"},
        {"Exp(1000)", {}, "Error at line 1: 'EXP': Floating point overflow"},
        {"Exp(-1000)", 0.0},
        {"Arctan(1) * 4", M_PI},
        {"Sin(0) + Cos(0) + Tan(0)", 1.0},
    });
    ScriptHost host;
    // Taken ahead of the script, so the script's Now can't be smaller.
    const double before = plat::Now();
    const Variant now = host.Run("USES System; R := Now;");
    EXPECT_EQ(now.Kind(), plat::VariantKind::Date);
    EXPECT_GE(now.AsDouble(), before);
    // The whole part of a date value is the day and the fraction the time, so Date is Now rounded
    // down.
    EXPECT_EQ(host.Run("USES System; R := Date;").AsDouble(),
              std::floor(host.Run("USES System; R := Now;").AsDouble()));
}

// ArrayCreate takes a low and a high bound for each dimension: (0, 1, 5, 9) makes two dimensions,
// 0 to 1 and 5 to 9, and a single bound is refused. Dimensions are numbered from 1 when their
// bounds are asked for. Array(...) starts at 0, so three items end at 2 and an empty array has the
// bounds 0 and -1.
TEST(SystemModule, Arrays) {
    expectValues({
        {"High(Array(1, 2, 3))", 2},
        {"Low(Array())", 0},
        {"High(Array())", -1},
        {"ArrayDimCount(ArrayCreate(0, 1, 5, 9))", 2},
        {"ArrayLowBound(ArrayCreate(0, 1, 5, 9), 2)", 5},
        {"ArrayHighBound(ArrayCreate(0, 1, 5, 9), 2)", 9},
        {"IsArray(Array(1))", true},
        {"IsArray(1)", false},
        {"ArrayCreate(0)", {}, "Error at line 1: 'ARRAYCREATE': Wrong number of parameters passed"},
    });
    ScriptHost host;
    // Element 1 was not assigned and reads as an empty value, which String turns into an empty
    // text. The sum is therefore just 'x'.
    EXPECT_EQ(host.Run("USES System; VAR a = ArrayCreate(1, 3); a[3] := 'x'; R := a[3] + String(a[1]);"),
              Variant("x"));
}

TEST(SystemModule, ConstantsInRegistrationOrder) {
    expectValues({
        {"IDYES", 6},
        {"MB_YESNOCANCEL + MB_ICONQUESTION + MB_DEFBUTTON2", 3 + 32 + 256},
        {"MB_SERVICE_NOTIFICATION_NT3X", 262144},
        {"MB_MISCMASK", 49152},
        {"coForm", 2},
        {"ftUnknown", 0},
        {"ftWideString", 24},
        {"ftGuid", 35},
        {"Cur810 + ' ' + SubCur810", u"рублей копеек"},
        {"Cur840 + ' ' + SubCur840", u"долларов центов"},
    });
    // A fresh environment, so Common can be there at the end only because registering System
    // brought it in.
    const IEnvironsPtr env = CreateEnvirons();
    RegisterSystemModule(env);
    auto* system = env->GetModule("System")->AsIdentList();
    ASSERT_NE(system, nullptr);
    // Pins the number of names in the module, 146 in all. Adding or removing a name in System
    // means changing this sum.
    EXPECT_EQ(system->GetCount(), 87 + 59);
    EXPECT_NE(env->GetModule("Common"), nullptr);
}

TEST(SystemModule, ExceptionsAndClasses) {
    ScriptHost host;
    EXPECT_EQ(host.Run("USES System; TRY RAISE Exception('боль'); EXCEPT R := ExceptObject.Message; END;"),
              Variant(u"боль"));
    // Outside an EXCEPT block there is no current exception, and ExceptObject is empty.
    EXPECT_EQ(host.Run("USES System; R := IsEmpty(ExceptObject);"), Variant(true));
    // ClassIs ignores the case of the name and accepts ancestors too: the error is both an
    // EConvertError and an Exception, but no EMathError.
    EXPECT_EQ(host.Run("USES System, Test; TRY Fail('x'); EXCEPT "
                       "R := String(ClassIs(ExceptObject, 'econverterror')) + String(ClassIs(ExceptObject, "
                       "'Exception')) "
                       "+ String(ClassIs(ExceptObject, 'EMathError')); END;"),
              Variant("TrueTrueFalse"));
    EXPECT_EQ(host.Run("USES System; R := ClassIs(List(), 'TScriptList');"), Variant(true));
    EXPECT_EQ(MessageOf<EMessage>([&] { host.Run("USES System;\nErrMsg('Нельзя');"); }), u"Нельзя");
}

TEST(SystemModule, MessageBoxGoesThroughThePresenter) {
    QStringList asked;
    // The presenter writes to the local list through a reference, so the previous one has to be
    // back in place before this test returns. It answers IDYES, which makes the comparison in the
    // script true.
    const plat::TMessageBoxPresenter previous =
        plat::SetMessageBoxPresenter([&](const QString& text, const QString& caption, unsigned flags) {
            // Text and caption are filled in by one call, so a percent mark in the text can't be
            // taken for the caption's place. The flags follow as a number: 4 + 32 = 36.
            asked << QStringLiteral("%1|%2|%3").arg(text, caption).arg(flags);
            return plat::IDYES;
        });
    ScriptHost host;
    EXPECT_EQ(
        host.Run("USES System; R := MessageBox('Удалить?', 'Вопрос', MB_YESNO + MB_ICONQUESTION) = IDYES;"),
        Variant(true));
    plat::SetMessageBoxPresenter(previous);
    EXPECT_EQ(asked, QStringList{u"Удалить?|Вопрос|36"_qs});
}

class TGadget : public QObject {
public:
    using QObject::QObject;
};

TEST(SystemModule, CreateObjectMakesRegisteredClassesByName) {
    // The object name shows that the value came from this factory. The scripts below ask for the
    // class as 'tgadget' too, since the name is matched in any case.
    RegisterScriptClass("TGadget", [] {
        auto* o = new QObject;
        o->setObjectName("made");
        return o;
    });
    ScriptHost host;
    EXPECT_EQ(host.Run("USES System; VAR g = CreateObject('tgadget'); R := g.objectName;"), Variant("made"));
    // A second argument of 3 gives an empty value and no error.
    EXPECT_EQ(host.Run("USES System; R := IsEmpty(CreateObject('TGadget', 3));"), Variant(true));
    EXPECT_EQ(host.Error("USES System; R := CreateObject('TNothing');"),
              "Error at line 1: 'CREATEOBJECT': Class TNothing not found");
    // With coForm the made object has to be a widget. The factory returns a plain QObject, so the
    // cast is refused.
    EXPECT_EQ(host.Error("USES System; R := CreateObject('TGadget', coForm);"),
              "Error at line 1: 'CREATEOBJECT': Invalid class typecast");
    RegisterScriptClass("TGadgetForm", [] { return new QWidget; });
    // A form is shown as soon as it is made and its wrapper does not destroy it. Whoever asked for
    // it owns the widget, which is why the test deletes it below.
    const Variant form = host.Run("USES System; R := CreateObject('TGadgetForm', coForm);");
    auto* wrapper = dynamic_cast<IObjectInterator*>(form.ObjectValue().get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_FALSE(wrapper->GetAutoDestroy());
    auto* instance = dynamic_cast<TComponentInstance*>(wrapper->GetInstance().get());
    ASSERT_NE(instance, nullptr);
    auto* widget = qobject_cast<QWidget*>(instance->Object());
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    delete widget;
    // The registry is not tied to the host, so the names are taken out for the tests that follow.
    UnregisterScriptClass("TGadget");
    UnregisterScriptClass("TGadgetForm");
}

TEST(SystemModule, CreateOleObjectMakesXmlDocumentsOnly) {
    ScriptHost host;
    // The document takes the usual DOM calls from script. The attribute set afterwards appears
    // behind the one that was parsed.
    EXPECT_EQ(host.Run("USES System; VAR d = CreateOleObject('Msxml2.DOMDocument');\n"
                       "d.loadXML('<R a=\"1\"><C/></R>');\n"
                       "d.documentElement.setAttribute('b', '2');\n"
                       "R := d.documentElement.xml + '|' + d.documentElement.firstChild.nodeName;"),
              Variant("<R a=\"1\" b=\"2\"><C/></R>|C"));
    // Malformed XML makes loadXML return false and does not raise. The other class name works as
    // well, and in lower case.
    EXPECT_EQ(host.Run("USES System; R := CreateOleObject('microsoft.xmldom').loadXML('<no');"),
              Variant(false));
    try {
        host.Run("USES System; R := CreateOleObject('Excel.Application');");
        ADD_FAILURE() << "no error";
    } catch (const plat::EOleSysError& e) {
        // The script prefix is added to the message, while the exception keeps its type and its
        // system error code.
        EXPECT_EQ(e.Message(), "Error at line 1: 'CREATEOLEOBJECT': Invalid class string");
        EXPECT_EQ(e.ErrorCode(), qint32(0x800401F3));
    }
    // Registering a factory makes a further name known to CreateOleObject, again matched in any
    // case. Methods of the object are then called by name, and Twice(21) gives 42.
    RegisterAutomationClass("Test.Disp", [] { return std::make_shared<nux::test::TDispatchObject>(); });
    EXPECT_EQ(host.Run("USES System; R := CreateOleObject('TEST.DISP').Twice(21);"), Variant(42));
}

TEST(SystemModule, LoadLibraryGivesSmallHandlesAndRefusesPaths) {
    // The folder the C library's maths came from.
    Dl_info info{};
    // dladdr tells which file a function was loaded from. The inner cast picks the double overload
    // of nextafter, whose name alone would be ambiguous.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double, double)>(&::nextafter)), &info),
              0);
    SetScriptLibraryFolder(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
    ScriptHost host;
    EXPECT_EQ(host.Run("USES System; R := LoadLibrary('libm.so.6');"), Variant(1));
    // Asking for the same library again gives the same handle, and a library that can't be found
    // gives 0, not an error.
    EXPECT_EQ(host.Run("USES System; R := LoadLibrary('libm.so.6');"), Variant(1));
    EXPECT_EQ(host.Run("USES System; R := LoadLibrary('libnothing.so');"), Variant(0));
    // A name with a folder in it gives 0, whether the path is absolute or relative, although the
    // bare file name loads.
    EXPECT_EQ(host.Run("USES System; R := LoadLibrary('/lib/x86_64-linux-gnu/libm.so.6');"), Variant(0));
    EXPECT_EQ(host.Run("USES System; R := LoadLibrary('../libm.so.6');"), Variant(0));
    EXPECT_EQ(host.Run("USES System; R := LoadPackage('libdl.so.2');"), Variant(1));
    // Clears the folder, which is kept outside the host and would otherwise stay set for later
    // tests.
    SetScriptLibraryFolder(QString());
}

} // namespace
