/*
 * Builds a tree from rows linked by a parent key. Both entry points end in DoLoadDataSet, which
 * finds the first row of a parent, adds a node for each following row of that parent, and only
 * then descends into the new nodes. One data set cursor serves all levels, so a load leaves it
 * moved. The list of ancestor keys travels down the recursion to stop circular links, and the keys
 * that closed a circle are reported once the tree is complete.
 */
#include "controls/NDBVTUtils.h"

#include "controls/NuxTreeUtils.h"
#include "core/NStringUtils.h"
#include "qo_lib_rt/Nsysutils.h"

#include <memory>

namespace nux {

using plat::PVirtualNode;
using plat::Variant;

namespace {

// Compares only as many pairs as the shorter list has, so an empty value list matches every row.
bool leadingFieldsEqual(const std::vector<plat::TField*>& fields, const std::vector<Variant>& values) {
    for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        if (CompareRecIDs(fields[i]->AsVariant(), values[i]) != 0)
            return false;
    }
    return true;
}

// Stands the data set on the first row whose leading index fields equal values, by the
// store's index that orders the data set; false when no row has them. A filtered data set, or
// one with a key range, whose record numbers are not index places, is searched from its first
// row.
bool firstOfRange(TNDataSet& dataSet, const std::vector<plat::TField*>& fields,
                  const std::vector<Variant>& values) {
    TNIndexDef* index = dataSet.DataStore()
                            ? dataSet.DataStore()->IndexDefs().FindKey(dataSet.IndexFields(), false, false)
                            : nullptr;
    if (index && !dataSet.Filtered() && !dataSet.RangeActive()) {
        QStringList keys;
        for (const Variant& value : values)
            keys << (value.Kind() == plat::VariantKind::Date ? DateTimeToNString(value.DateValue())
                                                             : plat::VarToStrDef(value, QString()));
        int place = 0;
        if (!index->FindByKeyWithCheck(keys, place))
            return false;
        // Index places count from 0 and record numbers from 1, so place 4 is record 5. The row is
        // then compared again, and a mismatch falls through to the scan below.
        dataSet.SetRecNo(place + 1);
        if (leadingFieldsEqual(fields, values))
            return true;
    }
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        if (leadingFieldsEqual(fields, values))
            return true;
    }
    return false;
}

bool onAncestorPath(const std::vector<Variant>& ancestors, const Variant& key) {
    for (const Variant& ancestor : ancestors) {
        if (CompareRecIDs(ancestor, key) == 0)
            return true;
    }
    return false;
}

} // namespace

void TDBVirtualTreeLoader::LoadDataSet(plat::TVirtualStringTree* Tree, TNDataSet* DataSet,
                                       const QString& AKey, const QString& AParentKey,
                                       PVirtualNode AParentNode, const Variant& AParentKeyValue,
                                       const TNodeLoadProc& ANodeLoadProc) {
    // Seeded with the starting key, so a row below that leads back to it is caught as well.
    std::vector<Variant> ancestors{AParentKeyValue};
    QStringList cycle;
    Tree->BeginUpdate();
    try {
        DoLoadDataSet(Tree, DataSet, AKey, AParentKey, AParentNode, AParentKeyValue, ANodeLoadProc, ancestors,
                      cycle);
    } catch (...) {
        Tree->EndUpdate();
        throw;
    }
    Tree->EndUpdate();
    if (!cycle.isEmpty())
        ReportParentLinkCycle(DataSet->GetName(), cycle);
}

void TDBVirtualTreeLoader::DoLoadDataSet(plat::TVirtualStringTree* Tree, TNDataSet* DataSet,
                                         const QString& AKey, const QString& AParentKey,
                                         PVirtualNode AParentNode, const Variant& AParentKeyValue,
                                         const TNodeLoadProc& ANodeLoadProc, std::vector<Variant>& Ancestors,
                                         QStringList& Cycle) {
    const std::vector<Variant> values = qo::TfxVarPr::ToArrayOfVariant(AParentKeyValue);
    const std::vector<plat::TField*> parentFields = DataSet->GetFieldList(AParentKey);
    plat::TField* keyField = DataSet->FieldByName(AKey);

    // The level is read to its end before any descent, because the recursive call moves the same
    // cursor.
    std::vector<TNodeKey> keys;
    if (firstOfRange(*DataSet, parentFields, values)) {
        // Stopping at the first other parent relies on the rows of one parent lying together in
        // the index order.
        for (; !DataSet->Eof() && leadingFieldsEqual(parentFields, values); DataSet->Next()) {
            PVirtualNode node = Tree->AddChild(AParentNode);
            if (ANodeLoadProc)
                ANodeLoadProc(node, Tree->GetNodeData(node), *DataSet);
            keys.push_back(TNodeKey::Create(node, keyField->AsVariant()));
        }
    }
    for (const TNodeKey& key : keys) {
        // Starting from key 5, with row 7 under 5 and row 5 under 7: row 5 gets a node, is found
        // among the ancestors and is not expanded.
        if (onAncestorPath(Ancestors, key.Key)) {
            Cycle << plat::VarToStrDef(key.Key, QString());
            continue;
        }
        Ancestors.push_back(key.Key);
        DoLoadDataSet(Tree, DataSet, AKey, AParentKey, key.Node, key.Key, ANodeLoadProc, Ancestors, Cycle);
        // Removed again so that siblings are checked against their own path only.
        Ancestors.pop_back();
    }
}

void TDBVirtualTreeLoader::LoadDataStore(plat::TVirtualStringTree* Tree, TNDataStore* Store,
                                         const QString& AKey, const QString& AParentKey,
                                         PVirtualNode AParentNode, const Variant& AParentKeyValue,
                                         const TNodeLoadProc& ANodeLoadProc) {
    // This data set is destroyed on return, so ANodeLoadProc must not keep a reference to it.
    auto dataSet = std::make_unique<TNDataSet>();
    dataSet->SetDataStore(Store);
    dataSet->SetIndexFields(AParentKey + u';' + AKey);
    dataSet->Open();
    LoadDataSet(Tree, dataSet.get(), AKey, AParentKey, AParentNode, AParentKeyValue, ANodeLoadProc);
}

} // namespace nux
