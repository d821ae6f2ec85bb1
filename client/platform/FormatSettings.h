#pragma once

// The process's format settings: separators, date and time patterns, currency layout.
// Every routine that formats or parses numbers and dates has an overload taking explicit
// settings; the others read FormatSettings(), which is the process instance unless the
// calling thread holds a TScopedFormatSettings.

#include <QChar>
#include <QString>

#include <array>

namespace plat {

struct TFormatSettings {
    QString CurrencyString;
    quint8 CurrencyFormat = 0;    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    quint8 NegCurrFormat = 0;     // 0..15, the platform's negative currency layouts
    quint8 CurrencyDecimals = 2;
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar ListSeparator = QLatin1Char(',');
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames; // Sunday first, as the platform keeps them
    std::array<QString, 7> LongDayNames;
    quint16 TwoDigitYearCenturyWindow = 50;

    // Settings read from the system locale (LC_ALL, LC_NUMERIC, LC_TIME, LANG), as the
    // platform reads the user's locale at start-up; the C locale gives Invariant().
    static TFormatSettings Create();
    // Locale-independent settings: '.' decimals, ',' thousands, "MM/dd/yyyy", "HH:mm:ss".
    static TFormatSettings Invariant();
    // The Russian profile the system is used with: ',' decimals, no-break space thousands,
    // '.' dates, "dd.mm.yyyy", "h:nn:ss", currency "р.".
    static TFormatSettings Russian();
};

// The settings in force for the calling thread.
const TFormatSettings& FormatSettings();
// Replaces the process instance. Earlier references stay valid: instances are never freed
// while the process runs, so a thread that read them keeps a consistent copy.
void SetFormatSettings(const TFormatSettings& settings);
// Changes the process instance in place through a copy, e.g. only the date separator.
template <typename Change> void ChangeFormatSettings(Change&& change) {
    TFormatSettings settings = FormatSettings();
    change(settings);
    SetFormatSettings(settings);
}

// Overrides the settings for the calling thread only, for its lifetime (nestable).
class TScopedFormatSettings {
public:
    explicit TScopedFormatSettings(const TFormatSettings& settings);
    ~TScopedFormatSettings();
    TScopedFormatSettings(const TScopedFormatSettings&) = delete;
    TScopedFormatSettings& operator=(const TScopedFormatSettings&) = delete;

private:
    TFormatSettings FSettings;
    const TFormatSettings* FPrevious;
};

} // namespace plat
