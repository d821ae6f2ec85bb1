#pragma once

// Trees for the tests of the tree builders, the loader and the node moves: a store of rows
// with ID, PARENT_ID, GROUP_ID, NAME and CODE, a data set over it in ID order, tree views
// that make TDSTreeNode, the shape of a tree as text, and the errors the work reported.

#include "controls/NuxTreeUtils.h"
#include "core/NError.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "support/Raised.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace nux::test {

struct TTreeRow {
    int Id;
    std::optional<int> Parent;
    QString Name;
    std::optional<int> Group = std::nullopt;
    QString Code = QString();
};

inline void AddTreeColumns(TNDataStore& store) {
    store.Fields().AddField(QStringLiteral("ID"), dtLong);
    store.Fields().AddField(QStringLiteral("PARENT_ID"), dtLong);
    store.Fields().AddField(QStringLiteral("GROUP_ID"), dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), dtString, 40);
    store.Fields().AddField(QStringLiteral("CODE"), dtString, 10);
}

inline TNRowItem OptionalItem(const std::optional<int>& value) {
    return value ? TNRowItem(*value) : TNRowItem(QString());
}

inline void AddTreeRows(TNDataStore& store, std::initializer_list<TTreeRow> rows) {
    if (!store.Active())
        store.Open();
    for (const TTreeRow& row : rows)
        store.AddRow(TNRow({row.Id, OptionalItem(row.Parent), OptionalItem(row.Group), row.Name, row.Code}));
}

inline std::unique_ptr<plat::TTreeView> MakeDSTree(const QString& name) {
    auto tree = std::make_unique<plat::TTreeView>();
    tree->SetName(name);
    tree->OnCreateNodeClass = [](plat::TTreeView&, plat::TTreeNodeClass& nodeClass) {
        nodeClass = &TDSTreeNode::Create;
    };
    return tree;
}

// "text(child,child(grandchild)) text" for the roots and their subtrees.
inline QString NodeShape(const plat::TTreeNode* node) {
    QString shape = node->Text();
    if (node->Count() > 0) {
        QStringList children;
        for (int i = 0; i < node->Count(); ++i)
            children << NodeShape(node->Item(i));
        shape += u'(' + children.join(u',') + u')';
    }
    return shape;
}

inline QString TreeShape(const plat::TTreeView& tree) {
    QStringList roots;
    for (int i = 0; i < tree.Items().RootCount(); ++i)
        roots << NodeShape(tree.Items().Root(i));
    return roots.join(u' ');
}

// Errors shown through the application's exception display while it lives.
class TReportedErrors {
public:
    TReportedErrors() {
        FPrevious = plat::SetOnException([this](const std::exception& e) {
            FMessages << plat::ExceptionMessage(e);
            FClasses << plat::ExceptionClassName(e);
        });
    }
    ~TReportedErrors() { plat::SetOnException(FPrevious); }
    TReportedErrors(const TReportedErrors&) = delete;
    TReportedErrors& operator=(const TReportedErrors&) = delete;

    const QStringList& Messages() const { return FMessages; }
    const QStringList& Classes() const { return FClasses; }

private:
    plat::TExceptionEvent FPrevious;
    QStringList FMessages;
    QStringList FClasses;
};

} // namespace nux::test
