/*
 * Feeds single keys to NumEditKeyPress2 and checks whether they may enter a numeric text. The
 * function gets the key by reference together with the text, the selection, the allowed characters
 * and the limits; it returns the verdict and also rewrites the key, to the settings' separator or
 * to 0 when refused. The main table is run under both decimal separators, and smaller tests cover
 * the separator conversion, unusual accuracies and digit counts, and the process settings used
 * when none are passed.
 */
#include "qo_lib_rt/Rvnumedit.h"

#include "platform/FormatSettings.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// What the grid's in-place editor allows in a numeric field.
qo::TSysCharSet gridChars(QChar separator) {
    // The control characters are Ctrl+C (3), Backspace (8) and Ctrl+V (22). Ctrl+X (24) is left
    // out, and a row of the table relies on that.
    qo::TSysCharSet chars{QChar(3), QChar(8), QChar(22), QLatin1Char('-'), separator};
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        chars.insert(QChar(digit));
    return chars;
}

TFormatSettings withSeparator(QChar separator) {
    // Starts from the Russian settings so that the separator is the one thing that differs between
    // runs.
    TFormatSettings settings = TFormatSettings::Russian();
    settings.DecimalSeparator = separator;
    return settings;
}

// '%' in the texts stands for the settings' decimal separator, and a '%' key for the
// separator typed as it is.
QString withSeparatorIn(const char* text, QChar separator) {
    // Replaces one character by one character, so the selection positions in the table hold for
    // either separator.
    return QString::fromUtf8(text).replace(QLatin1Char('%'), separator);
}

struct KeyCase {
    const char* text;
    // Counted in characters from 0, where the text's length means the end. A start of 5 in "12" is
    // pulled back to 2.
    int selStart;
    // Selected characters count as already gone when the limits are checked: in "1%23" with the 3
    // selected, typing 4 gives "1%24", still two fraction digits.
    int selLength;
    // A char16_t, so that control keys and the '%' placeholder fit in the same column as digits.
    char16_t key;
    bool accepted;
    const char* what;
};

// Accuracy 2 and 10 digits: up to 8 integer digits and 2 fraction digits.
const KeyCase limitCases[] = {
    {"", 0, 0, u'5', true, "first digit"},
    {"12", 2, 0, u'3', true, "digit at the end"},
    {"1234567", 0, 0, u'9', true, "eighth integer digit"},
    {"12345678", 8, 0, u'9', false, "ninth integer digit"},
    {"12345678%5", 0, 0, u'1', false, "ninth integer digit before the fraction"},
    {"12345678", 0, 1, u'9', true, "replacing a selected digit"},
    {"12345678", 8, 0, u'%', true, "separator after a full integer part"},
    {"1%2", 3, 0, u'3', true, "second fraction digit"},
    {"1%23", 4, 0, u'4', false, "third fraction digit"},
    {"1%23", 2, 0, u'4', false, "third fraction digit typed in front"},
    {"1%23", 3, 1, u'4', true, "replacing a selected fraction digit"},
    {"1%23", 0, 0, u'4', true, "integer digit beside a full fraction"},
    {"1%2", 3, 0, u'%', false, "second separator"},
    {"1%2", 1, 1, u'%', true, "separator replacing the selected one"},
    {"1%2", 0, 3, u'%', true, "separator replacing all"},
    {"123", 1, 0, u'%', true, "separator leaving two fraction digits"},
    {"1234", 1, 0, u'%', false, "separator leaving three fraction digits"},
    {"1234", 1, 1, u'%', true, "separator replacing a digit, two left after it"},
    {"", 0, 0, u'-', true, "minus into an empty text"},
    {"5", 0, 0, u'-', true, "minus at position 0"},
    {"5", 1, 0, u'-', false, "minus after a digit"},
    {"-5", 0, 0, u'-', false, "second minus"},
    {"-5", 2, 0, u'-', false, "second minus at the end"},
    {"-5", 0, 1, u'-', true, "minus replacing the selected minus"},
    {"-5", 0, 0, u'1', false, "digit before the minus"},
    {"-5", 0, 0, u'%', false, "separator before the minus"},
    {"-5", 1, 0, u'1', true, "digit after the minus"},
    {"-12345678", 9, 0, u'9', false, "the minus is no digit"},
    {"12", 5, 9, u'3', true, "selection beyond the text is clamped"},
    {"12", 0, 0, u'a', false, "a letter"},
    {"12", 0, 0, u' ', false, "a blank"},
    {"12345678%99", 11, 0, u'\x03', true, "Ctrl+C"},
    {"12345678%99", 11, 0, u'\x08', true, "Backspace"},
    {"12345678%99", 11, 0, u'\x16', true, "Ctrl+V"},
    {"12", 0, 2, u'\x18', false, "Ctrl+X is not among the allowed keys"},
};

// The integer limit is 10 - 2 = 8 digits, so a ninth is refused even when the fraction is empty. A
// separator is judged by what it would leave behind it: in "1234" at position 1 it would give
// "1%234" with three fraction digits and is refused, but with the 2 selected it gives "1%34" and
// passes. A minus sign takes no digit place.
TEST(NumEditKeyPress2, LimitsUnderBothSeparators) {
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        const TFormatSettings settings = withSeparator(separator);
        for (const KeyCase& c : limitCases) {
            QChar key = c.key == u'%' ? separator : QChar(c.key);
            // The call may overwrite the key, so the typed one is kept for the comparison below.
            const QChar typed = key;
            const bool accepted =
                qo::NumEditKeyPress2(key, withSeparatorIn(c.text, separator), true, gridChars(separator),
                                     c.selStart, c.selLength, 2, 10, true, settings);
            EXPECT_EQ(accepted, c.accepted) << c.what << " with '" << separator.toLatin1() << "'";
            // A refused key comes back as 0, which cancels it for the caller. An accepted one is
            // unchanged here, as the typed separator is already the settings' own.
            EXPECT_EQ(key, accepted ? typed : QChar(0)) << c.what;
        }
    }
}

TEST(NumEditKeyPress2, EitherSeparatorKeyEntersTheSettingsSeparator) {
    for (const QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        const TFormatSettings settings = withSeparator(separator);
        for (const QChar typed : {QLatin1Char('.'), QLatin1Char(',')}) {
            QChar key = typed;
            EXPECT_TRUE(qo::NumEditKeyPress2(key, QStringLiteral("12"), true, gridChars(separator), 2, 0, 2,
                                             10, true, settings));
            EXPECT_EQ(key, separator);

            // The key is set again because the call before may have converted it.
            key = typed;
            EXPECT_FALSE(qo::NumEditKeyPress2(key, withSeparatorIn("1%5", separator), true,
                                              gridChars(separator), 3, 0, 2, 10, true, settings))
                << "a second separator, whichever key";
        }
        // Without the conversion only the settings' own separator is accepted.
        const QChar other = separator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        // This character is also missing from gridChars(separator), so without the conversion it
        // is not an allowed key.
        QChar key = other;
        EXPECT_FALSE(qo::NumEditKeyPress2(key, QStringLiteral("12"), false, gridChars(separator), 2, 0, 2, 10,
                                          true, settings));
        // The refused call has changed the key, so it has to be assigned afresh.
        key = separator;
        EXPECT_TRUE(qo::NumEditKeyPress2(key, QStringLiteral("12"), false, gridChars(separator), 2, 0, 2, 10,
                                         true, settings));
    }
}

TEST(NumEditKeyPress2, AccuracyAndDigitCounts) {
    const struct {
        const char* text;
        int selStart;
        char16_t key;
        // 0 forbids the separator while the limits are on, and a negative value lifts the fraction
        // limit: "1,2345678" may still grow.
        int accuracy;
        // Total digits, from which the accuracy is taken off to get the integer limit, with one
        // digit as the minimum: 4 - 4 = 0 still lets "0" in but refuses "01". With 0 total digits
        // the integer part has no limit.
        int digits;
        // False drops the digit counts and lets a separator into an integer field, but a second
        // separator and a minus after a digit stay refused.
        bool checkLimits;
        bool accepted;
        const char* what;
    } cases[] = {
        {"12", 2, u',', 0, 5, true, false, "no separator in an integer field"},
        {"1234", 4, u'5', 0, 5, true, true, "fifth digit of an integer field"},
        {"12345", 5, u'6', 0, 5, true, false, "sixth digit of an integer field"},
        {"123456789012", 12, u'3', 2, 0, true, true, "digits 0: no integer limit"},
        {"1,2345678", 9, u'9', -1, 10, true, true, "negative accuracy: no fraction limit"},
        {"", 0, u'0', 4, 4, true, true, "all digits in the fraction still leave one integer digit"},
        {"0", 1, u'1', 4, 4, true, false, "and only one"},
        {"1,23", 4, u'4', 2, 10, false, true, "limits off: fraction digits"},
        {"12345678", 8, u'9', 2, 10, false, true, "limits off: integer digits"},
        {"12", 2, u',', 0, 5, false, true, "limits off: separator in an integer field"},
        {"1,2", 3, u',', 2, 10, false, false, "limits off: still one separator"},
        {"5", 1, u'-', 2, 10, false, false, "limits off: still minus only first"},
    };
    const TFormatSettings settings = TFormatSettings::Russian();
    for (const auto& c : cases) {
        // A fresh key per row, since the call can change the one it is given.
        QChar key(c.key);
        EXPECT_EQ(qo::NumEditKeyPress2(key, QString::fromUtf8(c.text), true, gridChars(QLatin1Char(',')),
                                       c.selStart, 0, c.accuracy, c.digits, c.checkLimits, settings),
                  c.accepted)
            << c.what;
    }
}

TEST(NumEditKeyPress2, ProcessSettingsByDefault) {
    // The test main's Russian settings: ',' is the separator, so '.' becomes ','.
    QChar key = QLatin1Char('.');
    // No settings argument is passed, so the separator comes from the process settings.
    EXPECT_TRUE(
        qo::NumEditKeyPress2(key, QStringLiteral("7"), true, gridChars(QLatin1Char(',')), 1, 0, 2, 10, true));
    EXPECT_EQ(key, QLatin1Char(','));

    // From here to the end of the test the process separator is '.', and the same call must now
    // turn ',' into '.', so the settings are looked up at call time.
    const TScopedFormatSettings scope(withSeparator(QLatin1Char('.')));
    key = QLatin1Char(',');
    EXPECT_TRUE(
        qo::NumEditKeyPress2(key, QStringLiteral("7"), true, gridChars(QLatin1Char('.')), 1, 0, 2, 10, true));
    EXPECT_EQ(key, QLatin1Char('.'));
}

} // namespace
