#include "crypto/NCrypto.Serv.h"

#include "crypto/WCrypto.Prov.h"

namespace nux {

bool TCryptoServices::FindAvailableCryptoProvider(const QStringList& names, QString& name,
                                                  quint32& provType) {
    int index = 0;
    QString installed;
    quint32 type = 0;
    while (TWCryptoHelper::EnumProviders(index, installed, type)) {
        if (names.contains(installed, Qt::CaseSensitive)) {
            name = installed;
            provType = type;
            return true;
        }
    }
    return false;
}

bool TCryptoServices::TestAvailableCryptoProvider() {
    QString name;
    quint32 type = 0;
    return FindAvailableCryptoProvider({SCryptoProCSP, SInfotecsCSP, SETokenCSP}, name, type);
}

QString TCryptoServices::GetCryptoProviderNameByCert(const ICertificateInfoPtr& cert) {
    return cert->GetIssuerSignTool().toUpper().contains(QLatin1String("VIPNET")) ? SInfotecsCSP
                                                                                 : SCryptoProCSP;
}

void TCryptoServices::GetSignProc(ICryptoSignProcPtr& signProc, const plat::TStringList* params) {
    GetOrlixCryptoLibraryIntf()->GetSignProc(signProc);
    if (params)
        InitSignProc(signProc, *params);
}

void TCryptoServices::InitSignProc(const ICryptoSignProcPtr& signProc, const plat::TStringList& params) {
    int format = csfNone;
    int flags = 0;
    const QString cadesType = params.Values(QStringLiteral("CADES_SIGN_TYPE"));
    if (cadesType.isEmpty()) {
        format = params.Values(QStringLiteral("PKCS7_SIGN")) == QLatin1String("1") ? csfPKCS7 : csfNone;
    } else {
        format = csfCAdES;
        if (cadesType == QLatin1String("CADES_X_LONG_TYPE_1"))
            flags |= CRYPTO_SIGN_CADES_X_LONG_TYPE_1;
        signProc->SetTimeStampServer(params.Values(QStringLiteral("CADES_TIME_STAMP_SERVER")));
    }
    if (params.Values(QStringLiteral("PKCS7_INCLUDE_CERTIFICATE")) == QLatin1String("1"))
        flags |= CRYPTO_SIGN_INCLUDE_CERTIFICATE;
    signProc->SetFormat(format);
    signProc->SetFlags(flags);
    const QString hashAlgId = params.Values(QStringLiteral("HASH_ALG_ID"));
    if (!hashAlgId.isEmpty())
        signProc->SetHash_AlgId(hashAlgId);
}

void TCryptoServices::GetCertProc(ICryptoCertProcPtr& certProc) {
    GetOrlixCryptoLibraryIntf()->GetCertProc(certProc);
}

} // namespace nux
