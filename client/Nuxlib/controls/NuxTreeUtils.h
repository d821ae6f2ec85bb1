#pragma once

// Trees filled from hierarchical data: rows of a data set or a store that carry their own id
// and their parent's id, or XML elements. Every node made here is a TDSTreeNode, which
// remembers its record id and a type name, so that nodes are found again by that pair: by
// the builders, to hang rows under group nodes that are already there, by the host, and by
// the routines that move nodes from one tree to another. The tree view must create
// TDSTreeNode through its OnCreateNodeClass handler; every routine refuses to work without
// that handler.

#include "data/NDataSet.h"
#include "data/NDataStore.h"
#include "platform/TreeView.h"
#include "platform/Variant.h"
#include "qo_lib_rt/XmlDom.h"

#include <QStringList>
#include <QStringView>

#include <vector>

namespace nux {

inline constexpr QStringView SNoNodeName = u"НЕТ";
inline constexpr QStringView SNoCreateNodeClassHandler =
    u"У дерева %s не определен обработчик OnCreateNodeClass";
inline constexpr QStringView SIdListFieldNotFound = u"Не найдено поле %s в наборе данных %s";
// Server data whose parent links go round in a circle: the rows named were left where the
// circle was entered, everything else was placed.
inline constexpr QStringView SParentLinkCycle = u"Ссылки на родителя в наборе данных %s образуют цикл: %s";

class TDSTreeNode : public plat::TTreeNode {
public:
    // The node class for OnCreateNodeClass.
    static std::unique_ptr<plat::TTreeNode> Create();

    const plat::Variant& RecID() const { return FRecID; }
    void SetRecID(const plat::Variant& Value) { FRecID = Value; }
    const QString& TypeName() const { return FTypeName; }
    void SetTypeName(const QString& Value) { FTypeName = Value; }

    // The platform's node content, then the type name and the record id of a TDSTreeNode.
    void Assign(const plat::TTreeNode& Source) override;

private:
    plat::Variant FRecID;
    QString FTypeName;
};

// A platform list of nodes.
using TNodeList = std::vector<plat::TTreeNode*>;

// Record ids by the platform's tagged-value comparison. Values that it cannot order (text
// that is no number against a number) are unequal and get a fixed place: numbers first.
int CompareRecIDs(const plat::Variant& A, const plat::Variant& B);
// Node order: type names ordinally, then record ids; nodes of another class count as a
// TDSTreeNode with an empty type name and no record id.
int CompareDSNodes(const plat::TTreeNode* A, const plat::TTreeNode* B);

// The first node in item list order with that identity, or null.
TDSTreeNode* GetDSNode(plat::TTreeView* TreeView, const QString& TypeName, const plat::Variant& RecID);
// The first node in item list order with that record id, whatever its type name, or null.
TDSTreeNode* GetDSNode(plat::TTreeView* TreeView, const plat::Variant& RecID);
// Appends all nodes of the tree view (when given) to List and sorts List in node order.
void SortNodesList(plat::TTreeView* TreeView, TNodeList& List);
// Binary search in a list sorted by SortNodesList.
TDSTreeNode* GetDSNode(const TNodeList& List, const QString& TypeName, const plat::Variant& RecID);

// --- builders: the tree keeps its nodes and gets new ones; an empty text leaves that part out.

// Roots are the rows without a parent id, children follow the data set's row order; rows
// whose parent never appears are left out.
void BuildTree(plat::TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField,
               const QString& ParentField, const QString& GroupField, const QString& NameField,
               const QString& CodeField, const QString& NodeTypeName, const QString& GroupTypeName,
               bool CreateGroups, TNodeList* NodeList);
void BuildTree(plat::TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField,
               const QString& ParentField, const QString& GroupField, const QString& NameField,
               const QString& NodeTypeName, const QString& GroupTypeName, bool CreateGroups);
// Siblings in alphabetical order of their texts; rows whose parent is missing go to the root.
void BuildTree2(plat::TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField,
                const QString& ParentField, const QString& GroupField, const QString& NameField,
                const QString& CodeField, const QString& NodeTypeName, const QString& GroupTypeName,
                bool CreateGroups, TNodeList* NodeList);
void BuildTree2(plat::TTreeView* TreeView, TNDataSet* DataSet, const QString& KeyField,
                const QString& ParentField, const QString& GroupField, const QString& NameField,
                const QString& NodeTypeName, const QString& GroupTypeName, bool CreateGroups);
// Over the store's index on ParentField;KeyField; record ids are texts.
void BuildTree(plat::TTreeView* TreeView, TNDataStore* Store, const QString& KeyField,
               const QString& ParentField, const QString& GroupField, const QString& NameField,
               const QString& CodeField, const QString& NodeTypeName, const QString& GroupTypeName,
               bool CreateGroups);
void BuildTree(plat::TTreeView* TreeView, TNDataStore* Store, const QString& KeyField,
               const QString& ParentField, const QString& GroupField, const QString& NameField,
               const QString& NodeTypeName, const QString& GroupTypeName, bool CreateGroups);
// The children of Root, each under its group node; an element's sub-elements are the
// children of its first child element.
void BuildTree(plat::TTreeView* TreeView, const qo::TXmlElement& Root, const QString& IdAttr,
               const QString& GroupIdAttr, const QString& NameAttr, const QString& GroupTypeName,
               const QString& FlagAttr, bool CreateGroups);
void BuildTree(plat::TTreeView* TreeView, const qo::TXmlElement& Root, const QString& IdAttr,
               const QString& GroupIdAttr, const QString& NameAttr, const QString& GroupTypeName,
               bool CreateGroups);
// Each element once, under the node of its parent id; a parent later in the list is added
// first.
void BuildTree(plat::TTreeView* TreeView, const std::vector<qo::TXmlNode>& Nodes, const QString& IdAttr,
               const QString& ParentIdAttr, const QString& NameAttr);

// --- id lists of a store ---------------------------------------------------------------------

// The keys below the row with key Id, depth first in store row order, separated by ",".
QString getLowerLevelNodeList(qint64 Id, TNDataStore* Store, const QString& KeyField,
                              const QString& ParentField);
// The keys above the row with key Id, nearest first; Id itself is not listed.
QString getHigherLevelNodeList(qint64 Id, TNDataStore* Store, const QString& KeyField,
                               const QString& ParentField);

// --- moving nodes between trees --------------------------------------------------------------

// Moves one node of SourceTree (by its index, or by identity with -1) under a parent in
// TargetTree (by index, or by identity with -1); the target node that received it, or null.
TDSTreeNode* MoveNode(plat::TTreeView* SourceTree, plat::TTreeView* TargetTree, int SourceIndex,
                      int TargetIndex, const QString& SourceTypeName, const QString& TargetTypeName,
                      const plat::Variant& SourceRecID, const plat::Variant& TargetRecID,
                      const QString& CleanupTypes, bool CopyPath, bool WithChildren, bool CleanupAny,
                      bool MergeChildren);
// Moves every node of Nodes, each under the copy of its parent; Nodes is empty afterwards.
void MoveNodes(plat::TTreeView* SourceTree, plat::TTreeView* TargetTree, TNodeList& Nodes,
               const QString& CleanupTypes, bool CopyPath, bool WithChildren);

// Shows the data engine's error for rows whose parent links go round in a circle, without
// stopping the work that met them. Keys: the rows where the circle was entered.
void ReportParentLinkCycle(const QString& SourceName, const QStringList& Keys);

namespace detail {
// The exception that names a tree without an OnCreateNodeClass handler.
void CheckNodeClassHandler(plat::TTreeView* Tree);
// The identity of any node: a node of another class has an empty type name and no record id.
const QString& TypeNameOf(const plat::TTreeNode* Node);
const plat::Variant& RecIDOf(const plat::TTreeNode* Node);
} // namespace detail

} // namespace nux
