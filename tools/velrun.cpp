// Runs a script file and prints its result or its error.
//
//   velrun FILE [NAME=VALUE ...]
//
// The script runs with the modules "System", "Common" and "XMLUtils", the classes of lists,
// exceptions and data sets, and a module "Console" (WriteLn), and with caller
// variables: Result, and every NAME given on the command line holding its VALUE as text. After
// the run Result is printed when the script assigned it. A failure prints the class and message
// of the error and exits with 1.

#include "script/Registration.h"
#include "script/VelClasses.h"
#include "script/VelLib.h"
#include "script/VelMacro.h"
#include "script/VelXMLUtils.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QString>

#include <cstdio>

namespace {

void print(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print(stderr, QStringLiteral("usage: velrun FILE [NAME=VALUE ...]"));
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        print(stderr, QStringLiteral("velrun: cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return 2;
    }
    const QString text = QString::fromUtf8(file.readAll());

    using namespace nux;
    const IEnvironsPtr environs = CreateEnvirons();
    RegisterSystemModule(environs);
    RegisterXMLUtilsModule(environs);
    RegisterScriptListClass(environs);
    RegisterExceptionClass(environs);
    RegisterDataSetClass(environs);
    const TIdent console[] = {
        Operation(QStringLiteral("WriteLn"),
                  [](IEnvirons*, TVarParams params) {
                      QString line;
                      for (const plat::Variant& value : params)
                          line += plat::VarToStr(value);
                      print(stdout, line);
                      return plat::Variant();
                  }),
    };
    environs->RegisterModule(QStringLiteral("Console"), console);

    const IIdentListPtr vars = CreateIdentList(nullptr, environs);
    vars->AddIdent(QStringLiteral("Result"), plat::Variant(), ikVar, {});
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            print(stderr, QStringLiteral("velrun: expected NAME=VALUE, got %1").arg(arg));
            return 2;
        }
        vars->AddIdent(arg.left(eq), arg.mid(eq + 1), ikVar, {});
    }

    try {
        TMacro macro(environs);
        macro.Set_MacroText(text);
        macro.Execute(vars);
        bool found = false;
        const plat::Variant result = vars->GetVariable(QStringLiteral("Result"), {}, found);
        if (!result.IsEmpty())
            print(stdout, plat::VarToStr(result));
    } catch (const std::exception& e) {
        print(stderr, plat::ExceptionClassName(e) + QStringLiteral(": ") + plat::ExceptionMessage(e));
        return 1;
    }
    return 0;
}
