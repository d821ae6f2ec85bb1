#pragma once

// Settings files of the platform: "[Section]" lines, each followed by its "name=value"
// lines. Section and key names match regardless of letter case (unless a TMemIniFile is
// made case-sensitive); names and values are trimmed of blanks when a file is read, and
// otherwise kept exactly: no quoting, no escaping, so a value holding ";", ",", "=" or
// quotes reads back whole. Lines starting with ";" are comments. Sections and keys keep
// their order; a section that appears twice in a file is read as one.
//
// Encoding: a file that starts with a byte-order mark is read as UTF-8 or UTF-16; any other
// file is read in the object's encoding, by default the process ANSI code page, as the
// platform reads settings files. A file is written back in the encoding it was read in,
// a new one in the object's encoding; text that the ANSI code page cannot hold is written as
// UTF-8 with a byte-order mark rather than losing characters. Lines end with CR LF.

#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace plat {

class TStringList;
class TIniData;

PLAT_DECLARE_EXCEPTION(EIniFileException, Exception)

enum class TIniEncoding {
    Ansi,    // the process ANSI code page, no byte-order mark
    Utf8,    // with a byte-order mark
    Utf16LE, // with a byte-order mark
    Utf16BE, // with a byte-order mark
};

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    // The value of a key; the default only when the key is missing (an empty value is "").
    virtual QString ReadString(const QString& section, const QString& ident,
                               const QString& defaultValue) const = 0;
    // Replaces the key's value (and the spelling of its name), or adds the key at the end of
    // its section, adding the section at the end when missing.
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    // These clear the list first. ReadSection gives the key names, ReadSectionValues the
    // "name=value" lines.
    virtual void ReadSection(const QString& section, TStringList& strings) const = 0;
    virtual void ReadSections(TStringList& strings) const = 0;
    virtual void ReadSectionValues(const QString& section, TStringList& strings) const = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;
    // As the platform's: a section "exists" when it holds at least one key.
    virtual bool SectionExists(const QString& section) const;
    virtual bool ValueExists(const QString& section, const QString& ident) const;

    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    QStringList ReadSectionValues(const QString& section) const;

    // Typed forms over the text: a text that does not convert gives the default. Integers
    // may be written in hexadecimal ("$1F", "0x1F"); Booleans are integers, written "1" and
    // "0" (so "true" reads as the default); floats and dates use the process format
    // settings.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime defaultValue) const;
    TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime defaultValue) const;
    TDateTime ReadTime(const QString& section, const QString& ident, TDateTime defaultValue) const;
    void WriteDate(const QString& section, const QString& ident, TDateTime value);
    void WriteDateTime(const QString& section, const QString& ident, TDateTime value);
    void WriteTime(const QString& section, const QString& ident, TDateTime value);

protected:
    void SetFileName(const QString& fileName) { FFileName = fileName; }

private:
    QString FFileName;
};

// The whole file held in memory: read when the object is made, written only by UpdateFile.
// A missing file (or an empty file name) reads as empty; a file that exists but cannot be
// read raises EFOpenError. Comments are not kept, as with the platform's class.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const QString& fileName);
    // The encoding is that of a file without a byte-order mark and of a new file.
    TMemIniFile(const QString& fileName, TIniEncoding encoding);
    ~TMemIniFile() override;

    using TCustomIniFile::ReadSection;
    using TCustomIniFile::ReadSections;
    using TCustomIniFile::ReadSectionValues;

    QString ReadString(const QString& section, const QString& ident,
                       const QString& defaultValue) const override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, TStringList& strings) const override;
    void ReadSections(TStringList& strings) const override;
    void ReadSectionValues(const QString& section, TStringList& strings) const override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    bool ValueExists(const QString& section, const QString& ident) const override;
    // Writes the file whole, replacing it only once completely written: EFCreateError when it
    // cannot be created, EWriteError when it cannot be written.
    void UpdateFile() override;

    void Clear();
    // The file's text as lines: each section's header, its lines and an empty line.
    // GetStrings appends to the list; SetStrings replaces everything with the parsed lines.
    void GetStrings(TStringList& list) const;
    void SetStrings(const TStringList& list);
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    // Another file name; with reload the content is read from that file.
    void Rename(const QString& fileName, bool reload);

    bool CaseSensitive() const;
    void SetCaseSensitive(bool caseSensitive);
    TIniEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIniEncoding encoding) { FEncoding = encoding; }

private:
    void LoadValues();

    std::unique_ptr<TIniData> FData;
    TIniEncoding FEncoding;
};

// The file itself: every read sees the file as it is now (it is read again when it has
// changed), every change is written at once. Comments and the layout of lines that are not
// changed are kept. A missing or unreadable file reads as empty; a change that cannot be
// written raises EIniFileException "Unable to write to %s". A relative name is relative to
// the current folder.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const QString& fileName);
    TIniFile(const QString& fileName, TIniEncoding encoding);
    ~TIniFile() override;

    using TCustomIniFile::ReadSection;
    using TCustomIniFile::ReadSections;
    using TCustomIniFile::ReadSectionValues;

    QString ReadString(const QString& section, const QString& ident,
                       const QString& defaultValue) const override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, TStringList& strings) const override;
    void ReadSections(TStringList& strings) const override;
    void ReadSectionValues(const QString& section, TStringList& strings) const override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    bool ValueExists(const QString& section, const QString& ident) const override;
    // Nothing to do: every change is already in the file.
    void UpdateFile() override {}

private:
    const TIniData& Current() const;
    template <class Change> void Changing(Change&& change);

    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace plat
