/*
 * Free helpers that choose between values, word counts and intervals, take texts apart and convert
 * them, and deal with files. They hold no state of their own, but number texts depend on format
 * settings and file functions on the current folder. An interval is rounded once to whole
 * milliseconds, split into unit totals and then put into words. File listing and file size share
 * one folder walk whose visitor can end it early. The help cache copies a network file to a
 * per-user folder and answers with the local path, or with the network path when no local copy can
 * be had.
 */
#include "core/Utils.h"

#include "platform/Codepage.h"
#include "platform/DBFields.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Mask.h"
#include "platform/StringList.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Rvcomobj.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>

#include <cmath>
#include <exception>
#include <filesystem>

namespace nux {

// --- choice -----------------------------------------------------------------------------

plat::Variant IfElse(bool ACondition, const plat::Variant& A, const plat::Variant& B) {
    // The caller has evaluated both alternatives by now, so neither may rely on the condition
    // being true.
    return ACondition ? A : B;
}

plat::Variant IfNull(const plat::Variant& V, const plat::Variant& ADefault) {
    return plat::VarIsNull(V) ? ADefault : V;
}

QString Nvl(const QString& S, const QString& ADefault) {
    return S.isEmpty() ? ADefault : S;
}

qint64 StrToId(const QString& AText) {
    return plat::StrToInt64(AText);
}

QString IdToStr(qint64 AId) {
    return plat::IntToStr(AId);
}

// On a mismatch the pattern comes back with its placeholders, so building an error message does
// not itself raise and hide the error being reported.
QString TryFormat(QStringView AFormat, std::span<const plat::TVarRec> Args) {
    try {
        return plat::Format(AFormat, Args);
    } catch (const std::exception&) {
        return AFormat.toString();
    }
}

// --- intervals and counted words --------------------------------------------------------

QString NumWordTail(double ANumber, const QString& AOne, const QString& AFew, const QString& AMany) {
    // A fractional count takes the "few" form whatever its size: 1.5 and 7.5 alike.
    if (ANumber != std::trunc(ANumber))
        return AFew;
    // fmod keeps the sign of the number, as the truncating remainder does, and is exact for
    // every double, so numbers beyond the 64-bit range need no conversion.
    const double m = std::fmod(ANumber, 100.0);
    const double d = std::fmod(m, 10.0);
    // The last digit decides, except for 11 to 14 within the last two. 21 takes AOne, 22 takes
    // AFew, while 11 and 112 (m is 12) fall through to AMany.
    if (d == 1 && m != 11)
        return AOne;
    if (d >= 2 && d <= 4 && !(m >= 12 && m <= 14))
        return AFew;
    return AMany;
}

namespace {

struct TIntervalParts {
    qint64 Years, Days, Hours, Minutes, Seconds, MSecs; // each the total in its unit
};

TIntervalParts SplitInterval(plat::TDateTime AInterval) {
    // Products of the day fraction are not whole numbers in binary (3 s is 2999.9999... ms),
    // so the interval is rounded to whole milliseconds once and split exactly.
    const double msecs = std::fabs(AInterval) * plat::MSecsPerDay;
    // Keeps llround within the 64-bit range, and turns away NaN and infinity as well.
    if (!std::isfinite(msecs) || msecs >= 9.0e18)
        throw plat::EInvalidOp(plat::SysConst::SInvalidOp.toString());
    const qint64 total = std::llround(msecs);
    const qint64 days = total / 86400000;
    // The sign was dropped by fabs, and a year is a flat 365 days with no leap years: 800 days
    // make 2 years.
    return {days / 365, days, total / 3600000, total / 60000, total / 1000, total};
}

QString YearWord(qint64 n) {
    return NumWordTail(double(n), QStringLiteral("год"), QStringLiteral("года"), QStringLiteral("лет"));
}

QString DayWord(qint64 n) {
    return NumWordTail(double(n), QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
}

// Picks the largest unit that is not zero: 90 minutes give tfHours and read as 1 hour 30 minutes.
// Anything under a second falls to tfSeconds and shows 0.
TTimeFormat AutoFormat(const TIntervalParts& p) {
    if (p.Years != 0)
        return tfYears;
    if (p.Days != 0)
        return tfDays;
    if (p.Hours != 0)
        return tfHours;
    if (p.Minutes != 0)
        return tfMinutes;
    return tfSeconds;
}

} // namespace

QString IntervalToStr(plat::TDateTime AInterval, TTimeFormat AFormat) {
    const TIntervalParts p = SplitInterval(AInterval);
    // Each rest is what remains below the next larger unit. For 400 days Years is 1 and this is
    // 35, while p.Days stays 400 for the forms that begin with days.
    const qint64 daysOfYear = p.Days % 365;
    const qint64 hoursOfDay = p.Hours % 24;
    const qint64 minutesOfHour = p.Minutes % 60;
    const qint64 secondsOfMinute = p.Seconds % 60;
    const qint64 msecsOfSecond = p.MSecs % 1000;
    const QString h = QStringLiteral("ч");
    const QString min = QStringLiteral("мин");
    const QString s = QStringLiteral("с");
    const QString ms = QStringLiteral("мс");

    // Automatic choice is resolved here, and AutoFormat returns only concrete units, so the tfAuto
    // label below is not reached.
    switch (AFormat == tfAuto ? AutoFormat(p) : AFormat) {
    case tfFull:
        return plat::Format(u"%d %s %d %s %d %s %d %s %d %s",
                            {p.Years, YearWord(p.Years), daysOfYear, DayWord(daysOfYear), hoursOfDay, h,
                             minutesOfHour, min, secondsOfMinute, s});
    case tfYears:
        return plat::Format(u"%d %s %d %s", {p.Years, YearWord(p.Years), daysOfYear, DayWord(daysOfYear)});
    case tfDays:
        return plat::Format(u"%d %s %d %s", {p.Days, DayWord(p.Days), hoursOfDay, h});
    case tfDaysLong:
        return plat::Format(u"%d %s %d %s %d %s",
                            {p.Days, DayWord(p.Days), hoursOfDay, h, minutesOfHour, min});
    case tfHours:
        return plat::Format(u"%d %s %d %s", {p.Hours, h, minutesOfHour, min});
    case tfHoursLong:
        return plat::Format(u"%d %s %d %s %d %s", {p.Hours, h, minutesOfHour, min, secondsOfMinute, s});
    case tfMinutes:
        return plat::Format(u"%d %s %d %s", {p.Minutes, min, secondsOfMinute, s});
    case tfSeconds:
    case tfAuto:
        return plat::Format(u"%d %s", {p.Seconds, s});
    case tfMSecs:
        return plat::Format(u"%d %s %.3d %s", {p.Seconds, s, msecsOfSecond, ms});
    // Hours are the total and do not wrap at 24: one and a half days show as 36:00:00.
    case tfClock:
        return plat::Format(u"%.2d:%.2d:%.2d", {p.Hours, minutesOfHour, secondsOfMinute});
    case tfTimer:
        return plat::Format(u"%.2d:%.2d:%.2d.%.3d", {p.Hours, minutesOfHour, secondsOfMinute, msecsOfSecond});
    }
    // Reached only for a value outside the listed formats.
    return {};
}

// --- text and numbers -------------------------------------------------------------------

QString InvokeParam(const QString& AList, const QString& AName) {
    // Sorting and the duplicate rule are set before the text is loaded, so that they apply to the
    // items as they are added.
    plat::TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(plat::TDuplicates::dupIgnore);
    list.SetCommaText(AList);
    return list.Values(AName);
}

QString MergeParams(const QString& A, const QString& B) {
    if (B.isEmpty())
        return A;
    if (A.isEmpty())
        return B;
    // Joined by a lone carriage return. Names present in both lists are not merged; both entries
    // stay, those of A first.
    return A + QChar(13) + B;
}

bool IsNumber(QChar C) {
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

int CharToInt(QChar C) {
    // Takes the low four bits, so '7' (0x37) gives 7. Other characters are not refused: 'A' (0x41)
    // gives 1, so test with IsNumber first where the input may vary.
    return C.unicode() & 15;
}

QString GetFillsString(int ACount, QChar C) {
    return ACount <= 0 ? QString() : QString(ACount, C);
}

// Writes a literal made of quoted runs and #codes. Codes 32 to 127 and 192 to 255 go inside
// quotes, with an apostrophe doubled; others become decimal codes. The letter A, a tab and B give
// 'A'#9'B'.
QString LangStr(const QString& AText) {
    if (AText.isEmpty())
        return QStringLiteral("''");
    QString result;
    // True while a quote is open. It is opened and closed only where the kind of character
    // changes, and once more after the loop.
    bool quoted = false;
    for (const QChar c : AText) {
        const char16_t code = c.unicode();
        if ((code >= 32 && code <= 127) || (code >= 192 && code <= 255)) {
            if (!quoted)
                result += QLatin1Char('\'');
            quoted = true;
            result += c;
            if (c == QLatin1Char('\''))
                result += c;
        } else {
            if (quoted)
                result += QLatin1Char('\'');
            quoted = false;
            result += QLatin1Char('#') + QString::number(code);
        }
    }
    if (quoted)
        result += QLatin1Char('\'');
    return result;
}

bool ClassIs(const QMetaObject* AClass, QStringView AName) {
    for (const QMetaObject* m = AClass; m; m = m->superClass()) {
        const QString name = QString::fromLatin1(m->className());
        if (plat::SameText(name, AName))
            return true;
        // A class nux::TForm thus answers to its full name and to TForm, in any letter case. A
        // partly qualified name does not match.
        const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
        if (scope >= 0 && plat::SameText(QStringView(name).mid(scope + 2), AName))
            return true;
    }
    return false;
}

bool ClassIs(const plat::ExceptionClassInfo& AClass, QStringView AName) {
    // Walks from the class to its ancestors and compares whole names; unlike the overload above,
    // it strips no namespace.
    for (const plat::ExceptionClassInfo* info = &AClass; info; info = info->parent)
        if (plat::SameText(QString::fromLatin1(info->name), AName))
            return true;
    return false;
}

// With a surname the other names shrink to initials, and the patronymic counts only when there is
// a first name. Without a surname the names are written in full.
QString MkFIO(const QString& AFirstName, const QString& ASurname, const QString& APatronymic) {
    if (!ASurname.isEmpty()) {
        QString result = ASurname;
        if (!AFirstName.isEmpty()) {
            result += QLatin1Char(' ') + AFirstName.left(1) + QLatin1Char('.');
            if (!APatronymic.isEmpty())
                result += APatronymic.left(1) + QLatin1Char('.');
        }
        return result;
    }
    if (AFirstName.isEmpty())
        return APatronymic;
    if (APatronymic.isEmpty())
        return AFirstName;
    return AFirstName + QLatin1Char(' ') + APatronymic;
}

// Month and day together stay below 512 (at most 12 * 32 + 31 = 415), so packed values sort like
// dates and the quotient counts completed years. Born 15 June 2000, on 14 June 2020 the difference
// is 20 * 512 - 1, giving 19; a day later it is 20.
int GetAge(plat::TDateTime ABirthDate, plat::TDateTime ADate) {
    const auto packed = [](plat::TDateTime value) {
        int year, month, day;
        plat::DecodeDate(value, year, month, day);
        return year * 512 + month * 32 + day;
    };
    return (packed(ADate) - packed(ABirthDate)) / 512;
}

// Each source character is replaced once, so the ampersands written here are not encoded again.
// Line breaks become character references because an XML parser turns raw ones in attribute values
// into spaces.
QString XMLEncode(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    for (const QChar c : AText) {
        switch (c.unicode()) {
        case u'&':
            result += QLatin1String("&amp;");
            break;
        case u'<':
            result += QLatin1String("&lt;");
            break;
        case u'>':
            result += QLatin1String("&gt;");
            break;
        case u'"':
            result += QLatin1String("&quot;");
            break;
        case u'\'':
            result += QLatin1String("&apos;");
            break;
        case u'\n':
            result += QLatin1String("&#10;");
            break;
        case u'\r':
            result += QLatin1String("&#13;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

QString StrDOS2Win(const QByteArray& AText) {
    return plat::OemDecode(AText);
}

QByteArray StrWin2Dos(const QString& AText) {
    return plat::OemEncode(AText);
}

int CountOfSubstr(const QString& APart, const QString& AText) {
    // An empty part must not reach the loop: it would be found at every position and the search
    // would never advance.
    if (APart.isEmpty() || AText.isEmpty())
        return 0;
    int count = 0;
    // Continues after the whole match, so overlapping occurrences count once: "aa" is found once
    // in "aaa".
    for (qsizetype at = AText.indexOf(APart); at >= 0; at = AText.indexOf(APart, at + APart.size()))
        ++count;
    return count;
}

int GetItemsCount(const QString& AText, QChar ADelimiter) {
    // Empty items count: "a;;b" has 3 and ";" has 2. Only the empty text has none.
    return AText.isEmpty() ? 0 : int(AText.count(ADelimiter)) + 1;
}

// Items are numbered from 0. An empty item and an index past the end both give the empty text;
// GetItemsCount tells them apart.
QString GetItem(const QString& AText, QChar ADelimiter, int AIndex) {
    if (AIndex < 0)
        return {};
    qsizetype start = 0;
    for (int i = 0; i < AIndex; ++i) {
        const qsizetype next = AText.indexOf(ADelimiter, start);
        if (next < 0)
            return {};
        start = next + 1;
    }
    const qsizetype end = AText.indexOf(ADelimiter, start);
    // Without a further delimiter the length is -1, which takes the rest of the text.
    return AText.mid(start, end < 0 ? -1 : end - start);
}

// Empty items leave no doubled delimiter: "a", "" and "b" joined by ";" give "a;b". The
// QStringList overload keeps them and gives "a;;b".
QString StringsCat(const QString& ADelimiter, const plat::TStringList& AList) {
    if (AList.Count() == 0)
        return {};
    QString result = AList[0];
    for (int i = 1; i < AList.Count(); ++i) {
        if (AList[i].isEmpty())
            continue;
        // Still empty when the items so far were empty, in which case the text must not begin with
        // a delimiter.
        if (!result.isEmpty())
            result += ADelimiter;
        result += AList[i];
    }
    return result;
}

QString StringsCat(const QString& ADelimiter, const QStringList& AItems) {
    return AItems.join(ADelimiter);
}

QString StrToHex(const QByteArray& AText) {
    return QString::fromLatin1(AText.toHex().toUpper());
}

QString StrToHex(const QString& AText) {
    // The digits are those of the ANSI bytes, not of the UTF-16 units, matching the decoding in
    // HexToStr.
    return StrToHex(plat::AnsiEncode(AText));
}

namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

QByteArray HexToStr(const QByteArray& AHex) {
    QByteArray result;
    result.reserve(AHex.size() / 2);
    // An odd last digit is ignored, and the first pair with a wrong character ends the reading
    // while the bytes before it are kept. "41425" gives AB, "41ZZ42" gives A.
    for (qsizetype i = 0; i + 1 < AHex.size(); i += 2) {
        const int high = HexDigit(char16_t(uchar(AHex[i])));
        const int low = HexDigit(char16_t(uchar(AHex[i + 1])));
        if (high < 0 || low < 0)
            break;
        result += char(high * 16 + low);
    }
    return result;
}

QString HexToStr(const QString& AHex) {
    // Characters outside Latin-1 are not hexadecimal digits and end the text like any other.
    return plat::AnsiDecode(HexToStr(AHex.toLatin1()));
}

QString DeleteDash(const QString& AText) {
    return QString(AText).remove(QLatin1Char('-'));
}

QString DeleteDots(const QString& AText) {
    return QString(AText).remove(QLatin1Char('.'));
}

QString FormatSum(plat::Currency AValue, const plat::TField* AField) {
    // The cast gives null for a missing field and for one that is not numeric; both then take the
    // plain number form with two decimals, as does a numeric field with no display format.
    const auto* numeric = dynamic_cast<const plat::TNumericField*>(AField);
    if (numeric && !numeric->DisplayFormat().isEmpty())
        return plat::FormatCurr(numeric->DisplayFormat(), AValue);
    return plat::CurrToStrF(AValue, plat::TFloatFormat::ffNumber, 2);
}

QString CurrToStrForBCDField(plat::Currency AValue, const plat::TBCDField* AField, bool AForDisplay) {
    if (!AField)
        return plat::CurrToStrF(AValue, plat::TFloatFormat::ffGeneral, 0);
    return AField->CurrencyText(AValue, AForDisplay);
}

double StrToFloatFormat(const QString& AFormat, const QString& AText) {
    return StrToFloatFormat(AFormat, AText, plat::FormatSettings());
}

double StrToFloatFormat(const QString& AFormat, const QString& AText,
                        const plat::TFormatSettings& ASettings) {
    // A text that is not a number is treated as 0, which still passes through the format below.
    double value = 0;
    if (!plat::TryStrToFloat(AText, value, ASettings))
        value = 0;
    // A format with thousands grouping writes separators that the reader refuses; they
    // carry no value, so they go before the text is read back.
    QString shown = plat::FormatFloat(AFormat, value, ASettings);
    shown.remove(ASettings.ThousandSeparator);
    // The result is the value as the format shows it, so digits that the format rounds away are
    // lost. Apart from the grouping removed above, the format must yield a readable number.
    return plat::StrToFloat(shown, ASettings);
}

bool ValidateByMask(const QString& AMask, const QString& AValue, int& APosition) {
    return plat::MaskValidate(AMask, AValue, APosition);
}

bool ValidateByMask(const QString& AMask, const QString& AValue) {
    int position = 0;
    return ValidateByMask(AMask, AValue, position);
}

qint64 CurrToInt64(plat::Currency AValue) {
    return qo::CurrToInt64(AValue);
}

plat::Currency Int64ToCurr(qint64 AValue) {
    return qo::Int64ToCurr(AValue);
}

// --- files and folders ------------------------------------------------------------------

namespace {

// Needs the whole name to match, ignoring letter case. A star first takes nothing and grows by one
// character at each later mismatch. For "a*b" and "aabb" it grows to "a" and then to "ab", after
// which the last b ends both texts.
bool WildcardMatch(QStringView AMask, QStringView AName) {
    // Iterative glob with one backtrack point: the last '*' seen.
    qsizetype m = 0, n = 0, starMask = -1, starName = 0;
    while (n < AName.size()) {
        if (m < AMask.size() && AMask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < AMask.size() &&
                   (AMask[m] == QLatin1Char('?') || AMask[m].toCaseFolded() == AName[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            // Going back to the last star is enough: an earlier one has already matched as early
            // as it could, which leaves the most text for the rest.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // The name is used up; what is left of the mask can match nothing only if it is all stars.
    while (m < AMask.size() && AMask[m] == QLatin1Char('*'))
        ++m;
    return m == AMask.size();
}

// Windows wildcard rules: "*.*" is every name and "name.*" also takes "name" itself.
bool MatchesFileMask(const QString& AMask, const QString& AName) {
    if (AMask.isEmpty() || AMask == QLatin1String("*.*"))
        return true;
    if (WildcardMatch(AMask, AName))
        return true;
    // Cutting the last two characters lets "readme.*" also match a file called "readme".
    return AMask.endsWith(QLatin1String(".*")) && WildcardMatch(QStringView(AMask).chopped(2), AName);
}

int EntryAttributes(const QFileInfo& AInfo) {
    int attributes = AInfo.isDir() ? faDirectory : faArchive;
    if (AInfo.fileName().startsWith(QLatin1Char('.')))
        attributes |= faHidden;
    // The owner's write bit is the nearest thing to the read-only attribute, whoever asks.
    if (!(AInfo.permissions() & QFileDevice::WriteOwner))
        attributes |= faReadOnly;
    return attributes;
}

// Visits the entries that match the mask, without entering subfolders, until the visitor returns
// false. An empty folder name means the current folder. Entries are not sorted, so callers must
// not count on their order.
template <class Visit> void ForEachEntry(const QString& AFolder, const QString& AMask, Visit&& visit) {
    QDirIterator it(AFolder.isEmpty() ? QStringLiteral(".") : AFolder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (MatchesFileMask(AMask, info.fileName()) && !visit(info))
            return;
    }
}

} // namespace

QString GetFileList(const QString& AFolder, const QString& AMask, int AAttributes) {
    QString result;
    ForEachEntry(AFolder, AMask, [&](const QFileInfo& info) {
        // Every attribute of the entry must be among those allowed. An ordinary file carries
        // faArchive, so it is listed only if AAttributes includes that bit; a hidden one needs
        // faHidden as well. Each name, the last included, ends with a line break.
        if ((EntryAttributes(info) & ~AAttributes) == 0)
            result += info.fileName() + QLatin1String("\r\n");
        return true;
    });
    return result;
}

qint64 GetFileSize(const QString& AFileName) {
    const QFileInfo name(AFileName);
    qint64 size = 0;
    // The name itself serves as the mask, so letter case is ignored and wildcards take the first
    // entry met. No match, or a folder, gives 0.
    ForEachEntry(name.path(), name.fileName(), [&](const QFileInfo& info) {
        size = info.isDir() ? 0 : info.size();
        return false;
    });
    return size;
}

// Moves the process off drive A or B to the application's folder. Paths without a drive letter
// never meet the test, and the application object must exist because the folder is asked of it.
void ChangeFloppyDir() {
    const QString current = QDir::currentPath();
    if (current.size() >= 2 && current[1] == QLatin1Char(':') &&
        (current[0] == QLatin1Char('A') || current[0] == QLatin1Char('B')) && QCoreApplication::instance())
        QDir::setCurrent(QCoreApplication::applicationDirPath());
}

namespace {

// Copies through a file beside the target that replaces it only when complete, with the
// source's time stamp, so that the next check compares like with like.
void CopyReplacing(const QString& ASource, const QString& ATarget) {
    // Being in the target's own folder keeps the final rename within one file system.
    const QString part = ATarget + QLatin1String(".part");
    // QFile::copy does not overwrite, so a part file left by an interrupted run would block each
    // later copy.
    QFile::remove(part);
    if (!QFile::copy(ASource, part))
        return;
    QFile copy(part);
    // The time can be set only on an open file. If opening fails, the copy still goes into place,
    // with the time it already has.
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(QFileInfo(ASource).lastModified(), QFileDevice::FileModificationTime);
        copy.close();
    }
    std::error_code error;
    // Used because it replaces an existing target, which QFile::rename refuses to do. The error
    // code form does not raise for a failed rename; the old target then stays and the part file is
    // removed.
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(ATarget).toStdString(),
                            error);
    if (error)
        QFile::remove(part);
}

} // namespace

QString CheckHelpNetwork(const QString& AFileName) {
    // Only existing files whose path begins with two backslashes are cached; any other name is
    // returned as given.
    if (!AFileName.startsWith(QLatin1String("\\\\")) || !QFileInfo::exists(AFileName))
        return AFileName;
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cacheRoot.isEmpty())
        throw plat::Exception(QString::fromUtf16(SUserFolderNotFound));

    const qsizetype slash =
        std::max(AFileName.lastIndexOf(QLatin1Char('\\')), AFileName.lastIndexOf(QLatin1Char('/')));
    const QString networkFolder = AFileName.left(slash + 1);
    const QString name = AFileName.mid(slash + 1);
    // One folder per network folder: two shares may hold help files of the same name.
    const QByteArray key =
        QCryptographicHash::hash(networkFolder.toLower().toUtf8(), QCryptographicHash::Md5).toHex().left(16);
    // The hash makes a folder name of fixed length without separators. Lower-casing beforehand
    // lets spellings of the same network folder that differ in letter case share one cache folder.
    const QString folder = cacheRoot + QLatin1String("/Nuxlib/help/") + QString::fromLatin1(key);
    if (!QDir().mkpath(folder))
        return AFileName;

    const QString local = folder + QLatin1Char('/') + name;
    const QFileInfo localInfo(local);
    // Equal times mean no copy, which is why CopyReplacing carries over the time stamp of the
    // source.
    if (!localInfo.exists() || QFileInfo(AFileName).lastModified() > localInfo.lastModified())
        CopyReplacing(AFileName, local);
    // After a failed refresh an older local copy is still preferred; the network path is returned
    // only if there is none.
    return QFileInfo::exists(local) ? local : AFileName;
}

} // namespace nux
