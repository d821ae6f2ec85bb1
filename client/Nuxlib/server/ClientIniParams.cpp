#include "server/ClientIniParams.h"

#include "core/NSettings.h"
#include "platform/Codepage.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

#include <QFile>
#include <QStringDecoder>

#include <memory>
#include <mutex>

namespace nux {

using plat::TStringList;

namespace {

constexpr QStringView ServerModeName = u"ServerMode";
constexpr QStringView CorbaSectionName = u"CORBA";

// Settings files are written by hand and by installers: UTF-8 (with or without a byte-order
// mark) or the ANSI code page; bytes that are no valid UTF-8 are taken for ANSI.
bool isUtf8(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString probe = decoder(file.readAll());
    return !decoder.hasError();
}

struct TClientIniState {
    std::mutex Lock;
    std::unique_ptr<TStringList> Params;
};

TClientIniState& state() {
    static TClientIniState instance;
    return instance;
}

} // namespace

void LoadClientIniParams(const QString& FileName, TStringList& Params) {
    Params.Clear();
    Params.SetCaseSensitive(false);
    Params.SetDuplicates(plat::TDuplicates::dupIgnore);
    Params.SetSorted(true);
    if (FileName.isEmpty())
        return;

    const bool utf8 = isUtf8(FileName);
    const plat::TMemIniFile settings(FileName, utf8 ? plat::TIniEncoding::Utf8 : plat::TIniEncoding::Ansi);
    const QStringList sections = settings.ReadSections();
    if (sections.isEmpty()) {
        // A missing file has no sections either: the loading raises the platform's file error.
        Params.LoadFromFile(FileName, utf8 ? plat::CP_UTF8 : plat::CP_ACP);
        return;
    }
    const auto addSection = [&](const QString& name) {
        for (const QString& line : settings.ReadSectionValues(name))
            Params.Add(line);
    };
    addSection(QStringLiteral("COMMON"));
    addSection(QStringLiteral("SERVER"));
    QString mode = plat::UpperCase(Params.Values(ServerModeName.toString()));
    if (mode.isEmpty() && sections.contains(CorbaSectionName, Qt::CaseInsensitive)) {
        mode = CorbaSectionName.toString();
        Params.SetValues(ServerModeName.toString(), mode);
    }
    if (!mode.isEmpty())
        addSection(mode);
}

QString GetClientIniParam(const QString& Name) {
    TClientIniState& s = state();
    std::lock_guard guard(s.Lock);
    if (!s.Params) {
        // The list exists before it is filled, so that a failure is raised once and never again.
        s.Params = std::make_unique<TStringList>();
        LoadClientIniParams(IniFileName, *s.Params);
    }
    return s.Params->Values(Name);
}

void ResetClientIniParams() {
    TClientIniState& s = state();
    std::lock_guard guard(s.Lock);
    s.Params.reset();
}

} // namespace nux
