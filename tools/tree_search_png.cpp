// Renders a virtual tree loaded from a store, with the incremental search box open over it and
// its matches highlighted, to one PNG for a person to look at: tree_search_png [file] [text],
// "tree_search.png" and "ст" by default. Runs offscreen unless another platform is asked for.

#include "controls/NDBVTUtils.h"
#include "controls/NVTUtils.h"

#include "platform/Application.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStringList>

#include <cstdio>

namespace {

// A node's data area: the row's id and the place of its name in the names the loader read.
struct TRowData {
    qint64 Id;
    int Name;
};

void fillStore(nux::TNDataStore& store) {
    store.Fields().AddField(QStringLiteral("ID"), nux::dtLong);
    store.Fields().AddField(QStringLiteral("PARENT_ID"), nux::dtLong);
    store.Fields().AddField(QStringLiteral("NAME"), nux::dtString, 60);
    store.Open();
    const struct {
        int id;
        int parent;
        const char* name;
    } rows[] = {
        {1, 0, "Администрация"},       {2, 0, "Финансовое управление"}, {3, 0, "Отдел учёта"},
        {11, 1, "Приёмная"},           {12, 1, "Юридический отдел"},    {21, 2, "Бюджетный отдел"},
        {22, 2, "Отдел казначейства"}, {211, 21, "Сектор доходов"},     {212, 21, "Сектор расходов"},
        {31, 3, "Бухгалтерия"},        {32, 3, "Отдел статистики"},     {321, 32, "Группа отчётности"},
    };
    for (const auto& row : rows) {
        store.AddRow(nux::TNRow({row.id, row.parent ? nux::TNRowItem(row.parent) : nux::TNRowItem(QString()),
                                 QString::fromUtf8(row.name)}));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::TApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tree_search.png");
    const QString text = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("ст");

    nux::TNDataStore store;
    fillStore(store);
    QStringList names;

    plat::TVirtualStringTree tree;
    tree.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    tree.SetNodeDataSize(sizeof(TRowData));
    tree.OnGetText = [&names](plat::TVirtualStringTree& sender, plat::PVirtualNode node, int,
                              plat::TVSTTextType, QString& cellText) {
        cellText = names[sender.GetNodeData<TRowData>(node)->Name];
    };
    nux::TDBVirtualTreeLoader::LoadDataStore(
        &tree, &store, QStringLiteral("ID"), QStringLiteral("PARENT_ID"), nullptr, plat::Variant::Null(),
        [&names](plat::PVirtualNode, void* data, nux::TNDataSet& dataSet) {
            auto* row = static_cast<TRowData*>(data);
            row->Id = dataSet.FieldByName(QStringLiteral("ID"))->AsLargeInt();
            row->Name = int(names.size());
            names << dataSet.FieldByName(QStringLiteral("NAME"))->AsString();
        });
    tree.resize(360, 300);
    tree.move(40, 80);
    tree.show();
    tree.expandAll();
    tree.SetFocusedNode(tree.GetFirst());

    nux::TVTSearchBox box(&tree);
    box.SetSearchText(text);
    box.DoSearch(false, true);
    box.show();
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();

    // The box above the tree, as they stand on the screen.
    const QRect treeRect(tree.mapToGlobal(QPoint(0, 0)), tree.size());
    const QRect area = treeRect.united(box.geometry()).adjusted(-8, -8, 8, 8);
    QPixmap picture(area.size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(treeRect.topLeft() - area.topLeft(), tree.grab());
    painter.drawPixmap(box.geometry().topLeft() - area.topLeft(), box.grab());
    painter.end();
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%s: \"%s\" found at \"%s\"\n", qPrintable(path), qPrintable(text),
                qPrintable(tree.Text(tree.FocusedNode(), 0)));
    return 0;
}
