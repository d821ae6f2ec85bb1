#pragma once

// Provider discovery and configured signing procedures for the host.

#include "crypto/NCrypto.Cert.h"
#include "crypto/NCrypto.Orlix.Lib.h"

#include "platform/StringList.h"

#include <QString>
#include <QStringList>

namespace nux {

inline const QString SCryptoProCSP =
    QStringLiteral("Crypto-Pro GOST R 34.10-2001 Cryptographic Service Provider");
inline const QString SInfotecsCSP = QStringLiteral("Infotecs Cryptographic Service Provider");
inline const QString SETokenCSP = QStringLiteral("GOST R 34.10-2001 eToken CSP");
inline const QString SNoCryptoProvider = QStringLiteral("Необходимый криптопровайдер не установлен");

class TCryptoServices {
public:
    // The first installed provider (in the system's order) whose name is one of names
    // (letter case counts), with its type.
    static bool FindAvailableCryptoProvider(const QStringList& names, QString& name, quint32& provType);
    static bool TestAvailableCryptoProvider();
    // The Infotecs provider for a certificate whose issuer's signature tool names VIPNET,
    // the Crypto-Pro provider for any other.
    static QString GetCryptoProviderNameByCert(const ICertificateInfoPtr& cert);
    // A sign procedure, configured from the name=value lines when they are given.
    static void GetSignProc(ICryptoSignProcPtr& signProc, const plat::TStringList* params = nullptr);
    static void InitSignProc(const ICryptoSignProcPtr& signProc, const plat::TStringList& params);
    static void GetCertProc(ICryptoCertProcPtr& certProc);
};

} // namespace nux
