/*
 * Reads, edits and writes INI files through one line-based model, TIniData, used in two ways.
 * TMemIniFile drops comments and blank lines, works in memory and writes the disk only in
 * UpdateFile(). TIniFile keeps the file's layout, compares the file's stamp before each access and
 * saves the whole file after a change that altered something. Bytes pass through decodeText and
 * splitLines into Parse, and return from Lines through joinLines and encodeText to writeFile. The
 * typed getters and setters of TCustomIniFile are conversions over ReadString and WriteString.
 */
#include "platform/IniFiles.h"

#include "platform/Codepage.h"
#include "platform/StringList.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <sys/stat.h>

#include <vector>

namespace plat {

// --- the parsed file -------------------------------------------------------------------------

namespace {

// One line of a section, or of the text before the first section. A line that is not an entry uses
// only Raw; an entry without '=' has its whole trimmed text as Name.
struct TIniLine {
    bool IsEntry = false;
    QString Name;  // entries: the key name
    QString Value; // entries: the value
    // Tells "key" from "key=": both have an empty Value, but only the second is written with '='.
    bool HasSeparator = false;
    // The line as read, written back while the line is not changed.
    QString Raw;
    // While set, Text() returns Raw with its original spacing. Changing an entry must clear it, or
    // the old text would be written back.
    bool Verbatim = false;

    QString Text() const {
        if (Verbatim)
            return Raw;
        return HasSeparator ? Name + QLatin1Char('=') + Value : Name;
    }
};

// RawHeader counts only while Verbatim is set; a section added by a write has its header built
// from Name.
struct TIniSection {
    QString Name;
    QString RawHeader;
    bool Verbatim = false;
    std::vector<TIniLine> Lines;
    // The first entry line of each key name, by the name as lookups compare it: made on the
    // first lookup in a section too long to search line by line, dropped when lines move.
    mutable QHash<QString, qsizetype> Entries;
    // Both index fields are mutable because const lookups build them, so even two threads that
    // only read the same section need a lock of their own.
    mutable bool Indexed = false;

    QString Header() const { return Verbatim ? RawHeader : QLatin1Char('[') + Name + QLatin1Char(']'); }
};

bool isBlank(const TIniLine& line) {
    return !line.IsEntry && Trim(line.Raw).isEmpty();
}

// A name met again (a second key of the same name) leaves the first one found.
void addFirst(QHash<QString, qsizetype>& index, const QString& key, qsizetype at) {
    if (!index.contains(key))
        index.insert(key, at);
}

// Verbatim must be set, as Name stays empty and Text() would otherwise return nothing.
TIniLine otherLine(const QString& raw) {
    TIniLine line;
    line.Raw = raw;
    line.Verbatim = true;
    return line;
}

} // namespace

// Sections and their lines sit in vectors in file order, with a hash from section name to position
// beside them. Adding or erasing a section can move the others, so a section pointer or reference
// must not be kept across such a call.
class TIniData {
public:
    // Comments, blank lines and lines before the first section are kept only when
    // keepOtherLines; the platform's in-memory file drops them.
    explicit TIniData(bool keepOtherLines) : FKeepOtherLines(keepOtherLines) {}

    bool CaseSensitive() const { return FCaseSensitive; }
    // Names that now compare the same find the first of them, as before.
    void SetCaseSensitive(bool caseSensitive) {
        if (caseSensitive == FCaseSensitive)
            return;
        FCaseSensitive = caseSensitive;
        // The index keys were made under the old rule. Only the indexes change: [A] and [a],
        // joined by Parse while case was ignored, stay one section after a switch to
        // case-sensitive names.
        Reindex();
    }

    void Clear() {
        FPreamble.clear();
        FSections.clear();
        FSectionIndex.clear();
    }

    // Replaces the whole content. The order of the tests matters: blank lines and ';' comments
    // first, then headers, and what is left is an entry if a section is open.
    void Parse(const QStringList& lines) {
        Clear();
        TIniSection* current = nullptr;
        for (const QString& raw : lines) {
            const QString s = Trim(raw);
            if (s.isEmpty() || s.startsWith(QLatin1Char(';'))) {
                if (FKeepOtherLines)
                    (current ? current->Lines : FPreamble).push_back(otherLine(raw));
            } else if (s.startsWith(QLatin1Char('[')) && s.endsWith(QLatin1Char(']'))) {
                // "[ Main ]" gives the name "Main". A header whose name is already known reopens
                // the first section of that name, so the entries below join it and the repeated
                // header line is not kept.
                const QString name = Trim(s.mid(1, s.size() - 2));
                current = FindSection(name);
                if (!current) {
                    // NewSection may move the sections in memory; current is assigned anew in the
                    // same step, so it does not go stale.
                    current = &NewSection(name);
                    current->RawHeader = raw;
                    current->Verbatim = FKeepOtherLines;
                }
            } else if (current) {
                TIniLine line;
                line.IsEntry = true;
                // Only the first '=' splits the line: "path = a=b" gives the name "path" and the
                // value "a=b".
                const qsizetype separator = s.indexOf(QLatin1Char('='));
                line.HasSeparator = separator >= 0;
                line.Name = line.HasSeparator ? Trim(s.left(separator)) : s;
                line.Value = line.HasSeparator ? Trim(s.mid(separator + 1)) : QString();
                line.Raw = raw;
                // In the in-memory form this is false, so "a = 1" is written back as "a=1".
                line.Verbatim = FKeepOtherLines;
                AddEntry(*current, qsizetype(current->Lines.size()), std::move(line));
            } else if (FKeepOtherLines) {
                FPreamble.push_back(otherLine(raw));
            }
        }
    }

    // The file's lines. The in-memory form ends every section with an empty line, as the
    // platform writes it; the kept form is the file's own layout.
    QStringList Lines() const {
        QStringList lines;
        // Empty in the in-memory form, as the preamble is filled only when other lines are kept.
        for (const TIniLine& line : FPreamble)
            lines << line.Text();
        for (const TIniSection& section : FSections) {
            lines << section.Header();
            for (const TIniLine& line : section.Lines)
                lines << line.Text();
            if (!FKeepOtherLines)
                lines << QString();
        }
        return lines;
    }

    // The pointer leads into the section's vector and holds only until the next change to the
    // data.
    const TIniLine* FindEntry(const QString& section, const QString& ident) const {
        const TIniSection* found = FindSection(section);
        if (!found)
            return nullptr;
        const qsizetype at = EntryAt(*found, ident);
        return at < 0 ? nullptr : &found->Lines[size_t(at)];
    }

    // The default is for a missing entry only: "key=" and a bare "key" both return an empty
    // string.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
        const TIniLine* line = FindEntry(section, ident);
        return line ? line->Value : defaultValue;
    }

    // True when the content changed.
    bool WriteString(const QString& section, const QString& ident, const QString& value) {
        TIniSection* found = FindSection(section);
        if (!found)
            found = &AddSection(section);
        if (const qsizetype at = EntryAt(*found, ident); at >= 0) {
            TIniLine& line = found->Lines[size_t(at)];
            // The spelling of the name counts as content: writing "Name" over "name" with the same
            // value is a change. So is writing an empty value to a bare "key", which becomes
            // "key=".
            if (line.HasSeparator && line.Name == ident && line.Value == value)
                return false;
            // The new spelling of the name is found as the old one was: they compare the same.
            line.Name = ident;
            line.Value = value;
            line.HasSeparator = true;
            // Only this line loses its original spacing; untouched lines still come from Raw.
            line.Verbatim = false;
            return true;
        }
        TIniLine line;
        line.IsEntry = true;
        line.Name = ident;
        line.Value = value;
        line.HasSeparator = true;
        AddEntry(*found, InsertPosition(*found), std::move(line));
        return true;
    }

    QStringList SectionNames() const {
        QStringList names;
        for (const TIniSection& section : FSections)
            names << section.Name;
        return names;
    }

    // A name that occurs twice in the section is listed twice, although lookups find only its
    // first entry.
    QStringList KeyNames(const QString& section) const {
        QStringList names;
        if (const TIniSection* found = FindSection(section))
            for (const TIniLine& line : found->Lines)
                if (line.IsEntry)
                    names << line.Name;
        return names;
    }

    // Built from Name and Value and not from Text(), so the file's spacing around '=' does not
    // show even in the kept layout.
    QStringList ValueLines(const QString& section) const {
        QStringList lines;
        if (const TIniSection* found = FindSection(section))
            for (const TIniLine& line : found->Lines)
                if (line.IsEntry)
                    lines << (line.HasSeparator ? line.Name + QLatin1Char('=') + line.Value : line.Name);
        return lines;
    }

    bool EraseSection(const QString& section) {
        const qsizetype at = FSectionIndex.value(Key(section), -1);
        if (at < 0)
            return false;
        FSections.erase(FSections.begin() + at);
        // The sections behind the erased one have moved down by one position, so the stored
        // positions no longer fit.
        ReindexSections();
        return true;
    }

    bool DeleteKey(const QString& section, const QString& ident) {
        TIniSection* found = FindSection(section);
        if (!found)
            return false;
        const qsizetype at = EntryAt(*found, ident);
        if (at < 0)
            return false;
        found->Lines.erase(found->Lines.begin() + at);
        // The lines behind have moved, so their indexed positions are wrong. If the name occurred
        // twice, the second entry is the one found from now on.
        DropEntryIndex(*found);
        return true;
    }

private:
    // A name as lookups compare it.
    QString Key(const QString& name) const { return FCaseSensitive ? name : name.toCaseFolded(); }
    bool Same(const QString& a, const QString& b) const {
        return a.compare(b, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    }

    // The line of the first entry of the name, or -1. Most sections are short: searching their
    // lines costs less than an index for each.
    qsizetype EntryAt(const TIniSection& section, const QString& ident) const {
        // Counts comments and blank lines too: at 16 lines the names are compared one by one, at
        // 17 the hash is used.
        constexpr size_t shortSection = 16;
        if (section.Lines.size() <= shortSection) {
            for (size_t i = 0; i < section.Lines.size(); ++i)
                if (section.Lines[i].IsEntry && Same(section.Lines[i].Name, ident))
                    return qsizetype(i);
            return -1;
        }
        if (!section.Indexed)
            IndexEntries(section);
        return section.Entries.value(Key(ident), -1);
    }

    // Position 0 is a real section, so -1 stands for an unknown name.
    const TIniSection* FindSection(const QString& name) const {
        const qsizetype at = FSectionIndex.value(Key(name), -1);
        return at < 0 ? nullptr : &FSections[size_t(at)];
    }
    // The cast is allowed because this overload runs only on an object that is not const.
    TIniSection* FindSection(const QString& name) {
        return const_cast<TIniSection*>(std::as_const(*this).FindSection(name));
    }

    // The name must not be indexed yet, since insert would replace the earlier position. The size
    // taken before the vector grows is the position of the new element.
    TIniSection& NewSection(const QString& name) {
        FSectionIndex.insert(Key(name), qsizetype(FSections.size()));
        TIniSection& section = FSections.emplace_back();
        section.Name = name;
        return section;
    }

    // No entry follows the insertion point, so the positions an index holds stay true.
    void AddEntry(TIniSection& section, qsizetype at, TIniLine line) {
        // The name is indexed first because the insertion below moves the line away.
        if (section.Indexed)
            addFirst(section.Entries, Key(line.Name), at);
        section.Lines.insert(section.Lines.begin() + at, std::move(line));
    }

    void IndexEntries(const TIniSection& section) const {
        section.Entries.clear();
        for (qsizetype i = 0; i < qsizetype(section.Lines.size()); ++i)
            if (section.Lines[size_t(i)].IsEntry)
                addFirst(section.Entries, Key(section.Lines[size_t(i)].Name), i);
        section.Indexed = true;
    }

    static void DropEntryIndex(TIniSection& section) {
        section.Entries.clear();
        section.Indexed = false;
    }

    void ReindexSections() {
        FSectionIndex.clear();
        for (qsizetype i = 0; i < qsizetype(FSections.size()); ++i)
            addFirst(FSectionIndex, Key(FSections[size_t(i)].Name), i);
    }

    // Entry indexes are dropped and not rebuilt here, as a short section never needs one and a
    // long one gets it at its next lookup.
    void Reindex() {
        ReindexSections();
        for (TIniSection& section : FSections)
            DropEntryIndex(section);
    }

    TIniSection& AddSection(const QString& name) {
        // In a kept layout a new section is set off from the text before it by a blank line.
        if (FKeepOtherLines) {
            // The text before the new section is the last section's lines, or the preamble when
            // there is no section yet.
            std::vector<TIniLine>& before = FSections.empty() ? FPreamble : FSections.back().Lines;
            // An empty file gets no blank line at its top, and a blank line already there is not
            // doubled; a last section with a header and no lines still gets one. The reference
            // must be used before NewSection, which may move the vector it leads into.
            if (!(FSections.empty() && before.empty()) && (before.empty() || !isBlank(before.back())))
                before.push_back(otherLine(QString()));
        }
        return NewSection(name);
    }

    // After the section's last key; in a section without keys, before its trailing blank
    // lines, so that comments stay above and the blank line before the next section stays.
    static qsizetype InsertPosition(const TIniSection& section) {
        // With the lines ";c", "a=1", "", "" this returns 2, right below the key.
        for (qsizetype i = qsizetype(section.Lines.size()); i > 0; --i)
            if (section.Lines[size_t(i - 1)].IsEntry)
                return i;
        // With ";c", "", "" and no key the position goes from 3 back to 1, right below the
        // comment.
        qsizetype position = qsizetype(section.Lines.size());
        while (position > 0 && isBlank(section.Lines[size_t(position - 1)]))
            --position;
        return position;
    }

    // Also decides whether untouched headers and entries are written back exactly as read.
    bool FKeepOtherLines;
    bool FCaseSensitive = false;
    std::vector<TIniLine> FPreamble;
    std::vector<TIniSection> FSections;
    // The position of each section, by its name as lookups compare it.
    QHash<QString, qsizetype> FSectionIndex;
};

// --- reading and writing files ----------------------------------------------------------------

namespace {

// Takes "\r\n", "\n" and "\r" as line ends, even mixed in one text. "a\r\n\r\nb" gives "a", "" and
// "b"; a line end at the very end adds no empty line after it.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // Counted apart, the two characters of "\r\n" would give an extra empty line after each
        // line.
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << text.mid(start);
    return lines;
}

// The encoding parameter works both ways: a byte order mark overrides the encoding passed in and
// is reported back, so a later save can use the same one. Without a mark the encoding passed in
// decides and stays as it was.
QString decodeText(const QByteArray& bytes, TIniEncoding& encoding) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = TIniEncoding::Utf8;
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        encoding = bytes.startsWith("\xFF\xFE") ? TIniEncoding::Utf16LE : TIniEncoding::Utf16BE;
        QStringDecoder decoder(encoding == TIniEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                 : QStringConverter::Utf16BE);
        return decoder(bytes.mid(2));
    }
    switch (encoding) {
    case TIniEncoding::Ansi:
        return DecodeCodePage(bytes, CP_ACP);
    case TIniEncoding::Utf8:
        return QString::fromUtf8(bytes);
    case TIniEncoding::Utf16LE:
    case TIniEncoding::Utf16BE:
        break;
    }
    QStringDecoder decoder(encoding == TIniEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                             : QStringConverter::Utf16BE);
    return decoder(bytes);
}

// The bytes of the text; an ANSI text the code page cannot hold becomes UTF-8, and encoding
// tells which was used.
QByteArray encodeText(const QString& text, TIniEncoding& encoding) {
    if (encoding == TIniEncoding::Ansi) {
        if (CanEncode(text, CP_ACP))
            return EncodeCodePage(text, CP_ACP);
        encoding = TIniEncoding::Utf8;
    }
    // The mark is written each time, so decodeText recognises the text even if the caller asks for
    // ANSI at the next load.
    if (encoding == TIniEncoding::Utf8)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    const bool little = encoding == TIniEncoding::Utf16LE;
    QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    // QStringEncoder adds no byte order mark by default, so it is put in front here.
    return QByteArray(little ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encoder(text));
}

// The last line gets its "\r\n" too, and a file that was read with "\n" ends up with "\r\n"
// throughout.
QString joinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// Missing is kept apart from Failed because a file that does not exist yet is an ordinary start
// without keys.
enum class TReadResult { Read, Missing, Failed };

// The error text is set only with Failed; an empty name counts as Missing.
TReadResult readFile(const QString& fileName, QByteArray& bytes, QString& error) {
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return TReadResult::Missing;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return TReadResult::Failed;
    }
    bytes = file.readAll();
    // readAll() has no failure result of its own and returns what it got so far, so the error
    // state must be asked for.
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return TReadResult::Failed;
    }
    return TReadResult::Read;
}

enum class TWriteResult { Written, NotCreated, NotWritten };

// QSaveFile writes to a temporary file that commit() puts in place of the target, so a write that
// fails leaves the old content as it was.
TWriteResult writeFile(const QString& fileName, const QByteArray& bytes, QString& error) {
    QSaveFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return TWriteResult::NotCreated;
    }
    // The order matters: after a short write commit() is not reached, and the unfinished temporary
    // file is discarded with the QSaveFile object.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = file.errorString();
        return TWriteResult::NotWritten;
    }
    return TWriteResult::Written;
}

// EndUpdate runs on both ways out, so an exception from Clear or Add does not leave BeginUpdate
// unmatched.
void fillList(TStringList& strings, const QStringList& items) {
    strings.BeginUpdate();
    try {
        strings.Clear();
        for (const QString& item : items)
            strings.Add(item);
    } catch (...) {
        strings.EndUpdate();
        throw;
    }
    strings.EndUpdate();
}

QStringList itemsOf(const TStringList& list) {
    QStringList items;
    items.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        items << list.Strings(i);
    return items;
}

} // namespace

// --- TCustomIniFile ---------------------------------------------------------------------------

TCustomIniFile::TCustomIniFile(const QString& fileName) : FFileName(fileName) {}

TCustomIniFile::~TCustomIniFile() = default;

// Looks at keys and not at headers: "[Main]" without an entry below it gives false.
bool TCustomIniFile::SectionExists(const QString& section) const {
    return !ReadSection(section).isEmpty();
}

// Gathers the names of the whole section and ignores case; TMemIniFile and TIniFile have their own
// version, which looks the entry up and follows the data's case rule.
bool TCustomIniFile::ValueExists(const QString& section, const QString& ident) const {
    return ReadSection(section).contains(ident, Qt::CaseInsensitive);
}

// Wraps the overload that fills a TStringList, so a derived class has to supply only that one.
QStringList TCustomIniFile::ReadSection(const QString& section) const {
    TStringList list;
    ReadSection(section, list);
    return itemsOf(list);
}

QStringList TCustomIniFile::ReadSections() const {
    TStringList list;
    ReadSections(list);
    return itemsOf(list);
}

QStringList TCustomIniFile::ReadSectionValues(const QString& section) const {
    TStringList list;
    ReadSectionValues(section, list);
    return itemsOf(list);
}

// The empty default sends a missing key and an empty value the same way, through StrToIntDef with
// the caller's default.
int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    return StrToIntDef(ReadString(section, ident, QString()), defaultValue);
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

// A stored number other than 0 is true, so 2 and -1 are as well; the default passes through as 1
// or 0.
bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// A missing key, an empty value and text that does not convert all give defaultValue. The text is
// read under the calling thread's FormatSettings(), so 1.5 stored as "1,5" needs settings with a
// ',' decimal separator.
double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue) const {
    double value = 0;
    const QString text = ReadString(section, ident, QString());
    return !text.isEmpty() && TryStrToFloat(text, value) ? value : defaultValue;
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

// Text is tried under the settings in force, and value is used only after a successful conversion,
// so a partial result does not reach the caller.
TDateTime TCustomIniFile::ReadDate(const QString& section, const QString& ident,
                                   TDateTime defaultValue) const {
    TDateTime value = 0;
    const QString text = ReadString(section, ident, QString());
    return !text.isEmpty() && TryStrToDate(text, value) ? value : defaultValue;
}

TDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& ident,
                                       TDateTime defaultValue) const {
    TDateTime value = 0;
    const QString text = ReadString(section, ident, QString());
    return !text.isEmpty() && TryStrToDateTime(text, value) ? value : defaultValue;
}

TDateTime TCustomIniFile::ReadTime(const QString& section, const QString& ident,
                                   TDateTime defaultValue) const {
    TDateTime value = 0;
    const QString text = ReadString(section, ident, QString());
    return !text.isEmpty() && TryStrToTime(text, value) ? value : defaultValue;
}

// The text takes the form of the settings in force at the time of writing. Holding equal
// TScopedFormatSettings around both the write and the read keeps the two in step when the process
// settings change.
void TCustomIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value) {
    WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value) {
    WriteString(section, ident, DateTimeToStr(value));
}

void TCustomIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value) {
    WriteString(section, ident, TimeToStr(value));
}

// --- TMemIniFile ------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString& fileName) : TMemIniFile(fileName, TIniEncoding::Ansi) {}

// The file is read during construction, so this can throw EFOpenError; a file that does not exist
// gives empty data. FData has to be made first, since LoadValues fills it.
TMemIniFile::TMemIniFile(const QString& fileName, TIniEncoding encoding)
    : TCustomIniFile(fileName), FData(std::make_unique<TIniData>(false)), FEncoding(encoding) {
    LoadValues();
}

// Defined here, where TIniData is a complete type, as deleting it through the smart pointer
// requires.
TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::LoadValues() {
    QByteArray bytes;
    QString error;
    switch (readFile(FileName(), bytes, error)) {
    case TReadResult::Missing:
        FData->Clear();
        return;
    case TReadResult::Failed:
        // Thrown before Parse, so data loaded earlier are still there.
        throw EFOpenError(SysConst::SFOpenErrorEx, {QFileInfo(FileName()).absoluteFilePath(), error});
    case TReadResult::Read:
        break;
    }
    // FEncoding may change here to what the byte order mark says, and UpdateFile() then writes
    // that encoding.
    FData->Parse(splitLines(decodeText(bytes, FEncoding)));
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& defaultValue) const {
    return FData->ReadString(section, ident, defaultValue);
}

// The changed flag is ignored, as nothing goes to disk before UpdateFile().
void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    FData->WriteString(section, ident, value);
}

void TMemIniFile::ReadSection(const QString& section, TStringList& strings) const {
    fillList(strings, FData->KeyNames(section));
}

void TMemIniFile::ReadSections(TStringList& strings) const {
    fillList(strings, FData->SectionNames());
}

void TMemIniFile::ReadSectionValues(const QString& section, TStringList& strings) const {
    fillList(strings, FData->ValueLines(section));
}

void TMemIniFile::EraseSection(const QString& section) {
    FData->EraseSection(section);
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    FData->DeleteKey(section, ident);
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    return FData->FindEntry(section, ident) != nullptr;
}

void TMemIniFile::UpdateFile() {
    // Works on a copy, so a failed write leaves FEncoding as it was.
    TIniEncoding encoding = FEncoding;
    const QByteArray bytes = encodeText(joinLines(FData->Lines()), encoding);
    QString error;
    switch (writeFile(FileName(), bytes, error)) {
    case TWriteResult::NotCreated:
        throw EFCreateError(SysConst::SFCreateErrorEx, {QFileInfo(FileName()).absoluteFilePath(), error});
    case TWriteResult::NotWritten:
        throw EWriteError(SysConst::SWriteError.toString());
    case TWriteResult::Written:
        break;
    }
    // Text that ANSI could not hold has gone out as UTF-8; later saves then use UTF-8 too.
    FEncoding = encoding;
}

// Empties the memory only; the file keeps its content until UpdateFile().
void TMemIniFile::Clear() {
    FData->Clear();
}

// Adds to the end of the list without clearing it, unlike ReadSection and the other methods that
// go through fillList.
void TMemIniFile::GetStrings(TStringList& list) const {
    list.BeginUpdate();
    try {
        for (const QString& line : FData->Lines())
            list.Add(line);
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

// Replaces the whole content; comments, blank lines and lines before the first section are dropped
// as when loading a file.
void TMemIniFile::SetStrings(const TStringList& list) {
    FData->Parse(itemsOf(list));
}

QStringList TMemIniFile::GetStrings() const {
    return FData->Lines();
}

void TMemIniFile::SetStrings(const QStringList& lines) {
    FData->Parse(lines);
}

// Without reload the data stay and the next UpdateFile() writes them under the new name. With
// reload they are replaced by that file's content, or emptied if it does not exist, and unsaved
// changes are lost.
void TMemIniFile::Rename(const QString& fileName, bool reload) {
    SetFileName(fileName);
    if (reload)
        LoadValues();
}

bool TMemIniFile::CaseSensitive() const {
    return FData->CaseSensitive();
}

void TMemIniFile::SetCaseSensitive(bool caseSensitive) {
    FData->SetCaseSensitive(caseSensitive);
}

// --- TIniFile ---------------------------------------------------------------------------------

namespace {

// Identifies a file and its last change. Device and inode notice a file replaced by another of the
// same size and time; the default value stands for no file.
struct TFileStamp {
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 Seconds = 0;
    qint64 Nanoseconds = 0;
    bool operator==(const TFileStamp& other) const = default;
};

// An empty name or a failed stat gives the default stamp. Two of these compare equal, so a file
// that stays absent is not looked for again by Current() after the first time.
TFileStamp stampOf(const QString& fileName) {
    TFileStamp stamp;
    struct stat info {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return stamp;
    stamp = {true,
             quint64(info.st_dev),
             quint64(info.st_ino),
             qint64(info.st_size),
             qint64(info.st_mtim.tv_sec),
             qint64(info.st_mtim.tv_nsec)};
    return stamp;
}

} // namespace

// Held through a pointer, so const methods such as Current() can still refresh it.
struct TIniFile::TState {
    TIniData Data{true};
    TIniEncoding Encoding = TIniEncoding::Ansi;
    TFileStamp Stamp;
    bool Loaded = false;
};

TIniFile::TIniFile(const QString& fileName) : TIniFile(fileName, TIniEncoding::Ansi) {}

// Nothing is read here: Loaded is false, so the first access loads the file.
TIniFile::TIniFile(const QString& fileName, TIniEncoding encoding)
    : TCustomIniFile(fileName), FState(std::make_unique<TState>()) {
    FState->Encoding = encoding;
}

TIniFile::~TIniFile() = default;

// The reference leads to state that a later call may parse anew, so callers take what they need
// from it at once.
const TIniData& TIniFile::Current() const {
    TState& state = *FState;
    // Taken before the file is read: if the file changes in between, the next call sees another
    // stamp and reads again. A stamp taken afterwards would hide that change.
    const TFileStamp stamp = stampOf(FileName());
    // The stamp alone is not enough, since Changing() clears Loaded to force a reload even when
    // the file itself is unchanged.
    if (state.Loaded && stamp == state.Stamp)
        return state.Data;
    state.Stamp = stamp;
    state.Loaded = true;
    QByteArray bytes;
    QString error;
    if (readFile(FileName(), bytes, error) == TReadResult::Read)
        state.Data.Parse(splitLines(decodeText(bytes, state.Encoding)));
    else
        state.Data.Clear();
    return state.Data;
}

// The callable returns whether it altered the data; on false nothing is written, so storing a
// value that is already there leaves the file untouched.
template <class Change> void TIniFile::Changing(Change&& change) {
    // Refreshes the data first, so the change is made to what is on disk now, with edits by other
    // programs, and not to an older copy.
    Current();
    TState& state = *FState;
    if (!change(state.Data))
        return;
    TIniEncoding encoding = state.Encoding;
    const QByteArray bytes = encodeText(joinLines(state.Data.Lines()), encoding);
    QString error;
    if (writeFile(FileName(), bytes, error) != TWriteResult::Written) {
        state.Loaded = false; // forget the change that did not reach the file
        throw EIniFileException(SysConst::SIniFileWriteError, {FileName()});
    }
    // Kept only after a successful write, so the state names the encoding the file really has.
    state.Encoding = encoding;
    // The save has given the file a new stamp; without recording it the next access would parse
    // again what is already in memory.
    state.Stamp = stampOf(FileName());
}

QString TIniFile::ReadString(const QString& section, const QString& ident,
                             const QString& defaultValue) const {
    return Current().ReadString(section, ident, defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    Changing([&](TIniData& data) { return data.WriteString(section, ident, value); });
}

void TIniFile::ReadSection(const QString& section, TStringList& strings) const {
    fillList(strings, Current().KeyNames(section));
}

void TIniFile::ReadSections(TStringList& strings) const {
    fillList(strings, Current().SectionNames());
}

void TIniFile::ReadSectionValues(const QString& section, TStringList& strings) const {
    fillList(strings, Current().ValueLines(section));
}

// For an unknown section the data report no change, so no file is created or rewritten.
void TIniFile::EraseSection(const QString& section) {
    Changing([&](TIniData& data) { return data.EraseSection(section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    Changing([&](TIniData& data) { return data.DeleteKey(section, ident); });
}

// True for an entry with an empty value too, which ReadString with an empty default cannot tell
// from a missing one.
bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    return Current().FindEntry(section, ident) != nullptr;
}

} // namespace plat
