#include "server/ClientIniParams.h"

#include "platform/Codepage.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>
#include <mutex>
#include <vector>

namespace nux {

using plat::TStringList;

namespace {

constexpr QStringView ServerModeName = u"ServerMode";
constexpr QStringView CorbaSectionName = u"CORBA";

// A settings file held in memory with the platform's reading rules: names of sections compare
// without letter case, lines are trimmed, blanks around the first "=" are dropped, empty lines
// and lines beginning with ";" are skipped, and lines before the first section belong to none.
class TSettingsText {
public:
    explicit TSettingsText(const QString& text) { parse(text); }

    bool HasSections() const { return !FSections.empty(); }
    bool HasSection(QStringView name) const { return find(name) != nullptr; }
    void ReadSectionValues(QStringView name, TStringList& into) const {
        if (const TSection* section = find(name))
            for (const QString& line : section->Lines)
                into.Add(line);
    }

private:
    struct TSection {
        QString Name;
        std::vector<QString> Lines;
    };

    void parse(const QString& text) {
        TSection* current = nullptr;
        // CR, LF and CR LF all end a line; the empty line between CR and LF is skipped below.
        static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
        for (const QString& rawLine : text.split(lineBreak)) {
            const QString line = plat::Trim(rawLine);
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                current = section(plat::Trim(line.mid(1, line.size() - 2)));
                continue;
            }
            if (!current)
                continue;
            const qsizetype separator = line.indexOf(u'=');
            if (separator < 0)
                current->Lines.push_back(line);
            else
                current->Lines.push_back(plat::Trim(line.left(separator)) + u'=' +
                                         plat::Trim(line.mid(separator + 1)));
        }
    }

    // A repeated section header continues the section it names.
    TSection* section(const QString& name) {
        for (TSection& s : FSections)
            if (plat::SameText(s.Name, name))
                return &s;
        FSections.push_back({name, {}});
        return &FSections.back();
    }

    const TSection* find(QStringView name) const {
        for (const TSection& s : FSections)
            if (plat::SameText(s.Name, name))
                return &s;
        return nullptr;
    }

    std::vector<TSection> FSections;
};

// The files are written by hand and by installers: UTF-8 (with or without a byte-order mark),
// or the ANSI code page when the bytes are no valid UTF-8.
int codePageOf(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString probe = decoder(bytes);
    return decoder.hasError() ? plat::CP_ACP : plat::CP_UTF8;
}

QString decode(QByteArray bytes, int codePage) {
    if (codePage == plat::CP_UTF8 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return plat::DecodeCodePage(bytes, codePage);
}

struct TClientIniState {
    std::mutex Lock;
    QString FileName = QStringLiteral("qor2clnt.ini");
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

    QByteArray bytes;
    QFile file(FileName);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const int codePage = codePageOf(bytes);
    const TSettingsText settings(decode(bytes, codePage));

    if (!settings.HasSections()) {
        // A missing file has no sections either: the loading raises the platform's file error.
        Params.LoadFromFile(FileName, codePage);
        return;
    }
    settings.ReadSectionValues(u"COMMON", Params);
    settings.ReadSectionValues(u"SERVER", Params);
    QString mode = plat::UpperCase(Params.Values(ServerModeName.toString()));
    if (mode.isEmpty() && settings.HasSection(CorbaSectionName)) {
        mode = CorbaSectionName.toString();
        Params.SetValues(ServerModeName.toString(), mode);
    }
    if (!mode.isEmpty())
        settings.ReadSectionValues(mode, Params);
}

QString GetClientIniParam(const QString& Name) {
    TClientIniState& s = state();
    std::lock_guard guard(s.Lock);
    if (!s.Params) {
        // The list exists before it is filled, so that a failure is raised once and never again.
        s.Params = std::make_unique<TStringList>();
        LoadClientIniParams(s.FileName, *s.Params);
    }
    return s.Params->Values(Name);
}

QString ClientIniFileName() {
    TClientIniState& s = state();
    std::lock_guard guard(s.Lock);
    return s.FileName;
}

void SetClientIniFileName(const QString& FileName) {
    TClientIniState& s = state();
    std::lock_guard guard(s.Lock);
    s.FileName = FileName;
}

void ResetClientIniParams() {
    TClientIniState& s = state();
    std::lock_guard guard(s.Lock);
    s.Params.reset();
}

} // namespace nux
