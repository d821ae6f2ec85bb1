#include "platform/StringList.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"
#include "platform/TextCompare.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <numeric>

namespace plat {

namespace {

bool IsBlank(QChar c) {
    return c.unicode() <= u' ';
}

// The quoted text starting at text[i]; i ends past the closing quote. An unclosed quote
// runs to the end of the text.
QString ExtractQuoted(const QString& text, qsizetype& i, QChar quote) {
    QString result;
    ++i;
    while (i < text.size()) {
        if (text[i] != quote) {
            result += text[i++];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            result += quote;
            i += 2;
        } else {
            ++i;
            break;
        }
    }
    return result;
}

QString Quoted(const QString& s, QChar quote) {
    QString result;
    result.reserve(s.size() + 2);
    result += quote;
    for (const QChar c : s) {
        result += c;
        if (c == quote)
            result += quote;
    }
    result += quote;
    return result;
}

} // namespace

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

template <class F> void TStringList::WithinUpdate(F&& change) {
    BeginUpdate();
    try {
        change();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(SysConst::SListIndexError, {index});
}

void TStringList::RaiseSorted() const {
    throw EStringListError(SysConst::SSortedListError.toString());
}

int TStringList::Add(const QString& s) {
    return AddObject(s, {});
}

int TStringList::AddObject(const QString& s, std::any object) {
    int index = Count();
    if (FSorted && Find(s, index)) {
        switch (FDuplicates) {
        case TDuplicates::dupIgnore:
            return index;
        case TDuplicates::dupError:
            throw EStringListError(SysConst::SDuplicateString.toString());
        case TDuplicates::dupAccept:
            break;
        }
    }
    InsertItem(index, s, std::move(object));
    return index;
}

void TStringList::AddStrings(const TStringList& strings) {
    // A copy first, so that a list can add its own items.
    const std::vector<TStringItem> items = strings.FList;
    WithinUpdate([&] {
        for (const TStringItem& item : items)
            AddObject(item.FString, item.FObject);
    });
}

void TStringList::Assign(const TStringList& source) {
    if (&source == this)
        return;
    WithinUpdate([&] {
        Clear();
        FNameValueSeparator = source.FNameValueSeparator;
        FQuoteChar = source.FQuoteChar;
        FDelimiter = source.FDelimiter;
        FLineBreak = source.FLineBreak;
        FStrictDelimiter = source.FStrictDelimiter;
        AddStrings(source);
    });
}

void TStringList::Insert(int index, const QString& s) {
    InsertObject(index, s, {});
}

void TStringList::InsertObject(int index, const QString& s, std::any object) {
    if (FSorted)
        RaiseSorted();
    if (index < 0 || index > Count())
        throw EStringListError(SysConst::SListIndexError, {index});
    InsertItem(index, s, std::move(object));
}

void TStringList::InsertItem(int index, const QString& s, std::any object) {
    Changing();
    FList.insert(FList.begin() + index, TStringItem{s, std::move(object)});
    Changed();
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    FList.erase(FList.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (FList.empty())
        return;
    Changing();
    FList.clear();
    FList.shrink_to_fit();
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(FList[index1], FList[index2]);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    // Checked before anything changes: the item is taken out and put back, and a refusal
    // half-way would lose it.
    if (FSorted)
        RaiseSorted();
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    WithinUpdate([&] {
        TStringItem item = std::move(FList[curIndex]);
        Delete(curIndex);
        InsertItem(newIndex, item.FString, std::move(item.FObject));
    });
}

bool TStringList::Find(const QString& s, int& index) const {
    int lo = 0;
    int hi = Count();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (CompareStrings(FList[mid].FString, s) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return lo < Count() && CompareStrings(FList[lo].FString, s) == 0;
}

int TStringList::IndexOf(const QString& s) const {
    if (FSorted) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FList[i].FString, s) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfName(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FList[i].FString;
        const qsizetype separator = s.indexOf(FNameValueSeparator);
        if (separator >= 0 && CompareStrings(s.left(separator), name) == 0)
            return i;
    }
    return -1;
}

void TStringList::Sort() {
    CustomSort([](const TStringList& list, int index1, int index2) {
        return list.CompareStrings(list.FList[index1].FString, list.FList[index2].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    if (FSorted || Count() < 2)
        return;
    SortBy(compare);
}

// A merge sort of positions: the comparer sees the list unchanged while it runs, any
// comparer (even an inconsistent one) stays within bounds, and an exception from it leaves
// the list as it was.
void TStringList::SortBy(const TStringListSortCompare& compare) {
    const int count = Count();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> merged(count);
    for (int width = 1; width < count; width *= 2) {
        for (int lo = 0; lo < count; lo += 2 * width) {
            const int mid = std::min(lo + width, count);
            const int hi = std::min(lo + 2 * width, count);
            int left = lo;
            int right = mid;
            int out = lo;
            while (left < mid && right < hi)
                merged[out++] =
                    compare(*this, order[right], order[left]) < 0 ? order[right++] : order[left++];
            while (left < mid)
                merged[out++] = order[left++];
            while (right < hi)
                merged[out++] = order[right++];
        }
        order.swap(merged);
    }
    Changing();
    std::vector<TStringItem> sorted;
    sorted.reserve(count);
    for (const int index : order)
        sorted.push_back(std::move(FList[index]));
    FList.swap(sorted);
    Changed();
}

bool TStringList::Equals(const TStringList& strings) const {
    if (Count() != strings.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (FList[i].FString != strings.FList[i].FString)
            return false;
    return true;
}

const QString& TStringList::Strings(int index) const {
    CheckIndex(index);
    return FList[index].FString;
}

void TStringList::SetStrings(int index, const QString& s) {
    if (FSorted)
        RaiseSorted();
    CheckIndex(index);
    Changing();
    FList[index].FString = s;
    Changed();
}

const std::any& TStringList::Objects(int index) const {
    CheckIndex(index);
    return FList[index].FObject;
}

void TStringList::SetObjects(int index, std::any object) {
    CheckIndex(index);
    Changing();
    FList[index].FObject = std::move(object);
    Changed();
}

QString TStringList::Names(int index) const {
    const QString& s = Strings(index);
    const qsizetype separator = s.indexOf(FNameValueSeparator);
    return separator >= 0 ? s.left(separator) : QString();
}

QString TStringList::Values(const QString& name) const {
    const int index = IndexOfName(name);
    return index >= 0 ? ValueFromIndex(index) : QString();
}

void TStringList::SetValues(const QString& name, const QString& value) {
    const int index = IndexOfName(name);
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    const QString line = name + FNameValueSeparator + value;
    if (index < 0)
        Add(line);
    else
        ReplaceLine(index, line);
}

void TStringList::ReplaceLine(int index, const QString& line) {
    if (!FSorted) {
        SetStrings(index, line);
        return;
    }
    // A sorted list cannot change an item in place; the new line goes to its own place.
    CheckIndex(index);
    WithinUpdate([&] {
        std::any object = std::move(FList[index].FObject);
        Delete(index);
        AddObject(line, std::move(object));
    });
}

QString TStringList::ValueFromIndex(int index) const {
    if (index < 0)
        return {};
    const QString& s = Strings(index);
    const qsizetype separator = s.indexOf(FNameValueSeparator);
    return separator >= 0 ? s.mid(separator + 1) : QString();
}

void TStringList::SetValueFromIndex(int index, const QString& value) {
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    if (index < 0) {
        Add(FNameValueSeparator + value);
        return;
    }
    ReplaceLine(index, Names(index) + FNameValueSeparator + value);
}

QString TStringList::Text() const {
    QString result;
    for (const TStringItem& item : FList) {
        result += item.FString;
        result += FLineBreak;
    }
    return result;
}

void TStringList::SetText(const QString& text) {
    WithinUpdate([&] {
        Clear();
        const qsizetype size = text.size();
        qsizetype i = 0;
        if (FLineBreak == u"\r\n") {
            while (i < size) {
                const qsizetype start = i;
                while (i < size && text[i] != u'\r' && text[i] != u'\n')
                    ++i;
                Add(text.mid(start, i - start));
                if (i < size && text[i] == u'\r')
                    ++i;
                if (i < size && text[i] == u'\n')
                    ++i;
            }
        } else if (!FLineBreak.isEmpty()) {
            while (i < size) {
                qsizetype end = text.indexOf(FLineBreak, i);
                if (end < 0)
                    end = size;
                Add(text.mid(i, end - i));
                i = std::min(size, end + FLineBreak.size());
            }
        } else if (size > 0) {
            Add(text);
        }
    });
}

QString TStringList::CommaText() const {
    return DelimitedTextWith(QLatin1Char(','), QLatin1Char('"'), false);
}

void TStringList::SetCommaText(const QString& text) {
    SetDelimitedTextWith(text, QLatin1Char(','), QLatin1Char('"'), false);
}

QString TStringList::DelimitedText() const {
    return DelimitedTextWith(FDelimiter, FQuoteChar, FStrictDelimiter);
}

void TStringList::SetDelimitedText(const QString& text) {
    SetDelimitedTextWith(text, FDelimiter, FQuoteChar, FStrictDelimiter);
}

QString TStringList::DelimitedTextWith(QChar delimiter, QChar quoteChar, bool strict) const {
    if (Count() == 1 && FList[0].FString.isEmpty())
        return QString(2, quoteChar);
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const QString& s = FList[i].FString;
        const bool quote = std::any_of(s.begin(), s.end(), [&](QChar c) {
            return c == quoteChar || c == delimiter || (!strict && IsBlank(c));
        });
        if (i > 0)
            result += delimiter;
        result += quote ? Quoted(s, quoteChar) : s;
    }
    return result;
}

void TStringList::SetDelimitedTextWith(const QString& text, QChar delimiter, QChar quoteChar, bool strict) {
    WithinUpdate([&] {
        Clear();
        const qsizetype size = text.size();
        qsizetype i = 0;
        const auto skipBlanks = [&] {
            if (!strict)
                while (i < size && IsBlank(text[i]))
                    ++i;
        };
        skipBlanks();
        while (i < size) {
            if (text[i] == quoteChar) {
                Add(ExtractQuoted(text, i, quoteChar));
            } else {
                const qsizetype start = i;
                while (i < size && (strict || !IsBlank(text[i])) && text[i] != delimiter)
                    ++i;
                Add(text.mid(start, i - start));
            }
            skipBlanks();
            if (i < size && text[i] == delimiter) {
                if (i + 1 == size)
                    Add(QString());
                ++i;
                skipBlanks();
            }
        }
    });
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == FSorted)
        return;
    if (sorted)
        Sort();
    FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == FCaseSensitive)
        return;
    FCaseSensitive = caseSensitive;
    if (FSorted) {
        FSorted = false;
        SetSorted(true);
    }
}

void TStringList::BeginUpdate() {
    if (FUpdateCount == 0)
        Changing();
    ++FUpdateCount;
}

void TStringList::EndUpdate() {
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        Changed();
}

void TStringList::Changing() {
    if (FUpdateCount == 0 && FOnChanging)
        FOnChanging(*this);
}

void TStringList::Changed() {
    if (FUpdateCount == 0 && FOnChange)
        FOnChange(*this);
}

int TStringList::CompareStrings(const QString& s1, const QString& s2) const {
    return FCaseSensitive ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

void TStringList::LoadFromFile(const QString& fileName, int codePage) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(SysConst::SFOpenErrorEx,
                          {QFileInfo(fileName).absoluteFilePath(), file.errorString()});
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EReadError(SysConst::SReadError.toString());
    const bool utf8 = codePage == CP_UTF8;
    if (utf8 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    SetText(DecodeCodePage(bytes, codePage));
}

void TStringList::SaveToFile(const QString& fileName, int codePage) const {
    const QByteArray bytes = EncodeCodePage(Text(), codePage, TUnmappable::Replace);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(SysConst::SFCreateErrorEx,
                            {QFileInfo(fileName).absoluteFilePath(), file.errorString()});
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(SysConst::SWriteError.toString());
}

// --- THashedStringList -------------------------------------------------------------------

QString THashedStringList::KeyOf(const QString& s) const {
    return CaseSensitive() ? s : s.toCaseFolded();
}

bool THashedStringList::NameOf(int index, QString& name) const {
    const QString& s = Strings(index);
    const qsizetype separator = s.indexOf(NameValueSeparator());
    if (separator < 0)
        return false;
    name = s.left(separator);
    return true;
}

bool THashedStringList::Current(const THashTable& table) const {
    return table.FValid && table.FCaseSensitive == CaseSensitive();
}

const THashedStringList::THashTable& THashedStringList::ValueTable() const {
    if (!Current(FValueHash)) {
        FValueHash.FFirst.clear();
        FValueHash.FFirst.reserve(Count());
        for (int i = 0; i < Count(); ++i) {
            const QString key = KeyOf(Strings(i));
            if (!FValueHash.FFirst.contains(key))
                FValueHash.FFirst.insert(key, i);
        }
        FValueHash.FValid = true;
        FValueHash.FCaseSensitive = CaseSensitive();
    }
    return FValueHash;
}

const THashedStringList::THashTable& THashedStringList::NameTable() const {
    if (!Current(FNameHash)) {
        FNameHash.FFirst.clear();
        QString name;
        for (int i = 0; i < Count(); ++i) {
            if (!NameOf(i, name))
                continue;
            const QString key = KeyOf(name);
            if (!FNameHash.FFirst.contains(key))
                FNameHash.FFirst.insert(key, i);
        }
        FNameHash.FValid = true;
        FNameHash.FCaseSensitive = CaseSensitive();
    }
    return FNameHash;
}

int THashedStringList::IndexOf(const QString& s) const {
    return ValueTable().FFirst.value(KeyOf(s), -1);
}

int THashedStringList::IndexOfName(const QString& name) const {
    return NameTable().FFirst.value(KeyOf(name), -1);
}

void THashedStringList::Changed() {
    ++FChangeStamp;
    FValueHash.FValid = false;
    FNameHash.FValid = false;
    TStringList::Changed();
}

void THashedStringList::InsertItem(int index, const QString& s, std::any object) {
    const bool appended = index == Count();
    const bool valuesCurrent = Current(FValueHash);
    const bool namesCurrent = Current(FNameHash);
    const quint64 stamp = FChangeStamp;
    TStringList::InsertItem(index, s, std::move(object));
    // Only an append that nothing else followed (an OnChange handler may change the list
    // again) leaves the earlier entries where the tables have them.
    if (!appended || FChangeStamp != stamp + 1)
        return;
    if (valuesCurrent) {
        const QString key = KeyOf(s);
        if (!FValueHash.FFirst.contains(key))
            FValueHash.FFirst.insert(key, index);
        FValueHash.FValid = true;
    }
    QString name;
    if (namesCurrent) {
        if (NameOf(index, name)) {
            const QString key = KeyOf(name);
            if (!FNameHash.FFirst.contains(key))
                FNameHash.FFirst.insert(key, index);
        }
        FNameHash.FValid = true;
    }
}

} // namespace plat
