#pragma once

// Certificates made at test time, with exactly the names, serials and extensions a test asks
// for, signed with an RSA key or a GOST R 34.10-2001 key.

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace nux::test {

// True once OpenSSL's gost engine is loaded and its algorithms are the default ones.
bool LoadGostEngine();

enum class TTestKey { Rsa, Gost };
enum class TAuthorityKeyIdVersion { None, V1, V2 };

struct TCertRecipe {
    TTestKey Key = TTestKey::Rsa;
    // Attribute (short name or dotted identifier) and UTF-8 value, in encoded order.
    std::vector<std::pair<QString, QString>> Subject = {{"CN", "Test"}};
    // The issuer's name; the subject's when empty (self-signed).
    std::vector<std::pair<QString, QString>> Issuer;
    QByteArray Serial = QByteArray::fromHex("01"); // the magnitude, most significant byte first
    std::optional<quint8> BasicConstraintsV1;      // the subject-type byte of 2.5.29.10
    std::optional<bool> BasicConstraintsCA;        // 2.5.29.19
    TAuthorityKeyIdVersion AuthorityKeyId = TAuthorityKeyIdVersion::None;
    QByteArray AuthorityKeyIdKey = QByteArray::fromHex("A1B2C3");
    QByteArray AuthorityKeyIdSerial = QByteArray::fromHex("0F");
    bool AuthorityKeyIdFirst = false; // the authority key identifier before the basic constraints
    std::vector<QString> CrlUrls;     // one distribution point each
    std::optional<QString> SignTool;  // 1.2.643.100.112
    std::vector<QString> EnhancedKeyUsage;
    int ValidFromYear = 2025;
};

struct TTestCertificate {
    QByteArray Der;
    QByteArray KeyPem; // the private key in PEM
    QString SerialHex; // as the certificate texts give it
};

TTestCertificate MakeCertificate(const TCertRecipe& recipe);

// DER helpers for hand-made structures.
QByteArray DerTlv(quint8 tag, const QByteArray& contents);

// Verifies a CMS signature of content (detached when content is given, else attached and the
// signed content returned in attachedContent) against the certificate.
bool VerifyCms(const QByteArray& cms, const QByteArray& certificate, const QByteArray* content,
               QByteArray* attachedContent = nullptr);
// The number of certificates a CMS signature carries, and whether its signer carries the
// CAdES signing-certificate attribute.
int CmsCertificateCount(const QByteArray& cms);
bool CmsHasSigningCertificateV2(const QByteArray& cms);
QString CmsDigestAlgorithm(const QByteArray& cms);

} // namespace nux::test
