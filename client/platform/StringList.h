#pragma once

// The platform's string list: strings with an object each, optionally kept sorted, with the
// name=value, delimited-text and line-text forms of the platform's TStrings.
//
// Objects are std::any: a list holds whatever its user puts there, by value. An owning
// reference is a std::shared_ptr (kept alive while the list holds it), a reference the list
// must not own is a plain pointer, and the platform habit of keeping a number in the object
// slot is an int. ObjectAs<T> reads the object back only as the type it was stored as.

#include "platform/Codepage.h"

#include <QHash>
#include <QString>

#include <any>
#include <functional>
#include <vector>

namespace plat {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TNotifyEvent = std::function<void(TStringList& sender)>;
// Compares the items at two indexes of the list: negative, 0 or positive.
using TStringListSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;

class TStringList {
public:
    TStringList();
    virtual ~TStringList();
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // On a sorted list the string goes to its place: an equal one already there is ignored
    // (the result is its index), accepted (the new one goes before it) or refused with
    // EStringListError, as Duplicates says.
    int Add(const QString& s);
    int AddObject(const QString& s, std::any object);
    void AddStrings(const TStringList& strings);
    // The items and the text settings (delimiter, quote, separator, line break, strict
    // delimiter) of source; Sorted, Duplicates and CaseSensitive stay this list's own.
    void Assign(const TStringList& source);
    // Not allowed on a sorted list.
    void Insert(int index, const QString& s);
    void InsertObject(int index, const QString& s, std::any object);
    void Delete(int index);
    void Clear();
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);

    // Binary search of a sorted list: index is the first position whose string is not below
    // s (Count when all are); true when the string there equals s.
    bool Find(const QString& s, int& index) const;
    virtual int IndexOf(const QString& s) const;
    // The first item whose name (the text before NameValueSeparator) equals name.
    virtual int IndexOfName(const QString& name) const;

    // Stable: equal strings keep their order. Nothing happens on a list that is Sorted.
    void Sort();
    void CustomSort(const TStringListSortCompare& compare);
    // Same count and the same strings, letter case included; objects are not compared.
    bool Equals(const TStringList& strings) const;

    int Count() const { return int(FList.size()); }
    const QString& Strings(int index) const;
    // Not allowed on a sorted list.
    void SetStrings(int index, const QString& s);
    const QString& operator[](int index) const { return Strings(index); }
    const std::any& Objects(int index) const;
    void SetObjects(int index, std::any object);
    // The object at index when it was stored as a T, else null.
    template <class T> const T* ObjectAs(int index) const { return std::any_cast<T>(&Objects(index)); }

    // The text before the first NameValueSeparator; empty when there is none.
    QString Names(int index) const;
    QString Values(const QString& name) const;
    // An empty value deletes the item; a new name is added. On a sorted list the changed
    // line moves to its sorted place.
    void SetValues(const QString& name, const QString& value);
    // The text after the first NameValueSeparator; empty when there is none.
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString& value);

    // Every string followed by LineBreak. Setting splits at CR, LF or CR LF (at LineBreak
    // itself when LineBreak is not CR LF); a final line break adds no empty line.
    QString Text() const;
    void SetText(const QString& text);
    // DelimitedText with ',' and '"' and StrictDelimiter off, whatever the list's settings.
    QString CommaText() const;
    void SetCommaText(const QString& text);
    // Items joined by Delimiter; an item holding the delimiter, the quote or (unless
    // StrictDelimiter) a blank is quoted, quotes inside doubled; a list of one empty item is
    // two quotes. Setting: quotes group (a doubled quote is one quote); unless
    // StrictDelimiter, blanks (characters up to ' ') also separate and are dropped; a
    // delimiter at the very end adds an empty item.
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar delimiter) { FDelimiter = delimiter; }
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar quoteChar) { FQuoteChar = quoteChar; }
    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(QChar separator) { FNameValueSeparator = separator; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool strict) { FStrictDelimiter = strict; }
    const QString& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const QString& lineBreak) { FLineBreak = lineBreak; }

    bool Sorted() const { return FSorted; }
    // Turning it on sorts the list.
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
    // False (the default): strings compare with AnsiCompareText, else AnsiCompareStr. A
    // sorted list is sorted again when it changes.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive);

    // OnChanging fires before and OnChange after every change, except inside an update
    // bracket: then OnChanging fires once at the outer BeginUpdate and OnChange once at the
    // outer EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }
    const TNotifyEvent& OnChanging() const { return FOnChanging; }
    void SetOnChanging(TNotifyEvent handler) { FOnChanging = std::move(handler); }

    // The file as Text, in UTF-8 (a byte-order mark is skipped) or another code page
    // (CP_ACP for the process ANSI code page). A file that cannot be opened raises
    // EFOpenError; one that cannot be created, EFCreateError. Saving replaces the file only
    // once it is completely written; characters the code page cannot hold become '?'.
    void LoadFromFile(const QString& fileName, int codePage = CP_UTF8);
    void SaveToFile(const QString& fileName, int codePage = CP_UTF8) const;

protected:
    virtual void Changing();
    virtual void Changed();
    virtual int CompareStrings(const QString& s1, const QString& s2) const;
    virtual void InsertItem(int index, const QString& s, std::any object);

private:
    struct TStringItem {
        QString FString;
        std::any FObject;
    };

    void CheckIndex(int index) const;
    [[noreturn]] void RaiseSorted() const;
    void ReplaceLine(int index, const QString& line);
    void SortBy(const TStringListSortCompare& compare);
    QString DelimitedTextWith(QChar delimiter, QChar quoteChar, bool strict) const;
    void SetDelimitedTextWith(const QString& text, QChar delimiter, QChar quoteChar, bool strict);
    template <class F> void WithinUpdate(F&& change);

    std::vector<TStringItem> FList;
    bool FSorted = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    bool FCaseSensitive = false;
    QChar FDelimiter = QLatin1Char(',');
    QChar FQuoteChar = QLatin1Char('"');
    QChar FNameValueSeparator = QLatin1Char('=');
    bool FStrictDelimiter = false;
    QString FLineBreak = QStringLiteral("\r\n");
    int FUpdateCount = 0;
    TNotifyEvent FOnChange;
    TNotifyEvent FOnChanging;
};

// A string list whose IndexOf and IndexOfName look up hash tables instead of searching.
// Without CaseSensitive, keys are matched in case-folded form. The tables are rebuilt on the
// first lookup after a change; appending keeps them current.
class THashedStringList : public TStringList {
public:
    int IndexOf(const QString& s) const override;
    int IndexOfName(const QString& name) const override;

protected:
    void Changed() override;
    void InsertItem(int index, const QString& s, std::any object) override;

private:
    struct THashTable {
        QHash<QString, int> FFirst; // key -> index of its first item
        bool FValid = false;
        bool FCaseSensitive = false;
    };

    QString KeyOf(const QString& s) const;
    bool NameOf(int index, QString& name) const;
    const THashTable& ValueTable() const;
    const THashTable& NameTable() const;
    bool Current(const THashTable& table) const;

    mutable THashTable FValueHash;
    mutable THashTable FNameHash;
    quint64 FChangeStamp = 0;
};

} // namespace plat
