/*
 * Checks the control digit of an account by a weighted digit sum over three digits taken from the
 * BIK followed by the account itself. AKey is set to a new code as the stages pass, so an early
 * return leaves the code of the stage reached; the computed digit replaces it at the end.
 */
#include "core/TestKeys.h"

#include <array>

namespace nux {

namespace {

constexpr int AccountLength = 20;
constexpr int BikLength = 9;
constexpr int KeyIndex = 8;    // the account's ninth character
constexpr int LetterIndex = 5; // the account's sixth character may be a letter
// Latin capitals that stand for 0..9 at the letter position of a currency account.
constexpr char16_t AccountLetters[] = u"ABCEHKMPTX";

// At index 5 a listed letter counts as its position, so K is 5; at any other index a letter gives
// -1.
int AccountDigit(QChar c, int index) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - u'0';
    if (index == LetterIndex)
        for (int digit = 0; digit < 10; ++digit)
            if (c == QChar(AccountLetters[digit]))
                return digit;
    return -1;
}

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool CheckForAccountKey(const QString& ABIK, const QString& AAccount, bool ARkc, QChar& AKey,
                        QString& AErrorMessage) {
    AKey = QChar(AccountKeyNotComputed);
    if (AAccount.size() != AccountLength) {
        AKey = QChar(AccountKeyBadAccountLength);
        AErrorMessage = QString::fromUtf16(SAccountLength);
        return false;
    }
    // Accepted before the BIK is looked at, so AKey stays AccountKeyNotComputed.
    if (AAccount == QString(AccountLength, QLatin1Char('0')))
        return true;

    std::array<int, 3 + AccountLength> digits{};
    for (int i = 0; i < AccountLength; ++i) {
        const int digit = AccountDigit(AAccount[i], i);
        if (digit < 0) {
            AErrorMessage = QString::fromUtf16(SAccountBadChars);
            return false;
        }
        digits[3 + i] = digit;
    }

    AKey = QChar(AccountKeyBadBikDigits);
    if (ABIK.size() != BikLength) {
        AKey = QChar(AccountKeyBadBikLength);
        AErrorMessage = QString::fromUtf16(SBikLength);
        return false;
    }
    const std::array<QChar, 3> lead = ARkc ? std::array<QChar, 3>{QLatin1Char('0'), ABIK[4], ABIK[5]}
                                           : std::array<QChar, 3>{ABIK[6], ABIK[7], ABIK[8]};
    for (int i = 0; i < 3; ++i) {
        if (!IsDigit(lead[i]))
            return false;
        digits[i] = lead[i].unicode() - u'0';
    }

    constexpr int weights[] = {7, 1, 3};
    int sum = 0;
    // The key's own position is left out, being the value sought. Each product adds only its last
    // digit: 8 with weight 7 is 56 and adds 6.
    for (int i = 0; i < int(digits.size()); ++i)
        if (i != 3 + KeyIndex)
            sum += digits[i] * weights[i % 3] % 10;
    // A sum of 47 gives 141 and so the key '1'.
    AKey = QChar(u'0' + sum * 3 % 10);
    if (AKey == AAccount[KeyIndex])
        return true;
    AErrorMessage = QString::fromUtf16(SAccountBadKey) + AKey + QLatin1Char('"');
    return false;
}

} // namespace nux
