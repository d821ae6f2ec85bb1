#pragma once

// The platform's string comparisons. Every one returns a negative number, 0 or a positive
// number. The locale-aware forms use one fixed collation (the Unicode root order: Latin
// before Cyrillic, ё beside е), never the machine's
// locale, so that orders are the same on every workstation and in every test run.

#include <QStringView>

namespace plat {

// Ordinal, by UTF-16 code unit; a prefix sorts first.
int CompareStr(QStringView a, QStringView b);
// Ordinal with 'a'..'z' taken as 'A'..'Z'; no other character is folded.
int CompareText(QStringView a, QStringView b);
bool SameText(QStringView a, QStringView b);

// The fixed collation; the Text forms ignore letter case. Strings the collation cannot tell
// apart compare equal (e.g. ones that differ only in ignorable control characters).
int AnsiCompareStr(QStringView a, QStringView b);
int AnsiCompareText(QStringView a, QStringView b);
bool AnsiSameStr(QStringView a, QStringView b);
bool AnsiSameText(QStringView a, QStringView b);

// The default order of every index of the data engine: AnsiCompareText first, then
// AnsiCompareStr among strings equal but for letter case, then CompareStr, so that the
// order is total: 0 only for identical strings.
int CompareTextTotal(QStringView a, QStringView b);

// False when this build of Qt has no collation support; the Ansi comparers then fall back
// to ordinal comparison of case-folded text (Text forms) or of the text itself (Str forms).
bool CollationAvailable();

// Makes the Ansi comparers use the ordinal fallback for its lifetime, process-wide, so that
// the fallback is tested on machines that have collation. Not for use while other threads
// compare.
class TScopedOrdinalCollation {
public:
    TScopedOrdinalCollation();
    ~TScopedOrdinalCollation();
    TScopedOrdinalCollation(const TScopedOrdinalCollation&) = delete;
    TScopedOrdinalCollation& operator=(const TScopedOrdinalCollation&) = delete;

private:
    bool FPrevious;
};

} // namespace plat
