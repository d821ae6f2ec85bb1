#include "data/DataSetConstraints.h"

#include <algorithm>
#include <exception>
#include <set>

namespace nux {

using plat::TDataSet;
using plat::Variant;

namespace {

// Every primary key alive, so that a cascade can find the primary keys of a detail data set.
std::vector<TPrimaryKey*>& primaryKeys() {
    static std::vector<TPrimaryKey*> keys;
    return keys;
}

// Cascades are followed this deep when a delete is checked in advance; deeper levels are left
// to the check of their own delete.
constexpr int MaxCheckedCascadeDepth = 32;

bool sameKey(const Variant& a, const Variant& b) {
    if (!plat::VarIsArray(a) || !plat::VarIsArray(b))
        return plat::VarSameValue(a, b);
    const auto left = plat::VarArrayElements(a);
    const auto right = plat::VarArrayElements(b);
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const Variant& x, const Variant& y) { return plat::VarSameValue(x, y); });
}

} // namespace

// --- TCustomConstraint --------------------------------------------------------------------------

TCustomConstraint::TCustomConstraint(plat::TComponent* AOwner) : plat::TComponent(AOwner) {
    FConstraintFields.SetDelimiter(u';');
}

TCustomConstraint::~TCustomConstraint() {
    ReleaseDataSet();
}

void TCustomConstraint::ReleaseDataSet() {
    Destroying();
    // Hooks made in Loaded are there in every mode.
    if (FHookedDataSet)
        ChangeDataSet(FDataSet, nullptr);
    SetDataSet(nullptr);
}

void TCustomConstraint::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet)
        return;
    TDataSet* old = FDataSet;
    if (old)
        old->RemoveFreeNotification(this);
    FDataSet = Value;
    if (Value)
        Value->FreeNotification(this);
    if (!IsLoading() && !IsDesigning())
        ChangeDataSet(old, Value);
    if (!IsLoading() && Value && Value->Active())
        UpdateFieldIndexes();
}

void TCustomConstraint::SetConstraintFields(const QString& Value) {
    FConstraintFields.SetDelimitedText(Value);
    if (!IsLoading() && FDataSet && FDataSet->Active())
        UpdateFieldIndexes();
}

void TCustomConstraint::SetAutoCheck(bool Value) {
    FAutoCheck = Value;
    if (Value && FDataSet && FDataSet->Active())
        Check();
}

void TCustomConstraint::ChangeDataSet(TDataSet*, TDataSet* New) {
    if (FHookedDataSet)
        FHookedDataSet->AfterOpen.Remove(FAfterOpenHandle);
    FAfterOpenHandle = 0;
    FHookedDataSet = New;
    if (New)
        FAfterOpenHandle = New->AfterOpen.Add([this](TDataSet&) { UpdateFieldIndexes(); });
}

void TCustomConstraint::DoConstrainViolation(const Variant& KeyValues, bool& ShowException) {
    if (OnConstraintVioletion)
        OnConstraintVioletion(*this, KeyValues, ShowException);
}

void TCustomConstraint::Loaded() {
    plat::TComponent::Loaded();
    ChangeDataSet(nullptr, FDataSet);
    if (FDataSet && FDataSet->Active())
        UpdateFieldIndexes();
}

void TCustomConstraint::Notification(plat::TComponent* AComponent, plat::TOperation Operation) {
    plat::TComponent::Notification(AComponent, Operation);
    // The data set is going: its events are no longer there to unhook from.
    if (Operation == plat::opRemove && AComponent == FDataSet) {
        FDataSet = nullptr;
        FHookedDataSet = nullptr;
    }
}

void TCustomConstraint::UpdateFieldIndexes() {
    for (int i = 0; i < FConstraintFields.Count(); ++i)
        FConstraintFields.SetObjects(i, FDataSet->FieldByName(FConstraintFields[i])->Index());
}

plat::TField* TCustomConstraint::keyField(int index) const {
    if (const int* fieldIndex = FConstraintFields.ObjectAs<int>(index))
        return FDataSet->Fields()[*fieldIndex];
    return FDataSet->FieldByName(FConstraintFields[index]);
}

Variant TCustomConstraint::GetFieldValues() const {
    if (FConstraintFields.Count() == 1)
        return keyField(0)->Value();
    std::vector<Variant> values;
    for (int i = 0; i < FConstraintFields.Count(); ++i)
        values.push_back(keyField(i)->Value());
    return plat::VarArrayOf(values);
}

// --- TUniqueKey ---------------------------------------------------------------------------------

TUniqueKey::TUniqueKey(plat::TComponent* AOwner) : TCustomConstraint(AOwner) {}

TUniqueKey::~TUniqueKey() {
    ReleaseDataSet();
}

void TUniqueKey::ChangeDataSet(TDataSet* Old, TDataSet* New) {
    TDataSet* hooked = HookedDataSet();
    TCustomConstraint::ChangeDataSet(Old, New);
    if (hooked)
        hooked->BeforePost.Remove(FBeforePostHandle);
    FBeforePostHandle = New ? New->BeforePost.Add([this](TDataSet& dataSet) { beforePost(dataSet); }) : 0;
}

void TUniqueKey::beforePost(TDataSet& dataSet) {
    // A data set posts from an edit mode, where going to a bookmark would post again (and come
    // back here): the position is only put back outside them.
    if (plat::IsEditMode(dataSet.State()))
        return;
    const plat::TBookmark bookmark = dataSet.GetBookmark();
    if (!bookmark.isNull() && dataSet.BookmarkValid(bookmark))
        dataSet.GotoBookmark(bookmark);
}

// --- TPrimaryKey --------------------------------------------------------------------------------

// What one foreign key's detail data set was like before the check touched it.
struct TPrimaryKey::TFKItem {
    TForeignKey* FK;
    plat::TBookmark Bookmark;
    bool StoredControlsDisabled;
    bool StoredFiltered;
};

// The detail data sets a check has touched, put back last first (a data set touched twice is
// then left as it was before the first time).
class TPrimaryKey::TFKItems {
public:
    void Remember(TForeignKey& ForeignKey) {
        TDataSet& dataSet = *ForeignKey.DataSet();
        FItems.push_back(
            {&ForeignKey, dataSet.GetBookmark(), dataSet.ControlsDisabled(), dataSet.Filtered()});
        if (!FItems.back().StoredControlsDisabled)
            dataSet.DisableControls();
        if (FItems.back().StoredFiltered)
            dataSet.SetFiltered(false);
    }
    // Every item is put back; with Quiet an error of doing so is dropped (another one is on its
    // way), otherwise the first one is raised at the end.
    void Restore(bool Quiet) {
        std::exception_ptr failure;
        for (auto item = FItems.rbegin(); item != FItems.rend(); ++item) {
            try {
                restore(*item);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        FItems.clear();
        if (failure && !Quiet)
            std::rethrow_exception(failure);
    }

private:
    static void restore(const TFKItem& Item) {
        TDataSet* dataSet = Item.FK->DataSet();
        if (!dataSet)
            return;
        struct ControlsBack {
            TDataSet* DataSet;
            bool WereDisabled;
            ~ControlsBack() {
                if (!WereDisabled)
                    DataSet->EnableControls();
            }
        } controlsBack{dataSet, Item.StoredControlsDisabled};
        if (Item.StoredFiltered)
            dataSet->SetFiltered(true);
        if (!Item.Bookmark.isNull() && dataSet->BookmarkValid(Item.Bookmark))
            dataSet->GotoBookmark(Item.Bookmark);
    }

    std::vector<TFKItem> FItems;
};

TPrimaryKey::TPrimaryKey(plat::TComponent* AOwner) : TCustomConstraint(AOwner) {
    primaryKeys().push_back(this);
}

TPrimaryKey::~TPrimaryKey() {
    for (TForeignKey* foreignKey : std::vector<TForeignKey*>(FForeignKeyList))
        foreignKey->SetPrimaryKey(nullptr);
    ReleaseDataSet();
    std::erase(primaryKeys(), this);
}

void TPrimaryKey::RegisterForeignKey(TForeignKey* ForeignKey) {
    if (std::find(FForeignKeyList.begin(), FForeignKeyList.end(), ForeignKey) == FForeignKeyList.end())
        FForeignKeyList.push_back(ForeignKey);
}

void TPrimaryKey::UnregisterForeignKey(TForeignKey* ForeignKey) {
    std::erase(FForeignKeyList, ForeignKey);
}

void TPrimaryKey::ChangeDataSet(TDataSet* Old, TDataSet* New) {
    TDataSet* hooked = HookedDataSet();
    TCustomConstraint::ChangeDataSet(Old, New);
    if (hooked)
        hooked->BeforeDelete.Remove(FBeforeDeleteHandle);
    FBeforeDeleteHandle =
        New ? New->BeforeDelete.Add([this](TDataSet& dataSet) { beforeDelete(dataSet); }) : 0;
}

void TPrimaryKey::beforeDelete(TDataSet&) {
    CheckReferences(GetFieldValues());
}

void TPrimaryKey::CheckReferences(const Variant& KeyValues) {
    TFKItems items;
    try {
        findRefusals(KeyValues, items, 0);
        for (TForeignKey* foreignKey : FForeignKeyList)
            if (foreignKey->Enabled() && foreignKey->DataSet())
                deleteReferences(*foreignKey, KeyValues);
    } catch (...) {
        items.Restore(true);
        throw;
    }
    items.Restore(false);
}

// The first phase: every foreign key, last registered first, is asked whether the row may go.
// Below the master's own foreign keys the cascades are followed, so that a detail row whose own
// details refuse its delete stops the master's delete before anything is deleted; there only
// refusals that no handler can lift count, as the handlers are asked when the real delete
// reaches them.
void TPrimaryKey::findRefusals(const Variant& KeyValues, TFKItems& Items, int Depth) {
    for (auto it = FForeignKeyList.rbegin(); it != FForeignKeyList.rend(); ++it) {
        TForeignKey& foreignKey = **it;
        if (!foreignKey.Enabled() || !foreignKey.DataSet())
            continue;
        Items.Remember(foreignKey);
        const bool referenced = foreignKey.LocateReference(KeyValues);
        if (referenced && foreignKey.DeleteAction() != daCascade) {
            if (Depth > 0 && foreignKey.OnConstraintVioletion)
                continue;
            bool showException = true;
            if (Depth == 0)
                foreignKey.DoConstrainViolation(KeyValues, showException);
            if (showException)
                foreignKey.RaiseViolation();
        }
        if (!referenced || foreignKey.DeleteAction() != daCascade || Depth >= MaxCheckedCascadeDepth)
            continue;

        TDataSet& detail = *foreignKey.DataSet();
        std::vector<TPrimaryKey*> detailKeys;
        for (TPrimaryKey* key : primaryKeys())
            if (key->HookedDataSet() == &detail && !key->FForeignKeyList.empty())
                detailKeys.push_back(key);
        if (detailKeys.empty())
            continue;
        std::vector<std::pair<TPrimaryKey*, Variant>> detailRows;
        for (detail.First(); !detail.Eof(); detail.Next())
            if (sameKey(foreignKey.GetFieldValues(), KeyValues))
                for (TPrimaryKey* key : detailKeys)
                    detailRows.emplace_back(key, key->GetFieldValues());
        for (const auto& [key, values] : detailRows)
            key->findRefusals(values, Items, Depth + 1);
    }
}

// The second phase for one foreign key: its detail rows that refer to the master row go, each
// delete running the detail data set's own checks.
void TPrimaryKey::deleteReferences(TForeignKey& ForeignKey, const Variant& KeyValues) {
    TDataSet& detail = *ForeignKey.DataSet();
    plat::TBookmark deleted;
    while (ForeignKey.LocateReference(KeyValues)) {
        const plat::TBookmark row = detail.GetBookmark();
        // A delete that left its row in place would be tried for ever.
        if (!deleted.isNull() && !row.isNull() && detail.CompareBookmarks(row, deleted) == 0)
            throw EConstraintError(SCascadeDeletedNothing, {ForeignKey.Name(), detail.Name()});
        if (ForeignKey.DeleteAction() != daCascade) {
            bool showException = true;
            ForeignKey.DoConstrainViolation(KeyValues, showException);
            if (showException)
                ForeignKey.RaiseViolation();
        }
        detail.Delete();
        deleted = row;
    }
}

// --- TForeignKey --------------------------------------------------------------------------------

TForeignKey::TForeignKey(plat::TComponent* AOwner) : TCustomConstraint(AOwner) {}

TForeignKey::~TForeignKey() {
    SetPrimaryKey(nullptr);
    ReleaseDataSet();
}

void TForeignKey::SetPrimaryKey(TPrimaryKey* Value) {
    if (FPrimaryKey)
        FPrimaryKey->UnregisterForeignKey(this);
    FPrimaryKey = Value;
    if (FPrimaryKey)
        FPrimaryKey->RegisterForeignKey(this);
}

bool TForeignKey::LocateReference(const Variant& KeyValues) {
    return DataSet()->Locate(ConstraintFields(), KeyValues, 0);
}

void TForeignKey::RaiseViolation() const {
    throw EConstraintError(SForeignKeyErrorMessage, {Name(), DataSet()->Name()});
}

} // namespace nux
