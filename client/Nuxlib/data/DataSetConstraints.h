#pragma once

// Key constraints between data sets, kept on the client: a primary key on a master data set and
// foreign keys on detail data sets that point to it. Before a master row is deleted the primary
// key looks for detail rows that refer to it and refuses the delete (EConstraintError) or
// deletes them first (daCascade), foreign key by foreign key. A unique key hooks the data set's
// before-post event and checks nothing.
//
// The constraints work on any data set of the platform. Each one subscribes to the data set's
// events next to whatever else is subscribed there, so constraints hooked and unhooked in any
// order never drop each other's hooks. Only the rows a detail data set holds are checked.

#include "platform/DB.h"
#include "platform/Exceptions.h"
#include "platform/StringList.h"
#include "platform/Variant.h"

#include <functional>
#include <vector>

namespace nux {

class EConstraintError : public plat::Exception {
public:
    using Exception::Exception;
    PLAT_EXCEPTION_BODY(EConstraintError, plat::Exception)
};

inline constexpr QStringView SForeignKeyErrorMessage =
    u"Violation of FOREIGN KEY constraint \"%s\" on dataset \"%s\"";
inline constexpr QStringView SCascadeDeletedNothing =
    u"FOREIGN KEY constraint \"%s\": the referencing row of dataset \"%s\" could not be deleted";

enum TDeleteAction { daNone = 0, daCascade = 1 };

class TCustomConstraint;
class TForeignKey;

// Sender is the foreign key whose detail rows refer to the row being deleted.
using TConstraintVioletionNotifyEvent =
    std::function<void(TCustomConstraint& Sender, const plat::Variant& KeyValues, bool& ShowException)>;

class TCustomConstraint : public plat::TComponent {
    PLAT_COMPONENT_CLASS(TCustomConstraint)
public:
    explicit TCustomConstraint(plat::TComponent* AOwner = nullptr);
    ~TCustomConstraint() override;

    plat::TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(plat::TDataSet* Value);
    // The key field names as one ";"-separated text (the list's delimited text).
    QString ConstraintFields() const { return FConstraintFields.DelimitedText(); }
    void SetConstraintFields(const QString& Value);
    // The key field names and, while the data set is open, each one's index among its fields.
    const plat::TStringList& ConstraintFieldList() const { return FConstraintFields; }
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }

    // The key of the data set's current row: the value of the one key field, or an array of the
    // values in the order of ConstraintFields.
    plat::Variant GetFieldValues() const;

    TConstraintVioletionNotifyEvent OnConstraintVioletion;

protected:
    // Unhooks the old data set and hooks the new one.
    virtual void ChangeDataSet(plat::TDataSet* Old, plat::TDataSet* New);
    virtual void DoConstrainViolation(const plat::Variant& KeyValues, bool& ShowException);
    virtual void Check() {}
    void Loaded() override;
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;
    // Looks every key field up in the data set (the field-not-found error for a missing one).
    void UpdateFieldIndexes();
    // The data set whose events lead through this constraint; null when none does.
    plat::TDataSet* HookedDataSet() const { return FHookedDataSet; }
    // Derived destructors call this first, while their part of ChangeDataSet still exists.
    void ReleaseDataSet();

private:
    friend class TPrimaryKey;
    // The key field of the list's position, by the index kept for it.
    plat::TField* keyField(int index) const;

    bool FEnabled = true;
    bool FAutoCheck = false;
    plat::TStringList FConstraintFields;
    plat::TEventHandle FAfterOpenHandle = 0;
    plat::TDataSet* FDataSet = nullptr;
    plat::TDataSet* FHookedDataSet = nullptr;
};

class TUniqueKey : public TCustomConstraint {
    PLAT_COMPONENT_CLASS(TUniqueKey)
public:
    explicit TUniqueKey(plat::TComponent* AOwner = nullptr);
    ~TUniqueKey() override;

protected:
    void ChangeDataSet(plat::TDataSet* Old, plat::TDataSet* New) override;

private:
    void beforePost(plat::TDataSet& dataSet);

    plat::TEventHandle FBeforePostHandle = 0;
};

class TPrimaryKey : public TCustomConstraint {
    PLAT_COMPONENT_CLASS(TPrimaryKey)
public:
    explicit TPrimaryKey(plat::TComponent* AOwner = nullptr);
    ~TPrimaryKey() override;

    // Adds the foreign key once.
    void RegisterForeignKey(TForeignKey* ForeignKey);
    void UnregisterForeignKey(TForeignKey* ForeignKey);
    const std::vector<TForeignKey*>& ForeignKeys() const { return FForeignKeyList; }

    // Refuses, or makes room for, the delete of the master row whose key is KeyValues. A refusal
    // raises before any detail row is deleted; every detail data set's position, filter and
    // controls are put back whatever happens.
    virtual void CheckReferences(const plat::Variant& KeyValues);

protected:
    void ChangeDataSet(plat::TDataSet* Old, plat::TDataSet* New) override;

private:
    struct TFKItem;
    class TFKItems;
    void beforeDelete(plat::TDataSet& dataSet);
    void findRefusals(const plat::Variant& KeyValues, TFKItems& Items, int Depth);
    void deleteReferences(TForeignKey& ForeignKey, const plat::Variant& KeyValues);

    std::vector<TForeignKey*> FForeignKeyList;
    plat::TEventHandle FBeforeDeleteHandle = 0;
};

class TForeignKey : public TCustomConstraint {
    PLAT_COMPONENT_CLASS(TForeignKey)
public:
    explicit TForeignKey(plat::TComponent* AOwner = nullptr);
    ~TForeignKey() override;

    TPrimaryKey* PrimaryKey() const { return FPrimaryKey; }
    void SetPrimaryKey(TPrimaryKey* Value);
    TDeleteAction DeleteAction() const { return FDeleteAction; }
    void SetDeleteAction(TDeleteAction Value) { FDeleteAction = Value; }

private:
    friend class TPrimaryKey;
    // True when a held detail row refers to KeyValues; the data set stands on it then.
    bool LocateReference(const plat::Variant& KeyValues);
    [[noreturn]] void RaiseViolation() const;

    TPrimaryKey* FPrimaryKey = nullptr;
    TDeleteAction FDeleteAction = daNone;
};

} // namespace nux
