#include "script/VelLib.h"

#include "script/Registration.h"

#include "core/NError.h"

#include "platform/SysUtils.h"

namespace nux {

using plat::Variant;

namespace {

TScriptRequestProc& requestProc() {
    static TScriptRequestProc proc;
    return proc;
}

void checkCount(TVarParams Params, size_t count) {
    if (Params.size() != count)
        ParamError();
}

Variant ozmFunctionExecuter(TVarParams P) {
    if (P.size() < 2)
        ParamError();
    const qint32 count = P[1].AsInt32();
    if (count < 0 || size_t(count) != P.size() - 2)
        ParamError();
    const qo::TXmlDocument request = qo::TXmlDocument::New();
    const qo::TXmlElement root = request.CreateElement(QStringLiteral("OZMFUNCTIONEXECUTER"));
    request.SetDocumentElement(root);
    root.SetAttribute(QStringLiteral("action"), plat::VarToStr(P[0]));
    for (size_t i = 2; i < P.size(); ++i)
        root.SetAttribute(QLatin1Char('p') + QString::number(i - 1), plat::VarToStr(P[i]));
    const TScriptRequestProc& send = requestProc();
    if (!send)
        throw ENError(SErrNServerConnectionInvalid.toString(), ServerConnectionInvalidCode);
    const qo::TXmlElement answer = send(request.Xml());
    int type = 0;
    if (!plat::TryStrToInt(answer.GetAttribute(QStringLiteral("result_type")), type))
        type = 0;
    if (type < dtString || type > dtCurrency)
        throw ENError(QString::fromUtf16(SUnknownDataType), -1);
    return GetVariantValue(answer.GetAttribute(QStringLiteral("result_value")), TNDataType(type));
}

} // namespace

void SetScriptRequestProc(TScriptRequestProc Proc) {
    requestProc() = std::move(Proc);
}

void RegisterCommonModule(const IEnvironsPtr& Environs) {
    const TIdent idents[] = {
        Constant(QStringLiteral("true"), true),
        Constant(QStringLiteral("false"), false),
        Constant(QStringLiteral("Null"), Variant::Null()),
        Operation(QStringLiteral("IsNull"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 1);
                      return Variant(P[0].IsNull());
                  }),
        Operation(QStringLiteral("Boolean"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 1);
                      return Variant(P[0].AsBoolean());
                  }),
        Operation(QStringLiteral("Double"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 1);
                      return Variant(P[0].AsDouble());
                  }),
        Operation(QStringLiteral("Integer"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 1);
                      return Variant(P[0].AsInt32());
                  }),
        Constant(QStringLiteral("Unassigned"), Variant()),
        Operation(QStringLiteral("StrToInt64"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 1);
                      return Variant(qint64(plat::StrToInt64(P[0].AsString())));
                  }),
        Operation(QStringLiteral("StrToInt64Def"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 2);
                      qint64 value = 0;
                      if (!plat::TryStrToInt64(P[0].AsString(), value))
                          value = P[1].AsInt64();
                      return Variant(value);
                  }),
        Operation(QStringLiteral("StrToCurr"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 1);
                      return Variant(plat::StrToCurr(P[0].AsString()));
                  }),
        Operation(QStringLiteral("StrToCurrDef"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 2);
                      plat::Currency value;
                      if (!plat::TryStrToCurr(P[0].AsString(), value))
                          value = P[1].AsCurrency();
                      return Variant(value);
                  }),
        Operation(QStringLiteral("IfThen"),
                  [](IEnvirons*, TVarParams P) {
                      checkCount(P, 3);
                      const bool condition = P[0].AsBoolean();
                      // Both are texts, whichever is chosen.
                      QString a = P[1].AsString();
                      QString b = P[2].AsString();
                      return Variant(condition ? std::move(a) : std::move(b));
                  }),
        Operation(QStringLiteral("OzmFunctionExecuter"),
                  [](IEnvirons*, TVarParams P) { return ozmFunctionExecuter(P); }),
    };
    Environs->RegisterModule(QStringLiteral("Common"), idents);
}

bool DispInvoke(int Flags, const Variant& Obj, Variant* Result, const QString& Name, TVarParams Args) {
    if (Obj.Kind() != plat::VariantKind::Object)
        return false;
    auto* dispatch = dynamic_cast<IDispatchObject*>(Obj.ObjectValue().get());
    return dispatch && dispatch->Invoke(Name, Flags, Args, Result);
}

} // namespace nux
