#pragma once

// The signature of a login text for a certificate login.

#include "crypto/NCrypto.Cert.h"

#include <QByteArray>
#include <QString>

namespace nux {

class TCryptoLogin {
public:
    // The certificates of the personal store.
    static void GetCertificates(TInterfaceList& list);
    // A detached signature (hash 1.2.643.2.2.9, no further format) of the text's bytes in the
    // ANSI code page, for the certificate given by its bytes; Base64 in lines of 76 characters
    // separated by CR LF.
    static QString Sign(const QString& text, const QByteArray& certBytes);
};

} // namespace nux
