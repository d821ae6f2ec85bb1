/*
 * Fills a tree view with typed nodes that carry a record id, taken from a data set, a store or
 * XML, and lists the ids below or above a record by its parent links. Each builder checks its
 * arguments and the node class handler, then sets up a TTreeBuilder, which snapshots and sorts the
 * nodes already present, opens an update and adds the new nodes. The builders differ in how they
 * find children: counted groups, an index of waiting lists, a map by parent text, nested elements
 * or a recursive search. Where the store builder, the XML list builder or the id lists meet a
 * circle in the links, they stop following it, finish, and only then report it.
 */
#include "controls/NuxTreeUtils.h"

#include "core/NError.h"
#include "data/NBinaryUtils.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Generics.h"
#include "qo_lib_rt/Nsysutils.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace nux {

using plat::TTreeNode;
using plat::TTreeView;
using plat::Variant;

// --- nodes and lookups -----------------------------------------------------------------------

std::unique_ptr<TTreeNode> TDSTreeNode::Create() {
    return std::make_unique<TDSTreeNode>();
}

// A source of another node class leaves this node's type name and record id as they were; only the
// base part is copied then.
void TDSTreeNode::Assign(const TTreeNode& Source) {
    TTreeNode::Assign(Source);
    if (const auto* source = dynamic_cast<const TDSTreeNode*>(&Source)) {
        FTypeName = source->FTypeName;
        FRecID = source->FRecID;
    }
}

// Orders ids of mixed kinds. A tagged-value comparison that gives an order or equality decides;
// one that only says "not equal", or throws, falls through to the comparison by text.
int CompareRecIDs(const Variant& A, const Variant& B) {
    try {
        switch (plat::VarCompareValue(A, B)) {
        case plat::vrGreaterThan:
            return 1;
        case plat::vrLessThan:
            return -1;
        case plat::vrEqual:
            return 0;
        case plat::vrNotEqual:
            break;
        }
    } catch (const plat::Exception&) {
    }
    // The 2 added for a string A and taken off for a string B keeps a string and a non-string
    // apart even when their texts compare as 0: a string A against a non-string B then gives 2,
    // the reverse gives -2.
    return qo::TfxVarPr::CompareValueEx(plat::VarToStrDef(A, QString()), plat::VarToStrDef(B, QString()),
                                        false) +
           (A.Kind() == plat::VariantKind::String ? 2 : 0) - (B.Kind() == plat::VariantKind::String ? 2 : 0);
}

// A node that is no TDSTreeNode, or a null one, reads as having an empty type name. The static
// gives the returned reference something lasting to point to, so such nodes can be sorted along
// with the others.
const QString& detail::TypeNameOf(const TTreeNode* Node) {
    static const QString none;
    const auto* ds = dynamic_cast<const TDSTreeNode*>(Node);
    return ds ? ds->TypeName() : none;
}

// Same arrangement as for the type name: a plain or null node reads as having a null id.
const Variant& detail::RecIDOf(const TTreeNode* Node) {
    static const Variant none;
    const auto* ds = dynamic_cast<const TDSTreeNode*>(Node);
    return ds ? ds->RecID() : none;
}

namespace {

// Type name first, id only within equal type names. Both the sort in SortNodesList and the binary
// search in GetDSNode go through this order, so a change here reaches them together; ordering
// either by another rule would make look-ups miss.
int compareIdentity(const TTreeNode* node, const QString& typeName, const Variant& recID) {
    if (const int c = detail::TypeNameOf(node).compare(typeName); c != 0)
        return c;
    return CompareRecIDs(detail::RecIDOf(node), recID);
}

} // namespace

int CompareDSNodes(const TTreeNode* A, const TTreeNode* B) {
    return compareIdentity(A, detail::TypeNameOf(B), detail::RecIDOf(B));
}

// Walks the whole tree and returns the first match in item order. It needs no sorted list, so it
// also sees nodes added a moment ago, at the cost of a full scan per call.
TDSTreeNode* GetDSNode(TTreeView* TreeView, const QString& TypeName, const Variant& RecID) {
    if (!TreeView)
        return nullptr;
    for (TTreeNode* node : TreeView->Items()) {
        auto* ds = dynamic_cast<TDSTreeNode*>(node);
        if (ds && ds->TypeName() == TypeName && CompareRecIDs(ds->RecID(), RecID) == 0)
            return ds;
    }
    return nullptr;
}

// Matches on the id alone, so nodes of different types with the same id are not told apart; the
// first in item order wins. The XML list builder relies on this to see what it has placed so far.
TDSTreeNode* GetDSNode(TTreeView* TreeView, const Variant& RecID) {
    if (!TreeView)
        return nullptr;
    for (TTreeNode* node : TreeView->Items()) {
        auto* ds = dynamic_cast<TDSTreeNode*>(node);
        if (ds && CompareRecIDs(ds->RecID(), RecID) == 0)
            return ds;
    }
    return nullptr;
}

// Appends to List without clearing it and then sorts the whole of it. The sort is stable, so nodes
// of equal identity keep their tree order and the binary search below lands on the earliest one.
// The list holds bare pointers and is stale once a node is deleted.
void SortNodesList(TTreeView* TreeView, TNodeList& List) {
    if (!TreeView)
        return;
    for (TTreeNode* node : TreeView->Items())
        List.push_back(node);
    std::stable_sort(List.begin(), List.end(),
                     [](const TTreeNode* a, const TTreeNode* b) { return CompareDSNodes(a, b) < 0; });
}

// List must be in the order SortNodesList gives. The 0 passed to lower_bound is a dummy: the
// lambda compares against the captured type name and id instead.
TDSTreeNode* GetDSNode(const TNodeList& List, const QString& TypeName, const Variant& RecID) {
    const auto place = std::lower_bound(List.begin(), List.end(), 0, [&](const TTreeNode* node, int) {
        return compareIdentity(node, TypeName, RecID) < 0;
    });
    // lower_bound gives the first node not below the target, which may be a larger one, so
    // equality still has to be checked.
    if (place == List.end() || compareIdentity(*place, TypeName, RecID) != 0)
        return nullptr;
    // A plain node can match an empty type name with a null id; the cast turns that match into
    // null.
    return dynamic_cast<TDSTreeNode*>(*place);
}

// Called before the first node is added, so a tree without the handler is refused unchanged.
void detail::CheckNodeClassHandler(TTreeView* Tree) {
    if (!Tree->OnCreateNodeClass)
        throw plat::Exception(SNoCreateNodeClassHandler, {Tree->Name()});
}

// The error is handed to the application's exception handling and not thrown, so the caller
// carries on and keeps the tree or list it has built. The keys are joined by commas, as in 3,8.
void ReportParentLinkCycle(const QString& SourceName, const QStringList& Keys) {
    plat::HandleException(ENError(plat::Format(SParentLinkCycle, {SourceName, Keys.join(u",")}), QString()));
}

namespace {

// A node class from OnCreateNodeClass that is no TDSTreeNode.
constexpr QStringView SInvalidNodeClass = u"Invalid class typecast";

// Ids as hash keys: whole numbers of any kind, and texts that are the canonical form of one,
// meet as numbers, as the tagged-value comparison lets "5" equal 5.
struct TIdKey {
    // The kind is part of equality, so a null id never meets the number 0 or an empty text.
    enum Kind : quint8 { Null, Number, Text };
    Kind kind = Null;
    qint64 number = 0;
    QString text;

    // Brings an id to one comparable form, so that a parent id and a record id of different
    // variant kinds can still meet in a hash table.
    static TIdKey Of(const Variant& value) {
        TIdKey key;
        switch (value.Kind()) {
        case plat::VariantKind::Null:
            return key;
        case plat::VariantKind::Int32:
        case plat::VariantKind::Int64:
            key.kind = Number;
            key.number = value.Int64Value();
            return key;
        case plat::VariantKind::String: {
            bool ok = false;
            const qint64 n = value.StringValue().toLongLong(&ok);
            // Only the canonical spelling becomes a number: "5" turns into 5, while "05" parses as
            // 5, prints back as "5", differs and stays a text. Without the check "05" and "5"
            // would fall into one group.
            if (ok && QString::number(n) == value.StringValue()) {
                key.kind = Number;
                key.number = n;
            } else {
                key.kind = Text;
                key.text = value.StringValue();
            }
            return key;
        }
        default:
            break;
        }
        // The remaining kinds go by their text. Here any text that parses as a whole number counts
        // as one, without the canonical check made for strings.
        const QString text = plat::VarToStrDef(value, QString());
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok) {
            key.kind = Number;
            key.number = n;
        } else {
            key.kind = Text;
            key.text = text;
        }
        return key;
    }
    // Comparing all three members is right because Of leaves the member a kind doesn't use at its
    // default.
    friend bool operator==(const TIdKey&, const TIdKey&) = default;
};

struct TIdKeyHash {
    // Equal keys have the same kind, so hashing just the member that kind uses agrees with the
    // equality above.
    std::size_t operator()(const TIdKey& key) const noexcept {
        switch (key.kind) {
        case TIdKey::Null:
            return 0x9e3779b97f4a7c15ULL;
        case TIdKey::Number:
            return std::hash<qint64>()(key.number);
        case TIdKey::Text:
            return qHash(key.text);
        }
        return 0;
    }
};

// A row of the data-set builders.
struct TRecID {
    // Text is the finished node text, code included. A null ParentID marks a root, and fields not
    // asked for leave their ids null.
    Variant RecID;
    Variant ParentID;
    Variant GroupID;
    QString Text;
    int Children = -1; // BuildTree's group of the records below this one
};
using PRecID = TRecID*;

// The tree's sort type is off while nodes are added, and comes back however the build ends.
class TSortSuspend {
public:
    // Remembers the sort type before switching it off; the tree must be non-null and outlive this
    // object.
    explicit TSortSuspend(TTreeView* tree) : FTree(tree), FSortType(tree->SortType()) {
        tree->SetSortType(plat::TSortType::stNone);
    }
    ~TSortSuspend() { FTree->SetSortType(FSortType); }
    TSortSuspend(const TSortSuspend&) = delete;
    TSortSuspend& operator=(const TSortSuspend&) = delete;

private:
    TTreeView* FTree;
    plat::TSortType FSortType;
};

// What every builder does with a new node: the node is made, named and listed, and a group
// node is looked up among the nodes the tree had before the build.
class TTreeBuilder {
public:
    // The existing nodes are listed before the first Add, so group look-ups work on a sorted list
    // that stays as it was while the build adds nodes. An exception while sorting leaves no update
    // open, as BeginUpdate comes last.
    TTreeBuilder(TTreeView* tree, QString groupTypeName, bool createGroups, TNodeList* nodeList)
        : FTree(tree), FGroupTypeName(std::move(groupTypeName)), FCreateGroups(createGroups),
          FNodeList(nodeList) {
        SortNodesList(tree, FExisting);
        FTree->Items().BeginUpdate();
    }
    // Closes the update also when a build is left by an exception; otherwise the tree would stay
    // in its updating state.
    ~TTreeBuilder() { FTree->Items().EndUpdate(); }
    TTreeBuilder(const TTreeBuilder&) = delete;
    TTreeBuilder& operator=(const TTreeBuilder&) = delete;

    void ReserveChildren(TTreeNode* parent, int count) { FTree->Items().ReserveChildren(parent, count); }
    // A null parent makes a top-level node. The node belongs to the tree; NodeList, when given,
    // only gets a pointer to it, in order of creation, group nodes included.
    TDSTreeNode* Add(TTreeNode* parent, QString text, const QString& typeName, const Variant& recID) {
        TTreeNode* node = FTree->Items().AddChild(parent, std::move(text));
        auto* ds = dynamic_cast<TDSTreeNode*>(node);
        if (!ds) {
            // AddChild has already hung the node in the tree, so it is removed before the throw
            // and no untyped node is left behind.
            node->Delete();
            throw plat::EInvalidCast(SInvalidNodeClass.toString());
        }
        ds->SetTypeName(typeName);
        ds->SetRecID(recID);
        if (FNodeList)
            FNodeList->push_back(ds);
        return ds;
    }
    // Gives the node to hang a root record under. With no match and creation switched off the
    // result is null, which Add takes as top level, so the record is still placed.
    TTreeNode* Group(const Variant& groupID, const QString& text = QString()) {
        TTreeNode* group = GetDSNode(FExisting, FGroupTypeName, groupID);
        if (!group && FCreateGroups)
            group = Add(nullptr, text, FGroupTypeName, groupID);
        return group;
    }

private:
    TTreeView* FTree;
    QString FGroupTypeName;
    bool FCreateGroups;
    TNodeList* FNodeList;
    TNodeList FExisting;
};

// Whether brackets appear depends on a code field being given, not on its value: name Bolt with
// code B7 gives "Bolt (B7)", and an empty code gives "Bolt ()".
QString nodeText(const QString& name, const QString& code, bool withCode) {
    return withCode ? name + QStringLiteral(" (") + code + u')' : name;
}

// A null pointer means the caller named no such field.
struct TDataSetFields {
    plat::TField* key = nullptr;
    plat::TField* parent = nullptr;
    plat::TField* group = nullptr;
    plat::TField* name = nullptr;
    plat::TField* code = nullptr;
};

TDataSetFields dataSetFields(TNDataSet* dataSet, const QString& keyField, const QString& parentField,
                             const QString& groupField, const QString& nameField, const QString& codeField) {
    auto field = [&](const QString& name) { return name.isEmpty() ? nullptr : dataSet->FieldByName(name); };
    return {field(keyField), field(parentField), field(groupField), field(nameField), field(codeField)};
}

// Reads the builders' fields straight from the rows of the store, in the data set's order,
// where that gives what the fields would: the data set shows every row of its store's index
// (no filter, no key range, every row fetched) and each field is a plain one over a store field of the
// same kind, 64-bit numbers for ids and texts for names.
class TStoreRowReader {
public:
    // Settles once whether the direct path applies. Any failed condition leaves FUsable false, and
    // readRows then goes through the data set's cursor instead.
    TStoreRowReader(TNDataSet& dataSet, const TDataSetFields& fields) {
        TNDataStore* store = dataSet.DataStore();
        if (!store || dataSet.Filtered() || dataSet.RangeActive() || !store->AllFetched())
            return;
        FIndex = store->IndexDefs().FindKey(dataSet.IndexFields(), false, false);
        // The count test makes sure the index holds as many entries as there are fetched rows; one
        // that leaves rows out would drop records. The cell calls also fill in the positions Read
        // uses, and stop at the first field that doesn't fit.
        FUsable = FIndex && FIndex->Count() == store->FetchedCount() &&
                  cell(*store, fields.key, FKey, false) && cell(*store, fields.parent, FParent, false) &&
                  cell(*store, fields.group, FGroup, false) && cell(*store, fields.name, FName, true) &&
                  cell(*store, fields.code, FCode, true);
    }
    bool Usable() const { return FUsable; }

    // Call only when Usable is true: the index pointer may be null otherwise. The data set's
    // current row is not touched.
    void Read(std::deque<TRecID>& rows) const {
        for (int place = 0; place < FIndex->Count(); ++place) {
            const TNBinaryRow row = FIndex->GetBinaryRow(place);
            TRecID& rec = rows.emplace_back();
            rec.RecID = number(row, FKey);
            rec.ParentID = number(row, FParent);
            rec.GroupID = number(row, FGroup);
            // Without a name field each row gets the fixed placeholder text; with one, a null name
            // gives an empty text, not the placeholder.
            rec.Text =
                FName < 0 ? SNoNodeName.toString() : nodeText(text(row, FName), text(row, FCode), FCode >= 0);
        }
    }

private:
    // A field not given reads as null; a given one must be a plain field of the store.
    static bool cell(const TNDataStore& store, const plat::TField* field, int& index, bool isText) {
        // Reset first, so an absent field keeps -1, which number and text below read as null and
        // empty. That counts as success, since optional fields must not rule out the direct path.
        index = -1;
        if (!field)
            return true;
        if (field->FieldKind() != plat::fkData)
            return false;
        // Both sides are tested, the data set's field class here and the store's data type below,
        // because Read decodes the cell's bytes by that type with no conversion.
        const bool kindMatches = isText ? field->InheritsFrom(plat::TWideStringField::StaticClass())
                                        : field->InheritsFrom(plat::TLargeintField::StaticClass());
        TNField* storeField = nullptr;
        if (!kindMatches || !store.Fields().FieldByName(field->FieldName(), storeField) ||
            storeField->DataType() != (isText ? dtString : dtLong))
            return false;
        index = storeField->FieldIndex();
        return index >= 0;
    }
    static Variant number(const TNBinaryRow& row, int index) {
        // The index is tested before the cell is touched, as -1 is no valid position.
        if (index < 0 || row.Cell(index).IsNull())
            return Variant::Null();
        return Variant(qint64(GetLong(row.Cell(index))));
    }
    static QString text(const TNBinaryRow& row, int index) {
        return index < 0 || row.Cell(index).IsNull() ? QString() : GetStr(row.Cell(index));
    }

    TNIndexDef* FIndex = nullptr;
    int FKey = -1;
    int FParent = -1;
    int FGroup = -1;
    int FName = -1;
    int FCode = -1;
    bool FUsable = false;
};

// The rows of the data set from the first one. BuildTree takes values as the fields give
// them; BuildTree2 takes the name's own text.
std::deque<TRecID> readRows(TNDataSet* dataSet, const QString& keyField, const QString& parentField,
                            const QString& groupField, const QString& nameField, const QString& codeField,
                            bool fieldText) {
    // A closed data set is opened here and left open afterwards. The fields are looked up only
    // after that.
    if (!dataSet->Active())
        dataSet->Open();
    const TDataSetFields fields =
        dataSetFields(dataSet, keyField, parentField, groupField, nameField, codeField);
    // A deque doesn't move its elements as it grows, and the record pointers the builders take
    // later stay valid for as long as the deque lives.
    std::deque<TRecID> rows;
    // The direct path returns before controls are disabled, since it doesn't move the cursor.
    if (const TStoreRowReader reader(*dataSet, fields); reader.Usable()) {
        reader.Read(rows);
        return rows;
    }
    // Picks between the field's own string form and the text of its raw value; name and code are
    // treated alike.
    auto text = [fieldText](const plat::TField* field) {
        return fieldText ? field->AsString() : plat::VarToStrDef(field->AsVariant(), QString());
    };
    // Bound controls would otherwise follow each Next. The call has to be matched by
    // EnableControls on both ways out, which is why the catch block repeats it before rethrowing.
    // The loop leaves the data set at its end.
    dataSet->DisableControls();
    try {
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            TRecID& row = rows.emplace_back();
            row.RecID = fields.key->AsVariant();
            row.ParentID = fields.parent ? fields.parent->AsVariant() : Variant::Null();
            row.GroupID = fields.group ? fields.group->AsVariant() : Variant::Null();
            row.Text = fields.name ? nodeText(text(fields.name), fields.code ? text(fields.code) : QString(),
                                              fields.code != nullptr)
                                   : SNoNodeName.toString();
        }
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    return rows;
}

// Group numbers by id. Numbers, which ids mostly are, sit in an open-addressing table; the
// null id and texts beside it.
class TGroupNumbers {
public:
    // The capacity has to be a power of two: resize derives both the mask and the shift from it,
    // and doubling keeps it so.
    TGroupNumbers() { resize(64); }

    // The group of the key; a key without one gets next, and added says so.
    int Insert(const TIdKey& key, int next, bool& added) {
        // next must be 0 or more, as -1 marks an empty slot and an unset null group. When added
        // comes back true the caller has to count next as used, so that numbers stay dense and can
        // index its vectors.
        added = false;
        if (key.kind == TIdKey::Null) {
            if (FNull < 0) {
                FNull = next;
                added = true;
            }
            return FNull;
        }
        if (key.kind == TIdKey::Text) {
            const auto [group, isNew] = FTexts.try_emplace(key.text, next);
            added = isNew;
            return group->second;
        }
        // Linear probing: from the home slot onward until the number or an empty slot turns up,
        // wrapping at the end through the mask. Nothing is ever removed, so an empty slot proves
        // the number is absent.
        std::size_t slot = slotOf(key.number);
        while (FGroups[slot] >= 0) {
            if (FKeys[slot] == key.number)
                return FGroups[slot];
            slot = (slot + 1) & FMask;
        }
        FKeys[slot] = key.number;
        FGroups[slot] = next;
        added = true;
        // Keeps at least half of the slots empty, so probing ends soon and can't run forever. With
        // 64 slots, 32 numbers still fit (64 is not above 64); the 33rd gives 66 and doubles the
        // table to 128.
        if (++FUsed * 2 > FGroups.size())
            resize(FGroups.size() * 2);
        return next;
    }
    // The group of the key; -1 when it has none.
    int Find(const TIdKey& key) const {
        // FNull is -1 until a null key has been inserted, so it already is the right answer for
        // "none".
        if (key.kind == TIdKey::Null)
            return FNull;
        if (key.kind == TIdKey::Text) {
            const auto group = FTexts.find(key.text);
            return group == FTexts.end() ? -1 : group->second;
        }
        for (std::size_t slot = slotOf(key.number); FGroups[slot] >= 0; slot = (slot + 1) & FMask) {
            if (FKeys[slot] == key.number)
                return FGroups[slot];
        }
        return -1;
    }

private:
    // Multiplies and keeps the top bits, which spreads consecutive ids over the table. With 64
    // slots the shift is 58: number 1 goes to slot 39 and number 2 to slot 15. Unsigned arithmetic
    // makes the overflow well defined and accepts negative ids.
    std::size_t slotOf(qint64 number) const {
        return std::size_t((quint64(number) * 0x9E3779B97F4A7C15ULL) >> FShift) & FMask;
    }
    // After the swaps the local vectors hold the old table. Each entry must be placed anew, since
    // its slot depends on the shift, which changes with the capacity. On the constructor's call
    // the old table is empty and the loop does nothing.
    void resize(std::size_t capacity) {
        std::vector<qint64> keys(capacity);
        std::vector<int> groups(capacity, -1);
        std::swap(keys, FKeys);
        std::swap(groups, FGroups);
        FMask = capacity - 1;
        FShift = 64 - std::countr_zero(capacity);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (groups[i] < 0)
                continue;
            std::size_t slot = slotOf(keys[i]);
            while (FGroups[slot] >= 0)
                slot = (slot + 1) & FMask;
            FKeys[slot] = keys[i];
            FGroups[slot] = groups[i];
        }
    }

    // Keys and groups run in parallel. Emptiness is read from FGroups alone, because an unused key
    // slot holds 0, which is also a valid id.
    std::vector<qint64> FKeys;
    std::vector<int> FGroups; // -1: an empty slot
    // Counts the numbers in the table only; the null group and the texts take no slots.
    std::size_t FUsed = 0;
    std::size_t FMask = 0;
    int FShift = 64;
    int FNull = -1;
    std::unordered_map<QString, int> FTexts;
};

// The records grouped by parent id in one flat list, each group in row order with a cursor
// past the records already taken.
class TRecGroups {
public:
    // A counting sort in two passes. Parents null, 7, null, 7, 7 get groups 0, 1, 0, 1, 1 with
    // counts 2 and 3; the starts become 0 and 2, and the flat list holds rows 0, 2, 1, 3, 4. The
    // records point into rows, which must not be changed in size afterwards.
    explicit TRecGroups(std::deque<TRecID>& rows) {
        std::vector<int> groupOf;
        groupOf.reserve(rows.size());
        for (const TRecID& row : rows) {
            bool added = false;
            const int group = FGroups.Insert(TIdKey::Of(row.ParentID), int(FStart.size()), added);
            if (added)
                FStart.push_back(0);
            ++FStart[std::size_t(group)];
            groupOf.push_back(group);
        }
        int start = 0;
        // Turns each count into the group's start: exchange stores the running total and returns
        // the old count, which is then added. Counts 2 and 3 become 0 and 2, and start ends at 5.
        for (int& count : FStart)
            start += std::exchange(count, start);
        FNext = FStart;
        // FEnd begins at the starts and serves as the write position in the loop below; once that
        // is done it stands just past each group's last record.
        FEnd = FStart;
        FRecords.resize(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            FRecords[std::size_t(FEnd[std::size_t(groupOf[i])]++)] = &rows[i];
        // Has to wait until all parent ids are numbered, as a record's children may come before it
        // in row order. It saves a hash look-up per node during the build.
        for (TRecID& row : rows)
            row.Children = FGroups.Find(TIdKey::Of(row.RecID));
    }

    // The group of the records with that parent id; -1 when there are none.
    int GroupOf(const Variant& parentID) const { return FGroups.Find(TIdKey::Of(parentID)); }
    // The size of the whole group, whether or not records have been taken from it.
    int Size(int group) const {
        return group < 0 ? 0 : FEnd[std::size_t(group)] - FStart[std::size_t(group)];
    }
    // The first record of the group not taken yet; null when there is none.
    PRecID Take(int group) {
        // The cursor only moves forward, so a record is handed out once at most. That ends the
        // walk in BuildTree even when ids repeat or links form a circle.
        if (group < 0)
            return nullptr;
        int& next = FNext[std::size_t(group)];
        return next < FEnd[std::size_t(group)] ? FRecords[std::size_t(next++)] : nullptr;
    }

private:
    TGroupNumbers FGroups;
    std::vector<int> FStart;
    std::vector<int> FNext;
    std::vector<int> FEnd;
    std::vector<PRecID> FRecords;
};

// The first text is the key field's name; without it no record could be identified. The callers
// then return without an error.
bool builderArgumentsGiven(TTreeView* tree, const void* source, const QString& firstText) {
    return tree && source && !firstText.isEmpty();
}

// What both data-set builders do before placing their records: read every row, refuse a tree
// without the node class handler, and keep the tree unsorted while place runs.
struct TDataSetBuild {
    // The texts are held by reference to the caller's arguments, so an instance is for use within
    // the call that makes it.
    TTreeView* Tree;
    TNDataSet* DataSet;
    const QString& KeyField;
    const QString& ParentField;
    const QString& GroupField;
    const QString& NameField;
    const QString& CodeField;
    const QString& GroupTypeName;
    bool CreateGroups;
    TNodeList* NodeList;

    template <class Place> void Run(bool fieldText, Place&& place) const {
        if (!builderArgumentsGiven(Tree, DataSet, KeyField))
            return;
        // All rows are read before the tree is touched, so a failure while opening or reading the
        // data set leaves the tree as it was.
        std::deque<TRecID> rows =
            readRows(DataSet, KeyField, ParentField, GroupField, NameField, CodeField, fieldText);
        detail::CheckNodeClassHandler(Tree);
        // Declared before the builder so that it is destroyed after it: the update closes first,
        // and then the sort type comes back.
        TSortSuspend sortOff(Tree);
        TTreeBuilder builder(Tree, GroupTypeName, CreateGroups, NodeList);
        place(rows, builder);
    }
};

} // namespace

// --- BuildTree over a data set ---------------------------------------------------------------

void BuildTree(TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField, const QString& ParentField,
               const QString& GroupField, const QString& NameField, const QString& CodeField,
               const QString& NodeTypeName, const QString& GroupTypeName, bool CreateGroups,
               TNodeList* NodeList) {
    // The members are filled by position, so this list must follow the order in which
    // TDataSetBuild declares them.
    const TDataSetBuild build{TreeView,  DataSet,   KeyField,      ParentField,  GroupField,
                              NameField, CodeField, GroupTypeName, CreateGroups, NodeList};
    // Passing false takes name and code from the raw field values. Nodes keep row order, and
    // records whose parent id matches no placed node stay out of the tree, unlike in BuildTree2.
    build.Run(false, [&](std::deque<TRecID>& rows, TTreeBuilder& builder) {
        // The records still to place, by parent id, in row order: taking the next of a group is
        // taking the first remaining record with that parent.
        TRecGroups byParent(rows);

        // Depth first: a node's children, each followed by its own, before the next root. A
        // frame keeps the group of the records whose parent id is its node's record id.
        struct TFrame {
            TTreeNode* node;
            int children;
        };
        // An explicit stack in place of recursion, so deep nesting doesn't use up the call stack.
        // Rows 1 (no parent), 2 (under 1), 3 (no parent) and 4 (under 2) are added in the order 1,
        // 2, 4, 3.
        std::vector<TFrame> stack;
        // This is -1 when no record has a null parent; Take then gives null at once and nothing is
        // added.
        const int roots = byParent.GroupOf(Variant::Null());
        while (PRecID root = byParent.Take(roots)) {
            // Only roots are put under a group; a child's own group id is not looked at, as its
            // place follows from its parent.
            TTreeNode* group = builder.Group(root->GroupID);
            // The text can be moved out because Take doesn't hand out the same record again.
            TTreeNode* node = builder.Add(group, std::move(root->Text), NodeTypeName, root->RecID);
            builder.ReserveChildren(node, byParent.Size(root->Children));
            stack.push_back({node, root->Children});
            while (!stack.empty()) {
                // The top frame's next child goes down a level; when it has none left the frame is
                // dropped and its parent's next child follows.
                if (PRecID child = byParent.Take(stack.back().children)) {
                    TTreeNode* node =
                        builder.Add(stack.back().node, std::move(child->Text), NodeTypeName, child->RecID);
                    builder.ReserveChildren(node, byParent.Size(child->Children));
                    stack.push_back({node, child->Children});
                } else {
                    stack.pop_back();
                }
            }
        }
    });
}

// Without a code field the node text is the name alone, and no list of the new nodes is kept.
void BuildTree(TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField, const QString& ParentField,
               const QString& GroupField, const QString& NameField, const QString& NodeTypeName,
               const QString& GroupTypeName, bool CreateGroups) {
    BuildTree(TreeView, DataSet, KeyField, ParentField, GroupField, NameField, QString(), NodeTypeName,
              GroupTypeName, CreateGroups, nullptr);
}

// --- BuildTree2 over a data set --------------------------------------------------------------

namespace {

using TRecList = std::vector<PRecID>;
using TRecIndex = qo::TKeyIndex<TRecList>;

// The records of a BuildTree2 run still waiting in the index under their parent id, and how
// many of them carry each record id.
class TRecLevels {
public:
    // The index refuses duplicate keys, so records that share a parent are joined in one list by
    // looking the key up first. FWaiting counts records per id, not just presence, because an id
    // may occur more than once.
    explicit TRecLevels(std::deque<TRecID>& rows) : FIndex(plat::TDuplicates::dupError, false, true) {
        for (TRecID& row : rows) {
            int place = 0;
            if (FIndex.FindKey(row.ParentID, place))
                FIndex.KeyData(place).push_back(&row);
            else
                FIndex.AddKey(row.ParentID, TRecList{&row});
            ++FWaiting[TIdKey::Of(row.RecID)];
        }
    }

    // The list stored under the key, taken out of the index; empty when there is none.
    TRecList Take(const Variant& key) {
        // Taking the list out is what keeps addLevel from placing it twice; when an id repeats,
        // the first node with it gets the children.
        int place = 0;
        return FIndex.FindKey(key, place) ? TakeAt(place) : TRecList();
    }
    bool Empty() const { return FIndex.Count() == 0; }
    // The first list in key order whose parent is no waiting record: a parent that is still
    // to come would take the list as its children. Only where every parent still waits (the
    // links go round in a circle) the first list of all.
    TRecList TakeOrphans() {
        // With rows 5 (under 9) and 6 (under 5) and no row 9, the list under key 5 is passed over
        // because record 5 still waits, and the one under 9 is taken. Taking key 5 first would put
        // 6 at the root instead of below 5. The index must not be empty here.
        for (int place = 0; place < FIndex.Count(); ++place) {
            const auto waiting = FWaiting.find(TIdKey::Of(FIndex.KeyValue(place)));
            if (waiting == FWaiting.end() || waiting->second == 0)
                return TakeAt(place);
        }
        return TakeAt(0);
    }

private:
    TRecList TakeAt(int place) {
        // The list is moved out before Delete removes its entry. The counts go down as the records
        // leave, so TakeOrphans no longer expects them as parents to come.
        TRecList list = std::move(FIndex.KeyData(place));
        FIndex.Delete(place);
        for (PRecID rec : list)
            --FWaiting[TIdKey::Of(rec->RecID)];
        return list;
    }

    TRecIndex FIndex;
    std::unordered_map<TIdKey, int, TIdKeyHash> FWaiting;
};

// Records with equal texts stay in row order, since the sort is stable.
void sortByText(TRecList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](PRecID a, PRecID b) { return plat::AnsiCompareStr(a->Text, b->Text) < 0; });
}

// Adds the list's records under parent, each followed by its children.
void addLevel(TTreeBuilder& builder, TRecLevels& levels, TTreeNode* parent, TRecList list,
              const QString& nodeTypeName) {
    // Sorted level by level, so siblings stand by text while the depth-first order is kept.
    sortByText(list);
    for (PRecID rec : list) {
        TDSTreeNode* node = builder.Add(parent, rec->Text, nodeTypeName, rec->RecID);
        // The children leave the index before the call goes deeper. A circle in the links
        // therefore finds no list the second time round and the recursion ends.
        if (TRecList children = levels.Take(rec->RecID); !children.empty())
            addLevel(builder, levels, node, std::move(children), nodeTypeName);
    }
}

void addRootLevel(TTreeBuilder& builder, TRecLevels& levels, TRecList list, const QString& nodeTypeName) {
    if (list.empty())
        return;
    // Must come before the next step: the record that is first by text supplies the group for the
    // whole list.
    sortByText(list);
    TTreeNode* group = builder.Group(list.front()->GroupID);
    addLevel(builder, levels, group, std::move(list), nodeTypeName);
}

} // namespace

void BuildTree2(TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField, const QString& ParentField,
                const QString& GroupField, const QString& NameField, const QString& CodeField,
                const QString& NodeTypeName, const QString& GroupTypeName, bool CreateGroups,
                TNodeList* NodeList) {
    const TDataSetBuild build{TreeView,  DataSet,   KeyField,      ParentField,  GroupField,
                              NameField, CodeField, GroupTypeName, CreateGroups, NodeList};
    // Passing true takes name and code as the fields' string form.
    build.Run(true, [&](std::deque<TRecID>& rows, TTreeBuilder& builder) {
        // True roots are placed first, then the leftovers one list at a time. Each round removes a
        // list from the index, so the loop ends with all records in the tree.
        TRecLevels levels(rows);
        addRootLevel(builder, levels, levels.Take(Variant::Null()), NodeTypeName);
        // Records whose parent id matched no node placed go to the root.
        while (!levels.Empty())
            addRootLevel(builder, levels, levels.TakeOrphans(), NodeTypeName);
    });
}

void BuildTree2(TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField, const QString& ParentField,
                const QString& GroupField, const QString& NameField, const QString& NodeTypeName,
                const QString& GroupTypeName, bool CreateGroups) {
    BuildTree2(TreeView, DataSet, KeyField, ParentField, GroupField, NameField, QString(), NodeTypeName,
               GroupTypeName, CreateGroups, nullptr);
}

// --- BuildTree over a store ------------------------------------------------------------------

namespace {

// A value of -1 stands for a field the caller did not name; Cell gives an empty text for it.
struct TStoreFields {
    int key = -1;
    int parent = -1;
    int group = -1;
    int name = -1;
    int code = -1;
};

class TStoreTreeBuilder {
public:
    // Builder, store and type name are held by reference and must outlive this object.
    TStoreTreeBuilder(TTreeBuilder& builder, TNDataStore& store, const TStoreFields& fields,
                      const QString& nodeTypeName)
        : FBuilder(builder), FStore(store), FFields(fields), FNodeTypeName(nodeTypeName) {}

    QString Cell(int position, int field) const {
        return field < 0 ? QString() : FStore.GetRowFieldString(position, field);
    }

    // The id is stored as the cell's text, whatever the field's type. AddChildren counts on that
    // when it reads the id back as a string.
    TDSTreeNode* AddRow(TTreeNode* parent, int position) {
        const QString text =
            nodeText(Cell(position, FFields.name), Cell(position, FFields.code), FFields.code >= 0);
        return FBuilder.Add(parent, text, FNodeTypeName, Cell(position, FFields.key));
    }
    TDSTreeNode* AddTopRow(int position) {
        // Without a group field the id is null; with one it is the cell's text, even when that is
        // empty. A group node with a numeric id is still met through CompareRecIDs.
        const Variant groupID = FFields.group >= 0 ? Variant(Cell(position, FFields.group)) : Variant::Null();
        return AddRow(FBuilder.Group(groupID), position);
    }

    // Rows in the order of the index on parent;key, grouped by their parent's text: each
    // group is a run of consecutive entries of that index.
    void Nest(TNIndexDef& index) {
        // The index hands out row positions in its own order, so each parent's list, and the roots
        // too, come out in key order.
        for (int place = 0; place < index.Count(); ++place) {
            const int position = index.Get(place);
            FChildren[Cell(position, FFields.parent)].push_back(position);
        }
        // Roots are the rows whose parent text is empty. When there are none, nothing is built.
        const auto roots = FChildren.find(QString());
        if (roots == FChildren.end())
            return;
        const std::vector<int> top = roots->second;
        // Holds the ids from the current root down to the node being expanded, and is empty again
        // after each root.
        std::unordered_set<QString> path;
        for (int position : top) {
            TDSTreeNode* node = AddTopRow(position);
            AddChildren(node, path);
        }
        // Reported once after all roots, so the tree is complete as far as it goes.
        if (!FCycle.isEmpty())
            ReportParentLinkCycle(FStore.Name(), FCycle);
    }

private:
    void AddChildren(TDSTreeNode* node, std::unordered_set<QString>& path) {
        const QString id = node->RecID().StringValue();
        const auto children = FChildren.find(id);
        if (children == FChildren.end())
            return;
        // The id is already being expanded higher up. Its node has been added by now, but it is
        // not opened again: rows 1 (root), 2 (under 1) and a second 1 (under 2) give 1, 2, 1 and
        // stop there, with 1 noted.
        if (!path.insert(id).second) {
            FCycle << id;
            return;
        }
        for (int position : children->second)
            AddChildren(AddRow(node, position), path);
        // Only ancestors count. Taking the id off again lets the same id be expanded in a separate
        // branch without being mistaken for a circle.
        path.erase(id);
    }

    TTreeBuilder& FBuilder;
    TNDataStore& FStore;
    TStoreFields FFields;
    const QString& FNodeTypeName;
    std::unordered_map<QString, std::vector<int>> FChildren;
    QStringList FCycle;
};

} // namespace

void BuildTree(TTreeView* TreeView, TNDataStore* Store, const QString& KeyField, const QString& ParentField,
               const QString& GroupField, const QString& NameField, const QString& CodeField,
               const QString& NodeTypeName, const QString& GroupTypeName, bool CreateGroups) {
    if (!builderArgumentsGiven(TreeView, Store, KeyField))
        return;
    detail::CheckNodeClassHandler(TreeView);
    TStoreFields fields;
    fields.key = Store->GetFieldIndex(KeyField);
    fields.parent = ParentField.isEmpty() ? -1 : Store->GetFieldIndex(ParentField);
    fields.group = GroupField.isEmpty() ? -1 : Store->GetFieldIndex(GroupField);
    fields.name = Store->FieldIndexByName(NameField);
    fields.code = CodeField.isEmpty() ? -1 : Store->GetFieldIndex(CodeField);

    TSortSuspend sortOff(TreeView);
    TTreeBuilder builder(TreeView, GroupTypeName, CreateGroups, nullptr);
    TStoreTreeBuilder rows(builder, *Store, fields, NodeTypeName);
    // With no parent field there is no nesting: each fetched row becomes a top row, in store
    // order.
    if (fields.parent < 0) {
        for (int position = 0; position < Store->FetchedCount(); ++position)
            rows.AddTopRow(position);
        return;
    }
    // Parent first and key second, so siblings are added in key order.
    TNIndexDef* index = Store->IndexDefs().FindKey(ParentField + u';' + KeyField, false, true);
    rows.Nest(*index);
}

void BuildTree(TTreeView* TreeView, TNDataStore* Store, const QString& KeyField, const QString& ParentField,
               const QString& GroupField, const QString& NameField, const QString& NodeTypeName,
               const QString& GroupTypeName, bool CreateGroups) {
    BuildTree(TreeView, Store, KeyField, ParentField, GroupField, NameField, QString(), NodeTypeName,
              GroupTypeName, CreateGroups);
}

// --- BuildTree over XML ----------------------------------------------------------------------

namespace {

// Text that is no whole number gives -1, and so -1 can't be told from a real id of -1.
qint64 attributeNumber(const qo::TXmlElement& element, const QString& name) {
    return plat::StrToInt64Def(element.GetAttribute(name), -1);
}

// Gathers the direct child elements only; other kinds of nodes between them are passed over.
std::vector<qo::TXmlElement> childElements(const qo::TXmlNode& node) {
    std::vector<qo::TXmlElement> elements;
    for (qo::TXmlElement child = node.FirstChildElement(); child; child = child.NextSiblingElement())
        elements.push_back(child);
    return elements;
}

// Expects two levels per generation: an element's first child element is a mere wrapper that gets
// no node, and the wrapper's child elements become the children. Further child elements beside the
// wrapper are not read. The element's tag name becomes the node's type name.
void addElement(TTreeBuilder& builder, TTreeNode* parent, const qo::TXmlElement& element,
                const QString& idAttr, const QString& nameAttr, const QString& flagAttr) {
    TDSTreeNode* node =
        builder.Add(parent, element.GetAttribute(nameAttr), element.TagName(), element.GetAttribute(idAttr));
    // Presence alone counts: the attribute sets the mark even when its value is 0 or empty.
    if (!flagAttr.isEmpty() && element.HasAttribute(flagAttr))
        node->SetData(1);
    if (const qo::TXmlElement wrapper = element.FirstChildElement()) {
        for (const qo::TXmlElement& child : childElements(wrapper))
            addElement(builder, node, child, idAttr, nameAttr, flagAttr);
    }
}

} // namespace

void BuildTree(TTreeView* TreeView, const qo::TXmlElement& Root, const QString& IdAttr,
               const QString& GroupIdAttr, const QString& NameAttr, const QString& GroupTypeName,
               const QString& FlagAttr, bool CreateGroups) {
    if (!TreeView || !Root || IdAttr.isEmpty())
        return;
    detail::CheckNodeClassHandler(TreeView);
    // No sort suspension here, unlike the data-set and store builders: the tree's sort type stays
    // in force while nodes are added.
    TTreeBuilder builder(TreeView, GroupTypeName, CreateGroups, nullptr);
    for (const qo::TXmlElement& element : childElements(Root)) {
        TTreeNode* group = nullptr;
        // Only top elements are grouped. An element without a usable group id is looked up under
        // -1, and a group made here takes its text from that element's name attribute.
        if (!GroupIdAttr.isEmpty())
            group =
                builder.Group(Variant(attributeNumber(element, GroupIdAttr)), element.GetAttribute(NameAttr));
        addElement(builder, group, element, IdAttr, NameAttr, FlagAttr);
    }
}

// The empty flag attribute means no node is marked.
void BuildTree(TTreeView* TreeView, const qo::TXmlElement& Root, const QString& IdAttr,
               const QString& GroupIdAttr, const QString& NameAttr, const QString& GroupTypeName,
               bool CreateGroups) {
    BuildTree(TreeView, Root, IdAttr, GroupIdAttr, NameAttr, GroupTypeName, QString(), CreateGroups);
}

namespace {

class TXmlListBuilder {
public:
    // Nodes that are not elements are dropped here. FElements isn't changed afterwards, so the
    // pointers Find returns stay valid through the recursion.
    TXmlListBuilder(TTreeView* tree, TTreeBuilder& builder, const std::vector<qo::TXmlNode>& nodes,
                    const QString& idAttr, const QString& parentIdAttr, const QString& nameAttr)
        : FTree(tree), FBuilder(builder), FIdAttr(idAttr), FParentIdAttr(parentIdAttr), FNameAttr(nameAttr) {
        for (const qo::TXmlNode& node : nodes) {
            if (qo::TXmlElement element(node); element)
                FElements.push_back(element);
        }
    }

    // Goes in list order, but an element may already stand in the tree by the time its turn comes,
    // because a child listed earlier pulled it in.
    void Run() {
        for (const qo::TXmlElement& element : FElements)
            Place(element);
        if (!FCycle.isEmpty())
            ReportParentLinkCycle(FTree->Name(), FCycle);
    }

private:
    void Place(const qo::TXmlElement& element) {
        // Skips an element placed earlier as somebody's parent, and also one whose id the tree
        // held before the build. The id is compared as a number while nodes store it as text;
        // CompareRecIDs makes "5" and 5 meet.
        if (GetDSNode(FTree, Variant(attributeNumber(element, FIdAttr))))
            return;
        // The parent id is used in two forms: the number for the search in the tree, the exact
        // text for the search among the listed elements.
        const QString parentText = element.GetAttribute(FParentIdAttr);
        const Variant parentID(attributeNumber(element, FParentIdAttr));
        TTreeNode* parent = GetDSNode(FTree, parentID);
        if (!parent && !parentText.isEmpty()) {
            if (const qo::TXmlElement* parentElement = Find(parentText)) {
                // An element met again while its own parents are being placed closes a circle:
                // it goes where the circle was entered, at the root.
                if (FPlacing.contains(parentText)) {
                    FCycle << parentText;
                } else {
                    // Marked before going up and unmarked after, so the set holds just the
                    // elements waiting for their parents. With 1 under 2 and 2 under 1, placing 1
                    // goes up to 2, which finds 1 waiting, notes it and goes to the root; 1 then
                    // lands under 2.
                    FPlacing.insert(element.GetAttribute(FIdAttr));
                    Place(*parentElement);
                    FPlacing.erase(element.GetAttribute(FIdAttr));
                    // Looked up again because the recursive call has just added the parent.
                    parent = GetDSNode(FTree, parentID);
                }
            }
        }
        // A parent neither in the tree nor in the list leaves this null, and the element becomes a
        // top-level node.
        FBuilder.Add(parent, element.GetAttribute(FNameAttr), element.TagName(),
                     element.GetAttribute(FIdAttr));
    }

    // Compares the exact text and returns the first element with it, by a scan of the whole list.
    const qo::TXmlElement* Find(const QString& id) const {
        for (const qo::TXmlElement& element : FElements) {
            if (element.GetAttribute(FIdAttr) == id)
                return &element;
        }
        return nullptr;
    }

    TTreeView* FTree;
    TTreeBuilder& FBuilder;
    const QString& FIdAttr;
    const QString& FParentIdAttr;
    const QString& FNameAttr;
    std::vector<qo::TXmlElement> FElements;
    std::unordered_set<QString> FPlacing;
    QStringList FCycle;
};

} // namespace

void BuildTree(TTreeView* TreeView, const std::vector<qo::TXmlNode>& Nodes, const QString& IdAttr,
               const QString& ParentIdAttr, const QString& NameAttr) {
    if (!TreeView || IdAttr.isEmpty())
        return;
    detail::CheckNodeClassHandler(TreeView);
    // No groups in this form: a flat list is nested by parent id alone.
    TTreeBuilder builder(TreeView, QString(), false, nullptr);
    TXmlListBuilder(TreeView, builder, Nodes, IdAttr, ParentIdAttr, NameAttr).Run();
}

// --- id lists --------------------------------------------------------------------------------

namespace {

struct TIdListFields {
    int key;
    int parent;
};

// Both fields are needed, so a missing one is an error that names the field and the store, in
// contrast to the builders, where the parent field may be left out.
TIdListFields idListFields(const TNDataStore& store, const QString& keyField, const QString& parentField) {
    TIdListFields fields{store.GetFieldIndex(keyField), store.GetFieldIndex(parentField)};
    for (const auto& [index, name] :
         {std::pair{fields.key, keyField}, std::pair{fields.parent, parentField}}) {
        if (index < 0)
            throw plat::Exception(SIdListFieldNotFound, {name, store.Name()});
    }
    return fields;
}

// Rows of the store by the value of one field, in store row order.
std::unordered_map<qint64, std::vector<int>> rowsBy(const TNDataStore& store, int field) {
    std::unordered_map<qint64, std::vector<int>> rows;
    for (int position = 0; position < store.FetchedCount(); ++position)
        rows[store.GetAsLong(field, position)].push_back(position);
    return rows;
}

// The walk keeps the ids on its way from the start; an id met again on the way closes a
// circle, is noted once and not followed.
class TIdWalk {
public:
    // The start is on the path from the beginning, so a link leading back to it is caught like any
    // other circle.
    explicit TIdWalk(qint64 start) { FPath.insert(start); }

    // True means the id was put on the path, and the caller must call Leave for it after going
    // deeper. On false nothing was added, and Leave would wrongly take the id off while it is
    // still in use above.
    bool Enter(qint64 id) {
        if (FPath.insert(id).second)
            return true;
        if (!FCycle.contains(QString::number(id)))
            FCycle << QString::number(id);
        return false;
    }
    // Lets the same id be visited in another branch, which is no circle.
    void Leave(qint64 id) { FPath.erase(id); }
    void Report(const TNDataStore& store) const {
        if (!FCycle.isEmpty())
            ReportParentLinkCycle(store.Name(), FCycle);
    }

private:
    std::unordered_set<qint64> FPath;
    QStringList FCycle;
};

// Adds each child followed by its own descendants, in row order. With 2 and 3 under 1 and 4 under
// 2, the ids for 1 come out as 2, 4, 3. The start id itself is not listed.
void lowerList(qint64 id, const TNDataStore& store, const TIdListFields& fields,
               const std::unordered_map<qint64, std::vector<int>>& byParent, TIdWalk& walk, QString& list) {
    const auto children = byParent.find(id);
    if (children == byParent.end())
        return;
    for (int position : children->second) {
        const qint64 key = store.GetAsLong(fields.key, position);
        if (!walk.Enter(key))
            continue;
        qo::TfxStrPr::Append(list, QString::number(key));
        lowerList(key, store, fields, byParent, walk, list);
        walk.Leave(key);
    }
}

// Lists ancestors from the nearest up. With 4 under 2 and 2 under 1, the ids for 4 come out as 2,
// 1; a parent id that has no row of its own ends the walk and is not listed.
QString higherList(qint64 id, const TNDataStore& store, const TIdListFields& fields,
                   const std::unordered_map<qint64, std::vector<int>>& byKey, TIdWalk& walk) {
    const auto rows = byKey.find(id);
    if (rows == byKey.end())
        return {};
    // When several rows carry the id, the first in store order decides its parent.
    const qint64 parent = store.GetAsLong(fields.parent, rows->second.front());
    const auto parents = byKey.find(parent);
    // The row test comes first, so an id that isn't in the store is never put on the path and
    // needs no Leave.
    if (parents == byKey.end() || !walk.Enter(parent))
        return {};
    const QString above = higherList(parent, store, fields, byKey, walk);
    walk.Leave(parent);
    QString list;
    // One round per row with the parent's id, each followed by everything above it: if 2 has two
    // rows and 1 lies above, the result is 2, 1, 2, 1.
    for (std::size_t i = 0; i < parents->second.size(); ++i) {
        qo::TfxStrPr::Append(list, QString::number(parent));
        if (!above.isEmpty())
            qo::TfxStrPr::Append(list, above);
    }
    return list;
}

} // namespace

// Store must not be null. The result is empty when no row names Id as its parent, whether or not
// Id itself is in the store.
QString getLowerLevelNodeList(qint64 Id, TNDataStore* Store, const QString& KeyField,
                              const QString& ParentField) {
    const TIdListFields fields = idListFields(*Store, KeyField, ParentField);
    const auto byParent = rowsBy(*Store, fields.parent);
    TIdWalk walk(Id);
    QString list;
    lowerList(Id, *Store, fields, byParent, walk, list);
    // A circle is reported only after the list is ready, and the list is still returned, without
    // the link that closed it.
    walk.Report(*Store);
    return list;
}

QString getHigherLevelNodeList(qint64 Id, TNDataStore* Store, const QString& KeyField,
                               const QString& ParentField) {
    // Same course as for the lower levels, except that the rows are mapped by their own id, since
    // the walk goes from a record to its parent. An Id with no row gives an empty list.
    const TIdListFields fields = idListFields(*Store, KeyField, ParentField);
    const auto byKey = rowsBy(*Store, fields.key);
    TIdWalk walk(Id);
    const QString list = higherList(Id, *Store, fields, byKey, walk);
    walk.Report(*Store);
    return list;
}

} // namespace nux
