/*
 * Checks the functions a script gets from the Common module, and calls on dispatch objects made
 * directly from C++. Most cases are rows of expression and expected value, or expected error text,
 * run by a shared helper.
 */
#include "ScriptHost.h"

#include "core/NError.h"

#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::ScriptHost;
using plat::Variant;

// Puts the USES clause in front, so the rows hold bare expressions.
void expectValues(std::initializer_list<nux::test::TExpressionCase> cases) {
    nux::test::ExpectValues(QStringLiteral("USES Common;"), cases);
}

TEST(CommonModule, ConstantsAndConversions) {
    // A third entry in a row is the expected error. Numbers in text use a decimal comma, so '2,5'
    // converts but '12.34' raises. Halves round to even: 2.5 gives 2, 3.5 gives 4. Currency keeps
    // four decimals, so raw 20000 is 2. IfThen returns text and converts both branches, so a Null
    // in the one not chosen still raises.
    expectValues({
        {"true", true},
        {"FALSE", false},
        {"Null", Variant::Null()},
        {"Unassigned", Variant()},
        {"IsNull(Null)", true},
        {"IsNull(0)", false},
        {"IsNull(Unassigned)", false},
        {"Boolean(1)", true},
        {"Boolean('False')", false},
        {"Double(3)", 3.0},
        {"Double('2,5')", 2.5},
        {"Integer(2.5)", 2},
        {"Integer(3.5)", 4},
        {"Integer('x')",
         {},
         "Error at line 1: 'INTEGER': Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"Boolean(Null)",
         {},
         "Error at line 1: 'BOOLEAN': Could not convert variant of type (Null) into type (Boolean)"},
        {"StrToInt64('9000000000')", Variant(9000000000LL)},
        {"StrToInt64Def('abc', 7)", Variant(qint64(7))},
        {"StrToInt64Def('12', 7)", Variant(qint64(12))},
        {"StrToCurr('12,34')", Variant(plat::StrToCurr("12,34"))},
        {"StrToCurrDef('x', 2)", Variant(plat::Currency::FromRaw(20000))},
        {"StrToCurr('12.34')",
         {},
         "Error at line 1: 'STRTOCURR': '12.34' is not a valid floating point value"},
        {"IfThen(2 > 1, 1, 2)", QStringLiteral("1")},
        {"IfThen(0, 1, 2.5)", QStringLiteral("2,5")},
        {"IfThen(true, 'a', Null)",
         {},
         "Error at line 1: 'IFTHEN': Could not convert variant of type (Null) into type (UnicodeString)"},
        {"IfThen(true, 'a')", {}, "Error at line 1: 'IFTHEN': Wrong number of parameters passed"},
        {"IsNull()", {}, "Error at line 1: 'ISNULL': Wrong number of parameters passed"},
    });
}

TEST(CommonModule, OzmFunctionExecuterWithoutAServerRaisesTheServerLayersError) {
    ScriptHost host;
    EXPECT_EQ(host.Error("USES Common; R := OzmFunctionExecuter('f', 0);"),
              "Error at line 1: 'OZMFUNCTIONEXECUTER': Server connection is not initialized");
}

TEST(CommonModule, DispInvokeCallsDispatchObjectsOnly) {
    const auto object = std::make_shared<nux::test::TDispatchObject>();
    // The variant shares the object, so the test can look at FValue after the write.
    const Variant holder(object);
    Variant result;
    const Variant args[] = {21};
    EXPECT_TRUE(DispInvoke(3, holder, &result, "twice", args));
    EXPECT_EQ(result, Variant(42));
    // An unknown name, like a value that is no object, gives false and does not raise.
    EXPECT_FALSE(DispInvoke(3, holder, &result, "Nothing", args));
    EXPECT_FALSE(DispInvoke(3, Variant(5), &result, "twice", args));
    const Variant put[] = {"v"};
    // A write has no result to return, so the result pointer may be null.
    EXPECT_TRUE(DispInvoke(4, holder, nullptr, "Value", put));
    EXPECT_EQ(object->FValue, Variant("v"));
}

} // namespace
