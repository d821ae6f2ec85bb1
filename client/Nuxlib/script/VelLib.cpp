#include "script/VelLib.h"

#include "script/Registration.h"

#include "script/VelXMLUtils.h"

#include "server/ServIntf.h"

#include "core/NError.h"

#include "platform/SysUtils.h"

#include <QRegularExpression>

namespace nux {

using plat::Variant;

namespace {

constexpr QStringView SInvalidClassString = u"Invalid class string";
constexpr qint32 CO_E_CLASSSTRING = qint32(0x800401F3);

Variant ozmFunctionExecuter(TVarParams P) {
    if (P.size() < 2)
        ParamError();
    const qint32 count = P[1].AsInt32();
    if (count < 0 || size_t(count) != P.size() - 2)
        ParamError();
    const qo::TXmlElement root = NewScriptRequest(QStringLiteral("OZMFUNCTIONEXECUTER"));
    root.SetAttribute(QStringLiteral("action"), plat::VarToStr(P[0]));
    for (size_t i = 2; i < P.size(); ++i)
        root.SetAttribute(QLatin1Char('p') + QString::number(i - 1), plat::VarToStr(P[i]));
    return ServerAnswerValue(ScriptServerRequest(root.OwnerDocument()), QStringLiteral("result_value"),
                             QStringLiteral("result_type"));
}

} // namespace

Variant ServerAnswerValue(const qo::TXmlElement& Answer, const QString& ValueName, const QString& TypeName) {
    int type = 0;
    if (!plat::TryStrToInt(Answer.GetAttribute(TypeName), type))
        type = 0;
    if (type < dtString || type > dtCurrency)
        throw ENError(QString::fromUtf16(SUnknownDataType), -1);
    return GetVariantValue(Answer.GetAttribute(ValueName), TNDataType(type));
}

qo::TXmlElement NewScriptRequest(const QString& RootName) {
    const qo::TXmlDocument request = qo::TXmlDocument::New();
    const qo::TXmlElement root = request.CreateElement(RootName);
    request.SetDocumentElement(root);
    return root;
}

qo::TXmlElement ScriptServerRequest(const qo::TXmlDocument& Request) {
    return ParseResult(ExecXML(Request.DocumentElement()));
}

namespace {

TFactoryRegistry<TAutomationFactory>& automationRegistry() {
    static TFactoryRegistry<TAutomationFactory> registry;
    return registry;
}

bool isXmlDocumentProgID(const QString& ProgID) {
    static const QRegularExpression xml(
        QStringLiteral("^(Msxml2\\.DOMDocument(\\.[3-6]\\.0)?|Microsoft\\.XMLDOM|"
                       "Msxml2\\.FreeThreadedDOMDocument(\\.[3-6]\\.0)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return xml.match(ProgID).hasMatch();
}

} // namespace

void RegisterAutomationClass(const QString& ProgID, TAutomationFactory Factory) {
    automationRegistry().Add(ProgID, std::move(Factory));
}

std::shared_ptr<IDispatchObject> CreateOleObject(const QString& ProgID) {
    if (const TAutomationFactory factory = automationRegistry().Find(ProgID))
        return factory();
    if (isXmlDocumentProgID(ProgID))
        return CreateXmlDocumentObject();
    throw plat::EOleSysError(SInvalidClassString.toString(), CO_E_CLASSSTRING);
}

void RegisterCommonModule(const IEnvironsPtr& Environs) {
    const TIdent idents[] = {
        Constant(QStringLiteral("true"), true),
        Constant(QStringLiteral("false"), false),
        Constant(QStringLiteral("Null"), Variant::Null()),
        Operation(QStringLiteral("IsNull"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(P[0].IsNull());
                  }),
        Operation(QStringLiteral("Boolean"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(P[0].AsBoolean());
                  }),
        Operation(QStringLiteral("Double"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(P[0].AsDouble());
                  }),
        Operation(QStringLiteral("Integer"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(P[0].AsInt32());
                  }),
        Constant(QStringLiteral("Unassigned"), Variant()),
        Operation(QStringLiteral("StrToInt64"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(qint64(plat::StrToInt64(P[0].AsString())));
                  }),
        Operation(QStringLiteral("StrToInt64Def"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 2);
                      qint64 value = 0;
                      if (!plat::TryStrToInt64(P[0].AsString(), value))
                          value = P[1].AsInt64();
                      return Variant(value);
                  }),
        Operation(QStringLiteral("StrToCurr"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(plat::StrToCurr(P[0].AsString()));
                  }),
        Operation(QStringLiteral("StrToCurrDef"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 2);
                      plat::Currency value;
                      if (!plat::TryStrToCurr(P[0].AsString(), value))
                          value = P[1].AsCurrency();
                      return Variant(value);
                  }),
        Operation(QStringLiteral("IfThen"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 3);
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
