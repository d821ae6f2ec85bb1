/*
 * Checks the routine that tests the key digit, the ninth character of a 20-character account,
 * against a BIK. Each call gives a verdict and also writes two reference arguments: the right key,
 * or a marker of the step that stopped the check, and a message. The table covers the verdicts and
 * markers, and the later tests cover which BIK characters are read and how a letter inside the
 * account counts. The key written by one call can be put into the account for the next.
 */
#include "core/TestKeys.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;

namespace {

// Reads the literal as UTF-8, which the Cyrillic texts need.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Start value for the message. Finding it again proves that the routine wrote nothing, which an
// empty start value could not tell from clearing.
const QString Untouched = u("<before>");

TEST(CheckForAccountKey, ChecksTheKeyAndReportsHowFarItCame) {
    const QString zeros(20, QLatin1Char('0'));
    // The expected key is listed for passing and failing rows alike. The first account has 4 in
    // ninth place: right for the settlement-centre key, but the other key is 6, so the same
    // account then fails. Twenty zeros pass even with the BIK "12", so that exemption must come
    // before the BIK length check.
    const struct {
        const char* name;
        const char* bik;
        QString account;
        bool rkc;
        bool result;
        char16_t key;
        QString message;
    } cases[] = {
        {"correspondent account, settlement centre", "044525225", u("30101810400000000225"), true, true, u'4',
         Untouched},
        {"same account keyed by the last BIK digits", "044525225", u("30101810400000000225"), false, false,
         u'6', u("Недопустимый ключ счета получателя. Правильный ключ: \"6\"")},
        {"19 characters", "044525225", u("3010181040000000022"), true, false, AccountKeyBadAccountLength,
         QString::fromUtf16(SAccountLength)},
        {"21 characters", "044525225", u("301018104000000002250"), true, false, AccountKeyBadAccountLength,
         QString::fromUtf16(SAccountLength)},
        {"twenty zeros, bad BIK", "12", zeros, false, true, AccountKeyNotComputed, Untouched},
        {"letter outside position 6", "044525225", u("3010181K400000000225"), true, false,
         AccountKeyNotComputed, QString::fromUtf16(SAccountBadChars)},
        {"Cyrillic letter at position 6", "044525225", u("30101К10400000000225"), true, false,
         AccountKeyNotComputed, QString::fromUtf16(SAccountBadChars)},
        {"sign in the account", "044525225", u("30101810400000000-25"), true, false, AccountKeyNotComputed,
         QString::fromUtf16(SAccountBadChars)},
        {"BIK of 8 characters", "04452522", u("30101810400000000225"), true, false, AccountKeyBadBikLength,
         QString::fromUtf16(SBikLength)},
        {"BIK of 10 characters", "0445252250", u("30101810400000000225"), false, false,
         AccountKeyBadBikLength, QString::fromUtf16(SBikLength)},
        {"non-digit among the last BIK digits", "0445252X5", u("30101810400000000225"), false, false,
         AccountKeyBadBikDigits, Untouched},
        {"non-digit in the settlement-centre digits", "0445X5225", u("30101810400000000225"), true, false,
         AccountKeyBadBikDigits, Untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither a digit nor an expected marker, so a key that was never written shows up as a
        // mismatch.
        QChar key = QLatin1Char('?');
        QString message = Untouched;
        EXPECT_EQ(CheckForAccountKey(u(c.bik), c.account, c.rkc, key, message), c.result);
        EXPECT_EQ(key.unicode(), c.key);
        EXPECT_EQ(message, c.message);
    }
}

TEST(CheckForAccountKey, OnlyTheDigitsOfTheChosenBikPositionsCount) {
    const QString account = u("30101810400000000225");
    QChar key;
    QString message;
    // The settlement-centre key reads BIK characters 5 and 6 only.
    EXPECT_TRUE(CheckForAccountKey(u("XXXX25XXX"), account, true, key, message));
    EXPECT_EQ(key, QLatin1Char('4'));
    // Otherwise characters 7 to 9 only.
    EXPECT_FALSE(CheckForAccountKey(u("XXXXXX225"), account, false, key, message));
    EXPECT_EQ(key, QLatin1Char('6'));
    // Putting the reported 6 in ninth place turns the failure above into a pass.
    EXPECT_TRUE(CheckForAccountKey(u("XXXXXX225"), u("30101810600000000225"), false, key, message));
}

// A currency account may carry a letter in its sixth character: K stands for 5.
TEST(CheckForAccountKey, LetterAtPositionSixReadsAsItsDigit) {
    const QString bik = u("044525225");
    for (const char16_t* digits : {u"0123456789"}) {
        const QString letters = u("ABCEHKMPTX");
        for (int d = 0; d < 10; ++d) {
            SCOPED_TRACE(letters[d].toLatin1());
            // The 0 in ninth place is a placeholder; the right key is not known yet and differs
            // with the sixth digit.
            QString withDigit = u("40702") + QChar(digits[d]) + u("10") + u("0") + u("00000000001");
            QChar rightKey;
            QString message;
            // The verdict is ignored because the placeholder is usually wrong. Only the reported
            // key is used.
            CheckForAccountKey(bik, withDigit, false, rightKey, message);
            ASSERT_TRUE(rightKey.isDigit());
            withDigit[8] = rightKey;
            QString withLetter = withDigit;
            // Swapped after the key is set, so the letter form passes only if it counts as the
            // same digit.
            withLetter[5] = letters[d];
            QChar key;
            EXPECT_TRUE(CheckForAccountKey(bik, withDigit, false, key, message));
            EXPECT_TRUE(CheckForAccountKey(bik, withLetter, false, key, message));
            EXPECT_EQ(key, rightKey);
        }
    }
}

} // namespace
