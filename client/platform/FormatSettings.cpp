/*
 * Builds format settings from the system locale or from fixed values and gives each thread the set
 * it should use. Patterns from QLocale are rewritten to the platform's letters before the date and
 * time separators are picked out of them. A registry, built on first use, keeps the installed sets
 * and publishes the newest through an atomic pointer, so readers need no mutex once it exists. A
 * thread-local pointer set by the scoped class is looked at first.
 */
#include "platform/FormatSettings.h"

#include <QLocale>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

namespace {

// Qt counts months from 1 and the array from 0, so names[0] is January. The standalone form can
// differ from the one used beside a day number, as it does in Russian.
std::array<QString, 12> monthNames(const QLocale& locale, QLocale::FormatType type) {
    std::array<QString, 12> names;
    for (int i = 0; i < 12; ++i)
        names[i] = locale.standaloneMonthName(i + 1, type);
    return names;
}

std::array<QString, 7> dayNames(const QLocale& locale, QLocale::FormatType type) {
    std::array<QString, 7> names;
    // The platform keeps Sunday first; Qt numbers Monday 1 .. Sunday 7.
    for (int i = 0; i < 7; ++i)
        names[i] = locale.standaloneDayName(i == 0 ? 7 : i, type);
    return names;
}

void setNamesFrom(TFormatSettings& s, const QLocale& locale) {
    s.ShortMonthNames = monthNames(locale, QLocale::ShortFormat);
    s.LongMonthNames = monthNames(locale, QLocale::LongFormat);
    s.ShortDayNames = dayNames(locale, QLocale::ShortFormat);
    s.LongDayNames = dayNames(locale, QLocale::LongFormat);
}

// Qt patterns ("dd.MM.yyyy", "HH:mm:ss") to the platform's ("dd.mm.yyyy", "hh:nn:ss").
QString platformPattern(const QString& qtPattern) {
    QString result;
    for (qsizetype i = 0; i < qtPattern.size(); ++i) {
        const QChar c = qtPattern[i];
        // Each source letter is mapped once, so an 'm' made from 'M' is not turned into 'n'
        // afterwards. "h:mm AP" becomes "h:nn AMPM": 'A' adds the whole marker and 'P' adds
        // nothing.
        if (c == QLatin1Char('M'))
            result += QLatin1Char('m');
        else if (c == QLatin1Char('m'))
            result += QLatin1Char('n');
        else if (c == QLatin1Char('H'))
            result += QLatin1Char('h');
        else if (c == QLatin1Char('a') || c == QLatin1Char('A'))
            result += QLatin1String("AMPM");
        else if (c == QLatin1Char('p') || c == QLatin1Char('P') || c == QLatin1Char('t'))
            continue;
        else
            result += c;
    }
    // A dropped time zone letter leaves its space behind: "HH:mm:ss t" is "hh:nn:ss " before this.
    return result.trimmed();
}

// "dd.mm.yyyy" gives '.'; an empty pattern or one of letters only gives the fallback.
QChar firstSeparator(const QString& pattern, QChar fallback) {
    for (QChar c : pattern)
        if (!c.isLetter())
            return c;
    return fallback;
}

struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<TFormatSettings>> instances;
    std::atomic<const TFormatSettings*> current{nullptr};

    // Installing a first set here means current is not null once registry() returns.
    Registry() { install(TFormatSettings::Create()); }
    void install(const TFormatSettings& settings) {
        std::lock_guard guard(lock);
        // Each set has its own allocation, so a growing vector moves the pointers and not the
        // settings that callers refer to.
        instances.push_back(std::make_unique<TFormatSettings>(settings));
        // Pairs with the acquire load in FormatSettings(): a thread that sees the pointer also
        // sees the filled settings.
        current.store(instances.back().get(), std::memory_order_release);
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Null means no override. It points into a living TScopedFormatSettings and owns nothing.
thread_local const TFormatSettings* threadOverride = nullptr;

} // namespace

TFormatSettings TFormatSettings::Invariant() {
    TFormatSettings s;
    s.CurrencyString = QStringLiteral("\u00a4");
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QLatin1Char(',');
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.ListSeparator = QLatin1Char(',');
    s.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy");
    s.ShortTimeFormat = QStringLiteral("HH:mm");
    s.LongTimeFormat = QStringLiteral("HH:mm:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    setNamesFrom(s, QLocale::c());
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings TFormatSettings::Russian() {
    TFormatSettings s;
    s.CurrencyString = QStringLiteral("р.");
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 2;
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QChar(0x00A0);
    s.DateSeparator = QLatin1Char('.');
    s.TimeSeparator = QLatin1Char(':');
    s.ListSeparator = QLatin1Char(';');
    s.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    s.LongDateFormat = QStringLiteral("d MMMM yyyy 'г.'");
    s.ShortTimeFormat = QStringLiteral("h:nn");
    s.LongTimeFormat = QStringLiteral("h:nn:ss");
    setNamesFrom(s, QLocale(QLocale::Russian, QLocale::Russia));
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings TFormatSettings::Create() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        return Invariant();
    // Supplies what is not taken from the locale below: the currency layouts, the currency
    // decimals and the century window.
    TFormatSettings s = Invariant();
    s.CurrencyString = locale.currencySymbol();
    s.DecimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint()[0];
    const QString group = locale.groupSeparator();
    s.ThousandSeparator = group.isEmpty() ? QChar(0x00A0) : group[0];
    s.ShortDateFormat = platformPattern(locale.dateFormat(QLocale::ShortFormat));
    s.LongDateFormat = platformPattern(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = platformPattern(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = platformPattern(locale.timeFormat(QLocale::LongFormat));
    // Read from the converted patterns, so those must be set first.
    s.DateSeparator = firstSeparator(s.ShortDateFormat, QLatin1Char('/'));
    s.TimeSeparator = firstSeparator(s.LongTimeFormat, QLatin1Char(':'));
    // A ',' that marks decimals cannot also divide list items.
    s.ListSeparator = s.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    setNamesFrom(s, locale);
    return s;
}

const TFormatSettings& FormatSettings() {
    if (threadOverride)
        return *threadOverride;
    return *registry().current.load(std::memory_order_acquire);
}

// A thread inside a TScopedFormatSettings keeps its override and sees the new set only after that
// ends.
void SetFormatSettings(const TFormatSettings& settings) {
    registry().install(settings);
}

// The outer override is saved before it is replaced, so with A around B the end of B puts A back.
TScopedFormatSettings::TScopedFormatSettings(const TFormatSettings& settings)
    : FSettings(settings), FPrevious(threadOverride) {
    threadOverride = &FSettings;
}

// Must run on the thread that made the object, and in reverse order of construction, or the
// pointer would name the wrong set.
TScopedFormatSettings::~TScopedFormatSettings() {
    threadOverride = FPrevious;
}

} // namespace plat
