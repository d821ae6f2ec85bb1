#pragma once

// The host objects scripts see through wrappers: the script list, exceptions, the progress
// window, data sets and components with their published properties, the registration of
// their members, and the registry of classes that CreateObject makes.

#include "script/Registration.h"

#include "core/IKnownProgress.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace plat {
class TDataSet;
}

namespace nux {

inline constexpr QStringView SUnsupportedPropertyKind =
    u"Данные типы свойств не поддерживаются:\n\rtkClass, tkMethod, tkWChar, tkWString, tkArray, tkRecord, "
    u"tkInterface, tkDynArray";
inline constexpr QStringView SClassNotFound = u"Class %s not found";

// A list of values, one-dimensional and 0-based, growing at its end.
class TScriptList : public TScriptInstance {
    NUX_SCRIPT_CLASS(TScriptList, TScriptInstance)
public:
    TScriptList();
    // Over a copy of Data: a one-dimensional array.
    explicit TScriptList(const plat::Variant& Data);

    const plat::Variant& Data() const { return FData; }
    void SetData(const plat::Variant& Value);
    plat::Variant Item(qint32 Index) const;
    void SetItem(qint32 Index, const plat::Variant& Value);
    void Add(const plat::Variant& Value);
    void Clear();
    void Delete(qint32 Index);
    void Insert(qint32 Index, const plat::Variant& Value);

private:
    qint32 high() const;
    plat::Variant FData;
};

// The progress window of known range.
class TKnownProgressInstance : public TScriptInstance {
    NUX_SCRIPT_CLASS(TKnownProgress, TScriptInstance)
public:
    explicit TKnownProgressInstance(std::unique_ptr<IKnownProgress> Window) : FWindow(std::move(Window)) {}
    IKnownProgress& Window() const { return *FWindow; }

private:
    std::unique_ptr<IKnownProgress> FWindow;
};

// A data set the host keeps: the wrapper never destroys it, and a use after the data set is gone
// raises.
class TDataSetInstance : public TScriptInstance {
public:
    explicit TDataSetInstance(plat::TDataSet* DataSet);
    ~TDataSetInstance() override;
    const TClassInfo& ClassInfo() const override { return *FClassInfo; }
    static const TClassInfo& StaticClassInfo();
    // Raises when the data set is gone.
    plat::TDataSet& DataSet() const;
    bool Alive() const;

private:
    class TWatch;
    static const TClassInfo& classInfoOf(plat::TDataSet* DataSet);
    std::unique_ptr<TWatch> FWatch;
    const TClassInfo* FClassInfo;
};

// A QObject: its class and ancestors by their meta-object class names (without namespaces).
// Owned when made by CreateObject; otherwise only watched.
class TComponentInstance : public TScriptInstance {
public:
    TComponentInstance(QObject* Object, bool Owned);
    ~TComponentInstance() override;
    const TClassInfo& ClassInfo() const override { return *FClassInfo; }
    // Null when the object is gone.
    QObject* Object() const { return FObject.data(); }
    // Ownership given up, for a shown form that lives on its own.
    void Release() { FOwned = false; }

private:
    QPointer<QObject> FObject;
    const TClassInfo* FClassInfo;
    bool FOwned;
};

// The class chain scripts see for a meta-object: made once per class, kept for the process.
const TClassInfo& MetaObjectClassInfo(const QMetaObject& Meta);

// The published property of that name (letter case ignored) as a script value; false when the
// object has none. Kinds scripts cannot hold raise the unsupported-kind message.
bool ReadPublishedProperty(const QObject& Object, const QString& Name, plat::Variant& Value);

// A data set's wrapper; with FieldsAsVars the data set's fields read and write as variables
// after the members.
class TDataSetInterator : public TObjectInterator {
public:
    TDataSetInterator(const std::shared_ptr<TScriptInstance>& Instance, const IEnvironsPtr& Environs,
                      bool AutoDestroy, bool FieldsAsVars, const IVarListPtr& CallerVars);
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    bool SetVariableId(NameId Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariableId(NameId Name, TVarParams Params, bool& Found) override;

private:
    plat::TDataSet* dataSet();
    bool FFieldsAsVars;
    bool FIsDataSet; // the instance is a TDataSetInstance
};

// A component's wrapper: after the members, its published properties read (never write).
class TComponentInterator : public TObjectInterator {
public:
    using TObjectInterator::TObjectInterator;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    plat::Variant GetVariableId(NameId Name, TVarParams Params, bool& Found) override;
};

// The wrapper of a data set the host hands to scripts, fields as variables.
IVarListPtr WrapDataSet(plat::TDataSet* DataSet, const IEnvironsPtr& Environs,
                        const IVarListPtr& CallerVars = {});
// The wrapper of a component the host keeps: the wrapper watches it and never destroys it.
IVarListPtr WrapComponent(QObject* Object, const IEnvironsPtr& Environs, const IVarListPtr& CallerVars = {});
// The wrapper of an exception that scripts may read and raise.
plat::Variant WrapException(std::shared_ptr<plat::Exception> AException, const IEnvironsPtr& Environs);

void RegisterScriptListClass(const IEnvironsPtr& Environs);
void RegisterExceptionClass(const IEnvironsPtr& Environs);
void RegisterKnownProgressClass(const IEnvironsPtr& Environs);
void RegisterDataSetClass(const IEnvironsPtr& Environs);

// The classes CreateObject makes by name (letter case ignored). A factory returns a new QObject
// without owner.
using TScriptClassFactory = std::function<QObject*()>;
void RegisterScriptClass(const QString& ClassName, TScriptClassFactory Factory);
void UnregisterScriptClass(const QString& ClassName);
// Raises EClassNotFound for an unknown name.
QObject* CreateScriptClassInstance(const QString& ClassName);

} // namespace nux
