#pragma once

// A certificate context: one decoded X.509 certificate with the texts the services read, and
// the user's certificate stores.
//
// A store is a folder $XDG_DATA_HOME/<ApplicationID>/CertStores/<name>/ holding one
// certificate a file (*.cer, *.crt, *.der, *.pem: DER, Base64 or PEM), in file-name order. A
// file <base>.key beside <base>.cer marks a certificate whose private key the user holds.

#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

typedef struct x509_st X509;
typedef struct X509_extension_st X509_EXTENSION;

namespace nux {

// X.509 ASN and PKCS #7 ASN together, the only encoding the services use.
inline constexpr int X509_ASN_AND_PKCS_7_ASN_ENCODING = 65537;

class TWCertContext {
public:
    // Takes the context (freed with the object when owned); a missing one raises.
    TWCertContext(X509* context, bool owned, bool hasPrivateKey = false);
    // Decodes DER bytes; bytes that are no certificate raise the decode error.
    explicit TWCertContext(const QByteArray& bytes, int encoding = X509_ASN_AND_PKCS_7_ASN_ENCODING);
    ~TWCertContext();
    TWCertContext(const TWCertContext&) = delete;
    TWCertContext& operator=(const TWCertContext&) = delete;

    // PEM ("-----BEGIN CERTIFICATE-----" ... "-----END CERTIFICATE-----") and Base64 (text
    // starting with "M") give their decoded bytes, anything else is taken as DER as it is.
    static QByteArray DecodeBlob(const QByteArray& bytes);

    X509* Context() const { return FContext; }
    // A new context on the same certificate, owned by the caller.
    std::unique_ptr<TWCertContext> Duplicate() const;

    QString GetSerialNumber() const;
    QString GetIssuerName() const;
    QString GetSubjectName() const;
    QString GetSubjectOrg() const;
    QString GetSubjectTitle() const;
    QString GetFullAddress() const;
    QString GetAssigneeName() const;
    QString GetIssuerFullName() const;
    QString GetSubjectFullName() const;
    QString GetSubjectINN() const;
    QString GetSubjectOGRN() const;
    QString GetSignatureAlgorithm() const;
    // The validity bounds in UTC.
    plat::TDateTime GetValidFrom() const;
    plat::TDateTime GetValidTo() const;
    bool GetCanActAsCA() const;
    bool GetCanActAsEndEntry() const;
    QByteArray GetBytes() const;
    bool HasPrivateKey() const { return FHasPrivateKey; }

    // The authority key identifier's certificate serial number (second version first), most
    // significant byte first; false when neither version is present.
    bool GetIssuerCertSerialNumber(QString& text) const;
    // The authority key identifier's key identifier in its stored order; false when absent.
    bool GetPublisherCertSerialNumber(QString& text) const;
    // The first element of the issuer's signature tool (1.2.643.100.112); empty when absent.
    QString GetIssuerSignTool() const;
    // Every URL of every full-name CRL distribution point, joined by ";".
    QString GetDistributionPoint() const;
    bool FindExtension(const QString& objectId, const X509_EXTENSION*& extension) const;

private:
    X509* FContext = nullptr;
    bool FOwned = false;
    bool FHasPrivateKey = false;
};

// The folder of the user's store of that name, created when missing.
QString CertStoreFolder(const QString& name);

class TWCertHStore {
public:
    // Opens the current user's store of that name.
    explicit TWCertHStore(const QString& name);

    const QString& Folder() const { return FFolder; }
    // Hands out the next certificate as a new context the caller owns; false at the end.
    // A file that holds no certificate is skipped (and noted in the boot log).
    bool EnumCertificatesInStore(std::unique_ptr<TWCertContext>& context);

private:
    QString FFolder;
    QStringList FFiles;
    qsizetype FNext = 0;
};

} // namespace nux
