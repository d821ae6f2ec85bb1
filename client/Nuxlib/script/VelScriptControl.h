#pragma once

// The hosts of scripts: the script control (one script text with an environment of its own),
// the statement executer that composes a script from assignments whose expressions the
// server may translate, the translators, and server parameters read as variables.

#include "script/Registration.h"
#include "script/VelMacro.h"

#include "platform/Component.h"

#include <memory>
#include <vector>

namespace nux {

inline constexpr QStringView SOzmParamReadOnly = u"TOzmParamAccessor is read-only interator!";

class TVelScriptControl : public plat::TComponent {
public:
    explicit TVelScriptControl(plat::TComponent* AOwner = nullptr);
    ~TVelScriptControl() override;
    QString ClassName() const override { return QStringLiteral("TVelScriptControl"); }

    const QString& Script() const { return FScript; }
    // A different text unprepares the control.
    void SetScript(const QString& Value);
    bool Prepared() const { return FMacro != nullptr; }
    // Preparing reads the script; on failure the control stays unprepared and the error goes on.
    void SetPrepared(bool Value);
    void Prepare() { SetPrepared(true); }
    const IEnvironsPtr& Environs() const { return FEnvirons; }
    void SetEnvirons(const IEnvironsPtr& Value);

    // Prepares when needed and runs the script with Context as the caller's variables; the scope
    // of the script's own declarations.
    IVarListPtr Execute(const IVarListPtr& Context);

private:
    QString FScript;
    IEnvironsPtr FEnvirons;
    std::unique_ptr<TMacro> FMacro;
};

// Turns an expression into script text.
class ITranslator {
public:
    virtual ~ITranslator() = default;
    virtual QString Translate(const QString& Text) = 0;
};
using ITranslatorPtr = std::shared_ptr<ITranslator>;

class TIdentityTranslator : public ITranslator {
public:
    QString Translate(const QString& Text) override { return Text; }
};

// Asks the server to translate an expression of its own notation (OZMTOVELTRANSLATOR).
class TOzmTranslator : public ITranslator {
public:
    QString Translate(const QString& Text) override;
};

// The translators hosts hand to new statements.
extern const ITranslatorPtr IdentityTranslator;
extern const ITranslatorPtr OzmTranslator;

class TVelStatementsExecuter;

// VarName := the translated Expression.
class TAssignmentStatement {
public:
    TAssignmentStatement(const QString& AVarName, const QString& AExpression,
                         ITranslatorPtr ATranslator = {});
    virtual ~TAssignmentStatement() = default;

    QString VarName;
    QString Expression;
    TVelStatementsExecuter* Owner = nullptr;

    // The translator given, or the one CreateTranslator made on first use.
    const ITranslatorPtr& Translator();
    virtual ITranslatorPtr CreateTranslator();
    virtual QString GetPreparedStatement();

private:
    ITranslatorPtr FTranslator;
};

class TVelStatementsExecuter : public TVelScriptControl {
public:
    explicit TVelStatementsExecuter(plat::TComponent* AOwner = nullptr);
    ~TVelStatementsExecuter() override;
    QString ClassName() const override { return QStringLiteral("TVelStatementsExecuter"); }

    // The caller's variables of the scripts: the constant OzmParam and what the host adds.
    const IIdentListPtr& Vars() const { return FVars; }

    virtual QString GetUsesList();
    virtual QString GetVariablesList();
    // Takes the statement over.
    virtual void AddStatement(std::unique_ptr<TAssignmentStatement> Statement);
    void ClearStatementsList();
    int StatementCount() const { return int(FStatements.size()); }

    QString BuildScript();
    // Builds and runs the script with "." as the decimal separator on this thread.
    void Execute();
    // The name as the last run's scope sees it; unassigned before the first run and for a name
    // nothing declares.
    plat::Variant GetVariable(const QString& VarName);

private:
    IIdentListPtr FVars;
    IVarListPtr FResultScope;
    std::vector<std::unique_ptr<TAssignmentStatement>> FStatements;
};

// Server parameters as read-only variables: every read asks the server (OZMPARAM).
class TOzmParamAccessor : public IVarList {
public:
    explicit TOzmParamAccessor(const IEnvironsPtr& Environs) : FEnvirons(Environs) {}
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;

private:
    std::weak_ptr<IEnvirons> FEnvirons;
};

plat::Variant GetServerVariable(const QString& Name);

// A file-name mask as a regular expression: "." is "\.", "*" is ".*", "?" is ".", and every
// other character that means something to a regular expression is escaped.
QString ConvertMaskToRegEx(const QString& Mask);

} // namespace nux
