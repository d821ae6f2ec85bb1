#include "platform/TextCompare.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <atomic>

namespace plat {

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// QCollator objects are not safe to share between threads (they set up their collator
// lazily), so every thread keeps its own pair. The root order of the Unicode collation is
// the one the system's users know: Latin before Cyrillic, ё beside е. (The Russian tailoring
// would move Cyrillic first.)
struct Collators {
    QCollator caseSensitive;
    QCollator caseInsensitive;

    Collators()
        : caseSensitive(QLocale(QLocale::English, QLocale::UnitedStates)),
          caseInsensitive(QLocale(QLocale::English, QLocale::UnitedStates)) {
        caseSensitive.setCaseSensitivity(Qt::CaseSensitive);
        caseInsensitive.setCaseSensitivity(Qt::CaseInsensitive);
    }
};

const Collators& ThreadCollators() {
    thread_local const Collators collators;
    return collators;
}

// Ordinal comparison would put 'б' (U+0431) after 'В' (U+0412) and 'ё' (U+0451) after
// 'ж' (U+0436); a Russian collation puts both first.
bool ProbeCollation() {
    const QCollator& collator = ThreadCollators().caseSensitive;
    return collator.compare(u"б", u"В") < 0 && collator.compare(u"ё", u"ж") < 0;
}

std::atomic<bool> forceOrdinal{false};

bool UseCollation() {
    return CollationAvailable() && !forceOrdinal.load(std::memory_order_relaxed);
}

bool Identical(QStringView a, QStringView b) {
    return a.size() == b.size() && (a.data() == b.data() || std::equal(a.begin(), a.end(), b.begin()));
}

int CompareFolded(QStringView a, QStringView b) {
    return Sign(a.compare(b, Qt::CaseInsensitive));
}

} // namespace

int CompareStr(QStringView a, QStringView b) {
    return Sign(a.compare(b, Qt::CaseSensitive));
}

int CompareText(QStringView a, QStringView b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return int(x) - int(y);
    }
    return int(a.size() > b.size()) - int(a.size() < b.size());
}

bool SameText(QStringView a, QStringView b) {
    return CompareText(a, b) == 0;
}

int AnsiCompareStr(QStringView a, QStringView b) {
    if (Identical(a, b))
        return 0;
    if (!UseCollation())
        return CompareStr(a, b);
    return Sign(ThreadCollators().caseSensitive.compare(a, b));
}

int AnsiCompareText(QStringView a, QStringView b) {
    if (Identical(a, b))
        return 0;
    if (!UseCollation())
        return CompareFolded(a, b);
    return Sign(ThreadCollators().caseInsensitive.compare(a, b));
}

bool AnsiSameStr(QStringView a, QStringView b) {
    return AnsiCompareStr(a, b) == 0;
}
bool AnsiSameText(QStringView a, QStringView b) {
    return AnsiCompareText(a, b) == 0;
}

int CompareTextTotal(QStringView a, QStringView b) {
    if (Identical(a, b))
        return 0;
    if (const int c = AnsiCompareText(a, b))
        return c;
    if (const int c = AnsiCompareStr(a, b))
        return c;
    return CompareStr(a, b);
}

bool CollationAvailable() {
    static const bool available = ProbeCollation();
    return available;
}

TScopedOrdinalCollation::TScopedOrdinalCollation() : FPrevious(forceOrdinal.exchange(true)) {}
TScopedOrdinalCollation::~TScopedOrdinalCollation() {
    forceOrdinal.store(FPrevious);
}

} // namespace plat
