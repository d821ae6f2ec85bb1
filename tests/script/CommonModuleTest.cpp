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

struct Case {
    const char* expression;
    Variant value;
    const char* error{};
};

void expectValues(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        const QString script = QStringLiteral("USES Common; R := %1;").arg(QString::fromUtf8(c.expression));
        if (c.error) {
            EXPECT_EQ(host.Error(script), QString::fromUtf8(c.error));
            continue;
        }
        const Variant r = host.Run(script);
        EXPECT_TRUE(plat::VarSameValue(r, c.value) && r.Kind() == c.value.Kind())
            << testing::PrintToString(r);
    }
}

TEST(CommonModule, ConstantsAndConversions) {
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

class FakeServer {
public:
    FakeServer() {
        SetScriptRequestProc([this](const QString& request) {
            Requests << request;
            return qo::TXmlDocument::Load(Answer).DocumentElement();
        });
    }
    ~FakeServer() { SetScriptRequestProc(nullptr); }

    QStringList Requests;
    QString Answer;
};

TEST(CommonModule, OzmFunctionExecuterAsksTheServer) {
    FakeServer server;
    ScriptHost host;
    server.Answer = "<OZMFUNCTIONEXECUTER result_value='42' result_type='2'/>";
    const Variant r = host.Run("USES Common; R := OzmFunctionExecuter('calc', 2, 5, 'x');");
    ASSERT_EQ(server.Requests.size(), 1);
    EXPECT_EQ(server.Requests[0].trimmed(), "<OZMFUNCTIONEXECUTER action=\"calc\" p1=\"5\" p2=\"x\"/>");
    EXPECT_EQ(r.Kind(), plat::VariantKind::Int64);
    EXPECT_EQ(r.Int64Value(), 42);

    const struct {
        const char* answer;
        Variant value;
    } types[] = {
        {"<A result_value='text'/>", "text"},
        {"<A result_value='t' result_type='x'/>", "t"},
        {"<A result_value='2024-01-02' result_type='1'/>",
         Variant::FromDateTime(plat::EncodeDate(2024, 1, 2))},
        {"<A result_value='1,5' result_type='3'/>", Variant(plat::StrToCurr("1,5"))},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.answer);
        server.Answer = t.answer;
        EXPECT_EQ(host.Run("USES Common; R := OzmFunctionExecuter('f', 0);"), t.value);
    }

    server.Requests.clear();
    server.Answer = "<A result_value='1' result_type='4'/>";
    EXPECT_EQ(host.Error("USES Common; R := OzmFunctionExecuter('f', 0);"),
              "Error at line 1: 'OZMFUNCTIONEXECUTER': Unknown Data type");
    // A count that does not match is refused before anything is sent.
    EXPECT_EQ(host.Error("USES Common; R := OzmFunctionExecuter('f', 2, 1);"),
              "Error at line 1: 'OZMFUNCTIONEXECUTER': Wrong number of parameters passed");
    EXPECT_EQ(host.Error("USES Common; R := OzmFunctionExecuter('f');"),
              "Error at line 1: 'OZMFUNCTIONEXECUTER': Wrong number of parameters passed");
    ASSERT_EQ(server.Requests.size(), 1);
}

TEST(CommonModule, OzmFunctionExecuterWithoutAServerIsALostConnection) {
    ScriptHost host;
    try {
        host.Run("USES Common; R := OzmFunctionExecuter('f', 0);");
        ADD_FAILURE() << "no error";
    } catch (const ENError& e) {
        EXPECT_TRUE(e.IsServerConnectionInvalid());
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Error at line 1: 'OZMFUNCTIONEXECUTER': Нет соединения с сервером приложений."));
    }
}

TEST(CommonModule, DispInvokeCallsDispatchObjectsOnly) {
    const auto object = std::make_shared<nux::test::TDispatchObject>();
    const Variant holder(object);
    Variant result;
    const Variant args[] = {21};
    EXPECT_TRUE(DispInvoke(3, holder, &result, "twice", args));
    EXPECT_EQ(result, Variant(42));
    EXPECT_FALSE(DispInvoke(3, holder, &result, "Nothing", args));
    EXPECT_FALSE(DispInvoke(3, Variant(5), &result, "twice", args));
    const Variant put[] = {"v"};
    EXPECT_TRUE(DispInvoke(4, holder, nullptr, "Value", put));
    EXPECT_EQ(object->FValue, Variant("v"));
}

} // namespace
