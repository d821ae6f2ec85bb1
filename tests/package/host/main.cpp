// Fills a store, formats a total and prints it: proof that the installed headers compile and the
// installed module links and runs in a program that knows nothing of the source tree.

#include "data/NDataStore.h"

#include "core/NStringUtils.h"
#include "platform/Format.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nux::TNDataStore store(nullptr);
    store.Fields().AddField(QStringLiteral("ID"), nux::dtLong);
    store.Fields().AddField(QStringLiteral("SUM"), nux::dtCurrency);
    store.Open();
    store.AddRow({nux::TNRowItem(1LL), nux::TNRowItem(QStringLiteral("10.5"))});
    store.AddRow({nux::TNRowItem(2LL), nux::TNRowItem(QStringLiteral("2.25"))});
    const QString text = plat::Format(u"%d rows", {store.RecordCount()});
    std::printf("%s\n", qPrintable(text));
    return text == QStringLiteral("2 rows") ? 0 : 1;
}
