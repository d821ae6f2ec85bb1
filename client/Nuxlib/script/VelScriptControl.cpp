#include "script/VelScriptControl.h"

#include "script/VelLib.h"
#include "script/VelXMLUtils.h"

#include "core/NError.h"

#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

namespace nux {

using plat::Variant;

// --- TVelScriptControl ------------------------------------------------------------------

TVelScriptControl::TVelScriptControl(plat::TComponent* AOwner)
    : plat::TComponent(AOwner), FEnvirons(CreateEnvirons()) {}

TVelScriptControl::~TVelScriptControl() {
    FMacro.reset();
    FEnvirons.reset();
}

void TVelScriptControl::SetScript(const QString& Value) {
    if (Value == FScript)
        return;
    SetPrepared(false);
    FScript = Value;
}

void TVelScriptControl::SetPrepared(bool Value) {
    if (Value == Prepared())
        return;
    if (!Value) {
        FMacro.reset();
        return;
    }
    auto macro = std::make_unique<TMacro>(FEnvirons);
    macro->Set_MacroText(FScript);
    macro->SetPrepared(true); // a failure leaves the control unprepared
    FMacro = std::move(macro);
}

void TVelScriptControl::SetEnvirons(const IEnvironsPtr& Value) {
    if (Value == FEnvirons)
        return;
    FEnvirons = Value;
    if (FMacro)
        FMacro->SetEnvirons(FEnvirons);
}

IVarListPtr TVelScriptControl::Execute(const IVarListPtr& Context) {
    if (!FEnvirons)
        SetEnvirons(CreateEnvirons());
    SetPrepared(true);
    return FMacro->Execute(Context);
}

// --- translators ------------------------------------------------------------------------

QString TOzmTranslator::Translate(const QString& Text) {
    const qo::TXmlElement request = NewScriptRequest(QStringLiteral("OZMTOVELTRANSLATOR"));
    request.SetAttribute(QStringLiteral("ozmexpression"), Text);
    request.SetAttribute(QStringLiteral("action"), QStringLiteral("translate"));
    return ScriptServerRequest(request.OwnerDocument()).GetAttribute(QStringLiteral("velexpression"));
}

const ITranslatorPtr IdentityTranslator = std::make_shared<TIdentityTranslator>();
const ITranslatorPtr OzmTranslator = std::make_shared<TOzmTranslator>();

TAssignmentStatement::TAssignmentStatement(const QString& AVarName, const QString& AExpression,
                                           ITranslatorPtr ATranslator)
    : VarName(AVarName), Expression(AExpression), FTranslator(std::move(ATranslator)) {}

const ITranslatorPtr& TAssignmentStatement::Translator() {
    if (!FTranslator)
        FTranslator = CreateTranslator();
    return FTranslator;
}

ITranslatorPtr TAssignmentStatement::CreateTranslator() {
    return std::make_shared<TIdentityTranslator>();
}

QString TAssignmentStatement::GetPreparedStatement() {
    return VarName + QStringLiteral(" := ") + Translator()->Translate(Expression) + QLatin1Char(';');
}

// --- TVelStatementsExecuter -------------------------------------------------------------

TVelStatementsExecuter::TVelStatementsExecuter(plat::TComponent* AOwner) : TVelScriptControl(AOwner) {
    FVars = CreateIdentList(nullptr, Environs());
    FVars->AddIdent(QStringLiteral("OzmParam"), Variant(std::make_shared<TOzmParamAccessor>(Environs())),
                    ikConst, {});
    RegisterCommonModule(Environs());
    RegisterXMLUtilsModule(Environs());
}

TVelStatementsExecuter::~TVelStatementsExecuter() {
    ClearStatementsList();
    FResultScope.reset();
}

QString TVelStatementsExecuter::GetUsesList() {
    return QStringLiteral("XMLUtils,Common");
}

QString TVelStatementsExecuter::GetVariablesList() {
    QStringList names;
    for (const auto& statement : FStatements)
        names << statement->VarName;
    return names.join(QLatin1Char(','));
}

void TVelStatementsExecuter::AddStatement(std::unique_ptr<TAssignmentStatement> Statement) {
    Statement->Owner = this;
    FStatements.push_back(std::move(Statement));
}

void TVelStatementsExecuter::ClearStatementsList() {
    while (!FStatements.empty())
        FStatements.pop_back();
}

QString TVelStatementsExecuter::BuildScript() {
    // Lines end with LF CR, as the scripts of this host always have.
    const QString eol = QStringLiteral("\n\r");
    QString text = QStringLiteral("uses ") + GetUsesList() + QLatin1Char(';') + eol;
    const QString variables = GetVariablesList();
    if (!variables.isEmpty())
        text += QStringLiteral("var") + eol + variables + QLatin1Char(';') + eol;
    text += QStringLiteral("begin") + eol;
    for (const auto& statement : FStatements)
        text += QStringLiteral("  ") + statement->GetPreparedStatement() + eol;
    text += QStringLiteral("end");
    return text;
}

void TVelStatementsExecuter::Execute() {
    // For this thread only: job threads keep the process's separator.
    plat::TFormatSettings settings = plat::FormatSettings();
    settings.DecimalSeparator = QLatin1Char('.');
    const plat::TScopedFormatSettings dot(settings);
    SetScript(BuildScript());
    FResultScope = TVelScriptControl::Execute(FVars);
}

Variant TVelStatementsExecuter::GetVariable(const QString& VarName) {
    if (!FResultScope)
        return Variant();
    bool found = false;
    Variant value = FResultScope->GetVariable(VarName, {}, found);
    return found ? value : Variant();
}

// --- server parameters ------------------------------------------------------------------

Variant GetServerVariable(const QString& Name) {
    const qo::TXmlElement request = NewScriptRequest(QStringLiteral("OZMPARAM"));
    request.SetAttribute(QStringLiteral("action"), QStringLiteral("evaluate"));
    // The document escapes the name itself.
    request.SetAttribute(QStringLiteral("PARAM"), Name);
    return ServerAnswerValue(ScriptServerRequest(request.OwnerDocument()), QStringLiteral("VALUE"),
                             QStringLiteral("TYPE"));
}

bool TOzmParamAccessor::SetVariable(const QString&, TVarParams, const Variant&) {
    throw ENError(SOzmParamReadOnly.toString(), -1);
}

Variant TOzmParamAccessor::GetVariable(const QString& Name, TVarParams, bool& Found) {
    Found = true;
    return GetServerVariable(Name);
}

QString ConvertMaskToRegEx(const QString& Mask) {
    QString result;
    result.reserve(Mask.size() * 2);
    for (QChar c : Mask) {
        switch (c.unicode()) {
        case u'*':
            result += QLatin1String(".*");
            break;
        case u'?':
            result += QLatin1Char('.');
            break;
        case u'.':
        case u'\\':
        case u'^':
        case u'$':
        case u'+':
        case u'(':
        case u')':
        case u'[':
        case u']':
        case u'{':
        case u'}':
        case u'|':
            result += QLatin1Char('\\');
            result += c;
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace nux
