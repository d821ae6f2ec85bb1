// Settings files: the in-memory and the live ini file read the same bytes from disk (byte-order
// marks and code page included), and the client settings reader merges their sections.

#include "FuzzInput.h"

#include "platform/IniFiles.h"
#include "platform/StringList.h"

#include <QFile>
#include <QTemporaryDir>

NUX_FUZZ_TARGET(input) {
    static QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("settings.ini"));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input.Rest().Bytes()) != qint64(input.Size - (input.Size ? 1 : 0)))
        return;
    file.close();
    nux::fuzz::ReadGuarded([&] {
        plat::TStringList sections;
        plat::TStringList values;
        if (input.Selector() & 1) {
            plat::TIniFile ini(name);
            ini.ReadSections(sections);
            for (int i = 0; i < sections.Count(); ++i)
                ini.ReadSectionValues(sections.Strings(i), values);
        } else {
            plat::TMemIniFile ini(name);
            ini.ReadSections(sections);
            for (int i = 0; i < sections.Count(); ++i)
                ini.ReadSectionValues(sections.Strings(i), values);
        }
    });
}
