// Moving nodes between trees: a node is matched in the target by its identity, the path of
// its ancestors may be recreated there, and ancestors left empty in the source may go.

#include "controls/NuxTreeUtils.h"

#include <algorithm>
#include <functional>

namespace nux {

using plat::TTreeNode;
using plat::TTreeView;
using plat::Variant;

namespace {

TDSTreeNode* asDS(TTreeNode* node) {
    return dynamic_cast<TDSTreeNode*>(node);
}

// A type name occurs in the list of cleanup types as a piece of its text; an empty name never
// does.
bool listedForCleanup(const TTreeNode* node, const QString& cleanupTypes) {
    const QString& typeName = detail::TypeNameOf(node);
    return !typeName.isEmpty() && cleanupTypes.contains(typeName);
}

// How the target is searched for a node of some identity, and told of a node made there:
// MoveNode walks the tree, MoveNodes keeps a sorted list for the whole call.
struct TTargetLookup {
    std::function<TDSTreeNode*(const QString& typeName, const Variant& recID)> Find;
    std::function<void(TTreeNode* node)> Added;
};

class TNodeCopier {
public:
    TNodeCopier(TTreeView* target, TTargetLookup lookup) : FTarget(target), FLookup(std::move(lookup)) {}

    // The target's copy of a source node's ancestor chain, made where it is missing.
    TTreeNode* CopyOfPath(TTreeNode* source) {
        TTreeNode* parentCopy = source->Parent() ? CopyOfPath(source->Parent()) : nullptr;
        if (TDSTreeNode* existing = FLookup.Find(detail::TypeNameOf(source), detail::RecIDOf(source)))
            return existing;
        return AddCopy(parentCopy, source);
    }

    // The source node's copy under parent: with reuse, the target node of the same identity
    // takes the content instead.
    TTreeNode* Copy(TTreeNode* source, TTreeNode* parent, bool reuse) {
        if (reuse) {
            if (TDSTreeNode* existing = FLookup.Find(detail::TypeNameOf(source), detail::RecIDOf(source))) {
                existing->Assign(*source);
                return existing;
            }
        }
        return AddCopy(parent, source);
    }

private:
    TTreeNode* AddCopy(TTreeNode* parent, TTreeNode* source) {
        TTreeNode* copy = FTarget->Items().AddChild(parent, source->Text());
        copy->Assign(*source);
        copy->SetHasChildren(false);
        if (FLookup.Added)
            FLookup.Added(copy);
        return copy;
    }

    TTreeView* FTarget;
    TTargetLookup FLookup;
};

TTreeNode* nodeAt(TTreeView* tree, int index, const QString& typeName, const Variant& recID) {
    return index == -1 ? GetDSNode(tree, typeName, recID) : tree->Items().Item(index);
}

// Removes emptied ancestors upward from node while the rule lets it; onRemove hears of each.
void cleanUp(TTreeNode* node, const std::function<bool(const TTreeNode*)>& removable,
             const std::function<void(TTreeNode*)>& onRemove = {}) {
    while (node && node->Count() == 0 && removable(node)) {
        TTreeNode* parent = node->Parent();
        if (onRemove)
            onRemove(node);
        node->Delete();
        node = parent;
    }
}

void copyChildren(TNodeCopier& copier, TTreeNode* source, TTreeNode* copy, bool reuse,
                  const std::function<void(TTreeNode*)>& onCopied = {}) {
    for (int i = 0; i < source->Count(); ++i) {
        TTreeNode* child = source->Item(i);
        if (onCopied)
            onCopied(child);
        copyChildren(copier, child, copier.Copy(child, copy, reuse), reuse, onCopied);
    }
}

} // namespace

TDSTreeNode* MoveNode(TTreeView* SourceTree, TTreeView* TargetTree, int SourceIndex, int TargetIndex,
                      const QString& SourceTypeName, const QString& TargetTypeName,
                      const Variant& SourceRecID, const Variant& TargetRecID, const QString& CleanupTypes,
                      bool CopyPath, bool WithChildren, bool CleanupAny, bool MergeChildren) {
    if (!SourceTree)
        return nullptr;
    detail::CheckNodeClassHandler(SourceTree);
    if (TargetTree)
        detail::CheckNodeClassHandler(TargetTree);
    TTreeNode* source = nodeAt(SourceTree, SourceIndex, SourceTypeName, SourceRecID);
    if (!source)
        return nullptr;

    TDSTreeNode* result = nullptr;
    if (TargetTree) {
        TNodeCopier copier(TargetTree, {[TargetTree](const QString& typeName, const Variant& recID) {
                                            return GetDSNode(TargetTree, typeName, recID);
                                        },
                                        {}});
        TTreeNode* targetParent = nodeAt(TargetTree, TargetIndex, TargetTypeName, TargetRecID);
        if (!targetParent && CopyPath && source->Parent())
            targetParent = copier.CopyOfPath(source->Parent());
        TTreeNode* copy = copier.Copy(source, targetParent, true);
        if (WithChildren)
            copyChildren(copier, source, copy, MergeChildren);
        result = asDS(copy);
    }

    TTreeNode* formerParent = source->Parent();
    if (WithChildren || source->Count() == 0)
        source->Delete();
    cleanUp(formerParent, [&](const TTreeNode* node) {
        return (CleanupTypes.isEmpty() && CleanupAny) || listedForCleanup(node, CleanupTypes);
    });
    return result;
}

void MoveNodes(TTreeView* SourceTree, TTreeView* TargetTree, TNodeList& Nodes, const QString& CleanupTypes,
               bool CopyPath, bool WithChildren) {
    if (!SourceTree || Nodes.empty())
        return;
    detail::CheckNodeClassHandler(SourceTree);
    if (TargetTree)
        detail::CheckNodeClassHandler(TargetTree);

    TNodeList sorted;
    SortNodesList(TargetTree, sorted);
    auto insertSorted = [&sorted](TTreeNode* node) {
        const auto place =
            std::upper_bound(sorted.begin(), sorted.end(), node,
                             [](const TTreeNode* a, const TTreeNode* b) { return CompareDSNodes(a, b) < 0; });
        sorted.insert(place, node);
    };
    TNodeCopier copier(TargetTree, {[&sorted](const QString& typeName, const Variant& recID) {
                                        return GetDSNode(sorted, typeName, recID);
                                    },
                                    insertSorted});
    auto takeOut = [&Nodes](TTreeNode* node) { std::erase(Nodes, node); };

    while (!Nodes.empty()) {
        TTreeNode* node = Nodes.front();
        if (TargetTree) {
            // A node at the root of the source goes to the root of the target.
            TTreeNode* parent = node->Parent();
            TTreeNode* targetParent =
                parent ? GetDSNode(sorted, detail::TypeNameOf(parent), detail::RecIDOf(parent)) : nullptr;
            if (!targetParent && CopyPath && parent)
                targetParent = copier.CopyOfPath(parent);
            TTreeNode* copy = copier.Copy(node, targetParent, true);
            if (WithChildren)
                copyChildren(copier, node, copy, true, takeOut);
        }
        takeOut(node);
        TTreeNode* formerParent = node->Parent();
        if (WithChildren || node->Count() == 0) {
            // Nodes of the subtree go with it; without a target they were not copied and are
            // still listed.
            std::erase_if(Nodes, [node](const TTreeNode* listed) { return listed->HasAsParent(node); });
            node->Delete();
        }
        cleanUp(
            formerParent,
            [&](const TTreeNode* n) { return CleanupTypes.isEmpty() || listedForCleanup(n, CleanupTypes); },
            takeOut);
    }
}

} // namespace nux
