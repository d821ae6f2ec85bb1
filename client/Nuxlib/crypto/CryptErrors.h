#pragma once

// How the certificate services fail: the platform's operating-system error (EOSError), with
// the CryptoAPI's code for the kind of failure and the reason in its text.

#include "platform/Exceptions.h"

#include <QString>

namespace nux {

inline constexpr qint32 CRYPT_E_ASN1_BADTAG = qint32(0x8009310B);
inline constexpr qint32 CRYPT_E_NOT_FOUND = qint32(0x80092004);
inline constexpr qint32 NTE_PROV_TYPE_NOT_DEF = qint32(0x80090017);
inline constexpr qint32 NTE_KEYSET_NOT_DEF = qint32(0x80090019);
inline constexpr qint32 ERROR_FILE_NOT_FOUND = 2;
inline constexpr qint32 ERROR_MOD_NOT_FOUND = 126;
inline constexpr qint32 ERROR_PROC_NOT_FOUND = 127;

// "System Error.  Code: <code>." CR LF + systemText + extra, the platform's form.
QString OSErrorMessage(qint32 code, const QString& systemText, const QString& extra = {});
[[noreturn]] void RaiseOSError(qint32 code, const QString& systemText, const QString& extra = {});
// CRYPT_E_ASN1_BADTAG naming what could not be decoded, with libcrypto's reason when it gave
// one; libcrypto's error queue is left empty.
[[noreturn]] void RaiseDecodeError(const QString& what);
// Empties libcrypto's error queue and returns its first reason ("" when it is empty).
QString TakeOpenSSLError();

} // namespace nux
