#pragma once

// The control key of a bank account number: the ninth character of the 20-digit account,
// computed over the bank's BIK and the account's digits.

#include <QChar>
#include <QString>

namespace nux {

// Key codes that tell how far a failed check came.
inline constexpr char16_t AccountKeyBadAccountLength = 0x044F;
inline constexpr char16_t AccountKeyBadBikLength = 0x044E;
inline constexpr char16_t AccountKeyNotComputed = 0;
inline constexpr char16_t AccountKeyBadBikDigits = 1;

inline constexpr const char16_t* SAccountLength = u"Длина счета отличается от 20 символов";
inline constexpr const char16_t* SAccountBadChars = u"Номер счета содержит недопустимые символы";
inline constexpr const char16_t* SBikLength = u"Длина БИК отличается от 9 символов";
inline constexpr const char16_t* SAccountBadKey = u"Недопустимый ключ счета получателя. Правильный ключ: \"";

// True when the account's key is right, or the account is twenty "0". AKey receives the
// right key ('0'..'9') once it could be computed, otherwise one of the codes above; on
// failure AErrorMessage tells why (a BIK with a non-digit where digits are needed leaves it
// unchanged). ARkc: the account belongs to a cash settlement centre, whose key is computed
// over "0" and the BIK's fifth and sixth digits instead of its last three.
bool CheckForAccountKey(const QString& ABIK, const QString& AAccount, bool ARkc, QChar& AKey,
                        QString& AErrorMessage);

} // namespace nux
