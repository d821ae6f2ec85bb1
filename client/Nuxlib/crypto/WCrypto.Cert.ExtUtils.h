#pragma once

// Certificate extensions: their types by object identifier, the decoded structures the
// certificate services read, and the CA and end-entity tests over them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

typedef struct x509_st X509;
typedef struct X509_extension_st X509_EXTENSION;

namespace nux {

enum class TCertificateExtensionType {
    etBasicConstraints,        // 2.5.29.10, the first version
    etBasicConstraints2,       // 2.5.29.19
    etAuthorityKeyId,          // 2.5.29.1, the first version
    etAuthorityKeyId2,         // 2.5.29.35
    etKeyUsage,                // 2.5.29.15
    etEnhancedKeyUsage,        // 2.5.29.37
    etEnrollCertTypeExtension, // 1.3.6.1.4.1.311.20.2
    etSubjectKeyIdentifier,    // 2.5.29.14
    etCRLDistPoints,           // 2.5.29.31
    etAuthorityInfoAccess,     // 1.3.6.1.5.5.7.1.1
    etSubjectAltName2,         // 2.5.29.17
    etCertSrvCAVersion,        // 1.3.6.1.4.1.311.21.1
    etUnknown
};

TCertificateExtensionType ExtensionTypeOf(const QString& objectId);
QString ObjectIdOf(TCertificateExtensionType type);

// The subject-type bits of the first-version basic constraints.
inline constexpr quint8 CERT_CA_SUBJECT_FLAG = 0x80;
inline constexpr quint8 CERT_END_ENTITY_SUBJECT_FLAG = 0x40;

struct TBasicConstraintsInfo {
    quint8 SubjectType = 0; // the first byte of the subject-type bits
    std::optional<qint64> PathLenConstraint;
};

struct TBasicConstraints2Info {
    bool CA = false;
    std::optional<qint64> PathLenConstraint;
};

// Both versions of the authority key identifier; bytes in their encoded order (the serial
// number as the INTEGER's contents, most significant byte first, sign byte kept).
struct TAuthorityKeyIdInfo {
    QByteArray KeyId;
    QByteArray CertIssuer; // the encoded issuer name (version 1) or general names (version 2)
    QByteArray CertSerialNumber;
};

// One extension of a certificate with its decoded value. Decoding happens at creation; a
// value that does not decode raises the decode error.
class TCertificateExtension {
public:
    explicit TCertificateExtension(const X509_EXTENSION* extension);

    TCertificateExtensionType ExtensionType() const { return FType; }
    const QString& ObjectId() const { return FObjectId; }
    bool Critical() const { return FCritical; }
    const QByteArray& Value() const { return FValue; }

    // The decoded structure; empty for an extension of another type.
    const std::optional<TBasicConstraintsInfo>& BasicConstraints() const { return FBasicConstraints; }
    const std::optional<TBasicConstraints2Info>& BasicConstraints2() const { return FBasicConstraints2; }
    const std::optional<TAuthorityKeyIdInfo>& AuthorityKeyId() const { return FAuthorityKeyId; }
    const std::optional<QStringList>& EnhancedKeyUsage() const { return FEnhancedKeyUsage; }

private:
    TCertificateExtensionType FType = TCertificateExtensionType::etUnknown;
    QString FObjectId;
    bool FCritical = false;
    QByteArray FValue;
    std::optional<TBasicConstraintsInfo> FBasicConstraints;
    std::optional<TBasicConstraints2Info> FBasicConstraints2;
    std::optional<TAuthorityKeyIdInfo> FAuthorityKeyId;
    std::optional<QStringList> FEnhancedKeyUsage;
};

bool CertCanActAsCA(const X509* context);
bool CertCanActAsEndEntry(const X509* context);
// The first extension of that type, or none.
std::unique_ptr<TCertificateExtension> CertAuthorityKeyId(const X509* context);
std::unique_ptr<TCertificateExtension> CertAuthorityKeyId2(const X509* context);
std::unique_ptr<TCertificateExtension> CertEnhancedKeyUsage(const X509* context);
std::unique_ptr<TCertificateExtension> CertFirstExtension(const X509* context,
                                                          TCertificateExtensionType type);

// The dotted text of an object identifier's DER contents.
QString ObjectIdText(QByteArrayView contents);

} // namespace nux
