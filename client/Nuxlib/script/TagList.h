#pragma once

// The tag list: a non-visual component with tag names and a macro that computes them. The first
// read of a tag runs the macro once; from then on the tags read as read-only variables until
// the macro or the context changes.

#include "script/Registration.h"

#include "platform/Component.h"

#include <QStringList>

namespace nux {

class TNFiler;

inline constexpr QStringView STagListReadOnly = u"Variables in TTagList are read-only";

class TTagList : public plat::TComponent, public IVarList {
public:
    explicit TTagList(plat::TComponent* AOwner = nullptr);
    ~TTagList() override;
    QString ClassName() const override { return QStringLiteral("TTagList"); }

    const QStringList& Macro() const { return FMacro; }
    // Setting the lines, even to the same text, unprepares.
    void SetMacro(const QStringList& Lines);
    bool PassContext() const { return FPassContext; }
    void SetPassContext(bool Value);
    const IIdentListPtr& Idents() const { return FIdents; }
    const IVarListPtr& Context() const { return FContext; }
    void SetContext(const IVarListPtr& Value);
    bool Prepared() const { return FPrepared; }

    // Runs the macro when unprepared, then the tags (and, with PassContext, the context).
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    // Always raises: the tags are the macro's to set.
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;

    // The form resource property "Idents": the count and the tag names, only when there are tags.
    void DefineProperties(TNFiler& Filer);

private:
    void prepare();
    void linkContext(bool Linked);

    QStringList FMacro;
    bool FPassContext = false;
    bool FPrepared = false;
    IIdentListPtr FIdents;
    IVarListPtr FContext;
};

} // namespace nux
