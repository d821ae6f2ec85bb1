#pragma once

// A host for script tests: an environment with the library ("System", "Common" and the classes)
// and a "Test" module of helpers, a caller variable R that scripts leave their result in, and a
// table runner for expressions.

#include "script/Registration.h"
#include "script/VelClasses.h"
#include "script/VelLib.h"
#include "script/VelMacro.h"

#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include "support/Printers.h"

#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace nux::test {

// An object whose every name, and "[default]" with one argument, holds a value.
class TBagObject : public IVarList {
public:
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override {
        FValues[key(Name, Params)] = Value;
        return true;
    }
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override {
        const QString k = key(Name, Params);
        Found = FValues.contains(k);
        return FValues.value(k);
    }

private:
    static QString key(const QString& name, TVarParams params) {
        QString k = name.toUpper();
        for (const plat::Variant& p : params)
            k += QLatin1Char('|') + plat::VarToStr(p);
        return k;
    }
    QMap<QString, plat::Variant> FValues;
};

// An automation-style object: Twice(x) and the property Value.
class TDispatchObject : public IDispatchObject {
public:
    bool Invoke(const QString& Name, int Flags, TVarParams Args, plat::Variant* Result) override {
        if (Name.compare(QLatin1String("Twice"), Qt::CaseInsensitive) == 0 && Flags == 3 &&
            Args.size() == 1) {
            *Result = Args[0] * plat::Variant(2);
            return true;
        }
        if (Name.compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0) {
            if (Flags == DISPATCH_PROPERTYPUT)
                FValue = Args.back();
            else
                *Result = FValue;
            return true;
        }
        return false;
    }
    plat::Variant FValue;
};

class ScriptHost {
public:
    ScriptHost() : Env(CreateEnvirons()) {
        RegisterSystemModule(Env);
        RegisterScriptListClass(Env);
        RegisterExceptionClass(Env);
        RegisterKnownProgressClass(Env);
        RegisterDataSetClass(Env);
        const TIdent test[] = {
            Operation(QStringLiteral("Log"),
                      [this](IEnvirons*, TVarParams P) {
                          for (const plat::Variant& v : P)
                              Log << plat::VarToStr(v);
                          return P.empty() ? plat::Variant() : P[0];
                      }),
            Operation(QStringLiteral("Next"),
                      [this](IEnvirons*, TVarParams) { return plat::Variant(++Counter); }),
            Operation(QStringLiteral("Fail"),
                      [](IEnvirons*, TVarParams P) -> plat::Variant {
                          throw plat::EConvertError(plat::VarToStr(P[0]));
                      }),
            Operation(
                QStringLiteral("Msg"),
                [](IEnvirons*, TVarParams P) -> plat::Variant { throw EMessage(plat::VarToStr(P[0])); }),
            Operation(QStringLiteral("Exc"),
                      [](IEnvirons* env, TVarParams P) {
                          return ExceptionObject(env, P[0].AsString(), P[1].AsString());
                      }),
            Operation(QStringLiteral("Arr"),
                      [](IEnvirons*, TVarParams P) {
                          return plat::VarArrayCreate({{0, P[0].AsInt32() - 1}}, plat::varVariant);
                      }),
            Operation(QStringLiteral("Bag"),
                      [](IEnvirons*, TVarParams) { return plat::Variant(std::make_shared<TBagObject>()); }),
            Operation(
                QStringLiteral("Disp"),
                [](IEnvirons*, TVarParams) { return plat::Variant(std::make_shared<TDispatchObject>()); }),
            Constant(QStringLiteral("CA"), plat::VarArrayOf({1, 2, 3})),
        };
        Env->RegisterModule(QStringLiteral("Test"), test);
        Vars = CreateIdentList(nullptr, Env);
        Vars->AddIdent(QStringLiteral("R"), plat::Variant(), ikVar, {});
    }

    // A wrapper around a new exception of the class named, as RAISE takes it.
    static plat::Variant ExceptionObject(IEnvirons* env, const QString& className, const QString& message) {
        std::shared_ptr<plat::Exception> e;
        if (className == QLatin1String("EConvertError"))
            e = std::make_shared<plat::EConvertError>(message);
        else if (className == QLatin1String("EZeroDivide"))
            e = std::make_shared<plat::EZeroDivide>(message);
        else
            e = std::make_shared<plat::Exception>(message);
        const IEnvironsPtr environs = env ? env->shared_from_this() : nullptr;
        return plat::Variant(std::make_shared<TObjectInterator>(std::make_shared<TExceptionInstance>(e),
                                                                environs, true, nullptr));
    }

    // Runs the script with Vars as the caller's variables and returns R.
    plat::Variant Run(const QString& text) {
        TMacro macro(Env);
        macro.Set_MacroText(text);
        macro.Execute(Vars);
        return R();
    }
    plat::Variant R() const {
        bool found = false;
        return Vars->GetVariable(QStringLiteral("R"), {}, found);
    }
    // The class and message of the exception the script raises.
    QString Error(const QString& text) {
        try {
            Run(text);
        } catch (const plat::Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }

    IEnvironsPtr Env;
    IIdentListPtr Vars;
    QStringList Log;
    int Counter = 0;
};

// One expression of a table: its value (of the same kind) or the exact message it raises.
struct TExpressionCase {
    const char* expression;
    plat::Variant value;
    const char* error{};
};

// Each expression runs as "Uses R := expression;" on a host of its own.
inline void ExpectValues(const QString& Uses, std::initializer_list<TExpressionCase> Cases) {
    for (const TExpressionCase& c : Cases) {
        SCOPED_TRACE(c.expression);
        ScriptHost host;
        const QString script = Uses + QStringLiteral(" R := %1;").arg(QString::fromUtf8(c.expression));
        if (c.error) {
            EXPECT_EQ(host.Error(script), QString::fromUtf8(c.error));
            continue;
        }
        const plat::Variant r = host.Run(script);
        EXPECT_TRUE(plat::VarSameValue(r, c.value) && r.Kind() == c.value.Kind())
            << testing::PrintToString(r);
    }
}

} // namespace nux::test
