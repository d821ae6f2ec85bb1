/*
 * Turns failure codes and libcrypto's queued reasons into the platform's operating-system
 * exception, with one place that formats the text.
 */
#include "crypto/CryptErrors.h"

#include <openssl/err.h>

namespace nux {

QString OSErrorMessage(qint32 code, const QString& systemText, const QString& extra) {
    return QStringLiteral("System Error.  Code: %1.\r\n").arg(code) + systemText + extra;
}

void RaiseOSError(qint32 code, const QString& systemText, const QString& extra) {
    throw plat::EOSError(OSErrorMessage(code, systemText, extra), code);
}

QString TakeOpenSSLError() {
    const unsigned long first = ERR_get_error();
    // Clears the entries behind the first one as well, so that a later failure is not given a
    // stale reason.
    ERR_clear_error();
    if (first == 0)
        return {};
    char text[256];
    ERR_error_string_n(first, text, sizeof text);
    return QString::fromLatin1(text);
}

void RaiseDecodeError(const QString& what) {
    // Taken before the throw, which also leaves the queue empty for whoever catches the error.
    const QString reason = TakeOpenSSLError();
    QString text = QStringLiteral("ASN1 bad tag value met: ") + what + QLatin1Char('.');
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    RaiseOSError(CRYPT_E_ASN1_BADTAG, text);
}

} // namespace nux
