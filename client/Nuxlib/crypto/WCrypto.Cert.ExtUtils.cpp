/*
 * Decodes certificate extensions into plain structures and answers CA and end-entity questions
 * from them. A TCertificateExtension copies the identifier and raw value out of the OpenSSL
 * object, maps the identifier to a type through one table, and runs the decoder for that type if
 * there is one. The CA and end-entity tests build every extension they visit, while
 * CertFirstExtension compares identifiers first and decodes just the match. As a result, a
 * malformed extension can make the tests raise where a lookup of another type succeeds.
 */
#include "crypto/WCrypto.Cert.ExtUtils.h"

#include "crypto/CryptErrors.h"
#include "crypto/DerReader.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

namespace nux {

namespace {

struct TExtensionId {
    TCertificateExtensionType Type;
    const char* ObjectId;
};

// Searched in both directions, so each type and each identifier may appear only once. etUnknown
// has no row, which is why ObjectIdOf gives an empty text for it.
constexpr TExtensionId extensionIds[] = {
    {TCertificateExtensionType::etBasicConstraints, "2.5.29.10"},
    {TCertificateExtensionType::etBasicConstraints2, "2.5.29.19"},
    {TCertificateExtensionType::etAuthorityKeyId, "2.5.29.1"},
    {TCertificateExtensionType::etAuthorityKeyId2, "2.5.29.35"},
    {TCertificateExtensionType::etKeyUsage, "2.5.29.15"},
    {TCertificateExtensionType::etEnhancedKeyUsage, "2.5.29.37"},
    {TCertificateExtensionType::etEnrollCertTypeExtension, "1.3.6.1.4.1.311.20.2"},
    {TCertificateExtensionType::etSubjectKeyIdentifier, "2.5.29.14"},
    {TCertificateExtensionType::etCRLDistPoints, "2.5.29.31"},
    {TCertificateExtensionType::etAuthorityInfoAccess, "1.3.6.1.5.5.7.1.1"},
    {TCertificateExtensionType::etSubjectAltName2, "2.5.29.17"},
    {TCertificateExtensionType::etCertSrvCAVersion, "1.3.6.1.4.1.311.21.1"},
};

// DER integers are two's complement, so the first byte is read as signed: 80 gives -128, while 00
// 80 gives 128. Eight bytes are the most a qint64 can hold.
qint64 integerValue(QByteArrayView contents) {
    if (contents.isEmpty() || contents.size() > 8)
        RaiseDecodeError(QStringLiteral("INTEGER"));
    qint64 value = qint8(contents[0]);
    for (qsizetype i = 1; i < contents.size(); ++i)
        value = (value << 8) | quint8(contents[i]);
    return value;
}

// BasicConstraints ::= SEQUENCE { subjectType BIT STRING, pathLenConstraint INTEGER OPTIONAL,
//                                 subtreesConstraint SEQUENCE OF Name OPTIONAL }
TBasicConstraintsInfo decodeBasicConstraints(QByteArrayView value) {
    TDerReader outer(value);
    TDerReader fields(outer.Expect(DerSequence).Contents);
    const TDerElement bits = fields.Expect(DerBitString);
    TBasicConstraintsInfo info;
    // The first content byte of a BIT STRING counts the unused bits at its end, so the flags start
    // at the second. Contents 07 80 give SubjectType 0x80, the CA flag; an empty bit string leaves
    // 0, which is neither flag.
    if (bits.Contents.size() >= 2)
        info.SubjectType = quint8(bits.Contents[1]);
    if (!fields.AtEnd()) {
        const TDerElement next = fields.Next();
        // Both trailing fields are optional, so the next element may already be the subtrees
        // SEQUENCE. In that case there is no path length, and the subtrees are not decoded.
        if (next.Tag == DerInteger)
            info.PathLenConstraint = integerValue(next.Contents);
    }
    return info;
}

// BasicConstraintsSyntax ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER OPTIONAL }
TBasicConstraints2Info decodeBasicConstraints2(QByteArrayView value) {
    TDerReader outer(value);
    TDerReader fields(outer.Expect(DerSequence).Contents);
    TBasicConstraints2Info info;
    // DER leaves out a field equal to its default, so a certificate that is no CA may carry an
    // empty SEQUENCE (30 00), which ends with CA false. 30 03 01 01 FF gives CA true.
    while (!fields.AtEnd()) {
        const TDerElement field = fields.Next();
        if (field.Tag == DerBoolean)
            info.CA = !field.Contents.isEmpty() && field.Contents[0] != 0;
        else if (field.Tag == DerInteger)
            info.PathLenConstraint = integerValue(field.Contents);
    }
    return info;
}

// Both versions: SEQUENCE { keyIdentifier [0] OPTIONAL, certIssuer [1] OPTIONAL,
//                           certSerialNumber [2] IMPLICIT INTEGER OPTIONAL }
TAuthorityKeyIdInfo decodeAuthorityKeyId(QByteArrayView value) {
    TDerReader outer(value);
    TDerReader fields(outer.Expect(DerSequence).Contents);
    TAuthorityKeyIdInfo info;
    // Fields are recognised by their context tag, and a missing one leaves its array empty. As the
    // serial number's tag is implicit, the contents are the number's bytes themselves, with no
    // inner INTEGER header to strip.
    while (!fields.AtEnd()) {
        const TDerElement field = fields.Next();
        if (field.IsContext(0))
            info.KeyId = field.Contents.toByteArray();
        else if (field.IsContext(1))
            info.CertIssuer = field.Contents.toByteArray();
        else if (field.IsContext(2))
            info.CertSerialNumber = field.Contents.toByteArray();
    }
    return info;
}

// An empty SEQUENCE gives an empty list, which stays distinct from the unset optional of an
// extension of another type.
QStringList decodeEnhancedKeyUsage(QByteArrayView value) {
    TDerReader outer(value);
    TDerReader usages(outer.Expect(DerSequence).Contents);
    QStringList ids;
    while (!usages.AtEnd())
        ids.append(ObjectIdText(usages.Expect(DerObjectId).Contents));
    return ids;
}

QString extensionObjectId(const X509_EXTENSION* extension) {
    char text[128];
    const int length =
        OBJ_obj2txt(text, sizeof text, X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension)), 1);
    // The returned length may exceed the buffer, so it is capped at what was written.
    return length > 0 ? QString::fromLatin1(text, qMin(length, int(sizeof text) - 1)) : QString();
}

// Visits in certificate order until visit returns false. The extension passed in is a temporary,
// so a visitor must not keep references into it.
template <class Visit> void forEachExtension(const X509* context, Visit&& visit) {
    const int count = X509_get_ext_count(context);
    for (int i = 0; i < count; ++i)
        if (!visit(TCertificateExtension(X509_get_ext(context, i))))
            return;
}

} // namespace

// Each number is stored in groups of 7 bits, high group first, with the top bit set on every byte
// but its last. For 2A 85 03, 2A is 42 and gives "1.2", then 85 03 is 5 * 128 + 3 = 643, so the
// text is "1.2.643".
QString ObjectIdText(QByteArrayView contents) {
    if (contents.isEmpty())
        RaiseDecodeError(QStringLiteral("object identifier"));
    QString text;
    quint64 value = 0;
    bool first = true;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        const quint8 byte = quint8(contents[i]);
        // Checked before the shift: a value up to 2^56 moved left by 7 bits still fits in 64 bits,
        // a larger one might not.
        if (value > (quint64(1) << 56))
            RaiseDecodeError(QStringLiteral("object identifier"));
        value = (value << 7) | (byte & 0x7F);
        if (byte & 0x80)
            continue;
        if (first) {
            // The first two numbers share one value, 40 * first + second. The second is below 40
            // when the first is 0 or 1, so everything from 80 up belongs to 2: 0x55 is 85, giving
            // "2.5".
            const quint64 head = value < 40 ? 0 : value < 80 ? 1 : 2;
            text = QString::number(head) + QLatin1Char('.') + QString::number(value - head * 40);
            first = false;
        } else {
            text += QLatin1Char('.') + QString::number(value);
        }
        value = 0;
    }
    // A top bit set on the last byte means the final number was cut off, so the text built so far
    // is incomplete.
    if (quint8(contents.back()) & 0x80)
        RaiseDecodeError(QStringLiteral("object identifier"));
    return text;
}

TCertificateExtensionType ExtensionTypeOf(const QString& objectId) {
    for (const TExtensionId& id : extensionIds)
        if (objectId == QLatin1String(id.ObjectId))
            return id.Type;
    return TCertificateExtensionType::etUnknown;
}

QString ObjectIdOf(TCertificateExtensionType type) {
    for (const TExtensionId& id : extensionIds)
        if (id.Type == type)
            return QLatin1String(id.ObjectId);
    return {};
}

// The value is copied, so the object may outlive the certificate. At most one of the decoded
// structures is set, and types without a decoder keep only their raw value.
TCertificateExtension::TCertificateExtension(const X509_EXTENSION* extension)
    : FObjectId(extensionObjectId(extension)), FCritical(X509_EXTENSION_get_critical(extension) == 1) {
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension));
    FValue = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)), ASN1_STRING_length(data));
    FType = ExtensionTypeOf(FObjectId);
    switch (FType) {
    case TCertificateExtensionType::etBasicConstraints:
        FBasicConstraints = decodeBasicConstraints(FValue);
        break;
    case TCertificateExtensionType::etBasicConstraints2:
        FBasicConstraints2 = decodeBasicConstraints2(FValue);
        break;
    case TCertificateExtensionType::etAuthorityKeyId:
    case TCertificateExtensionType::etAuthorityKeyId2:
        FAuthorityKeyId = decodeAuthorityKeyId(FValue);
        break;
    case TCertificateExtensionType::etEnhancedKeyUsage:
        FEnhancedKeyUsage = decodeEnhancedKeyUsage(FValue);
        break;
    default:
        break;
    }
}

// True as soon as either version of the basic constraints grants it. A certificate with neither
// version gives false.
bool CertCanActAsCA(const X509* context) {
    bool result = false;
    forEachExtension(context, [&](const TCertificateExtension& extension) {
        if (extension.BasicConstraints())
            result = (extension.BasicConstraints()->SubjectType & CERT_CA_SUBJECT_FLAG) != 0;
        else if (extension.BasicConstraints2())
            result = extension.BasicConstraints2()->CA;
        // Going on only while the answer is false keeps a later extension from withdrawing a yes.
        return !result;
    });
    return result;
}

// Extension order counts here. An authority key identifier sets the answer to true and the walk
// continues; first-version basic constraints then replace the answer with their own flag, and stop
// the walk if it is set. The newer basic constraints are not consulted.
bool CertCanActAsEndEntry(const X509* context) {
    bool result = false;
    forEachExtension(context, [&](const TCertificateExtension& extension) {
        if (extension.AuthorityKeyId())
            result = true;
        else if (extension.BasicConstraints()) {
            result = (extension.BasicConstraints()->SubjectType & CERT_END_ENTITY_SUBJECT_FLAG) != 0;
            return !result;
        }
        return true;
    });
    return result;
}

// Asking for etUnknown finds the first extension whose identifier is not in the table. The result
// holds its own copies and does not depend on the certificate afterwards.
std::unique_ptr<TCertificateExtension> CertFirstExtension(const X509* context,
                                                          TCertificateExtensionType type) {
    const int count = X509_get_ext_count(context);
    for (int i = 0; i < count; ++i) {
        const X509_EXTENSION* extension = X509_get_ext(context, i);
        if (ExtensionTypeOf(extensionObjectId(extension)) == type)
            return std::make_unique<TCertificateExtension>(extension);
    }
    return nullptr;
}

std::unique_ptr<TCertificateExtension> CertAuthorityKeyId(const X509* context) {
    return CertFirstExtension(context, TCertificateExtensionType::etAuthorityKeyId);
}

std::unique_ptr<TCertificateExtension> CertAuthorityKeyId2(const X509* context) {
    return CertFirstExtension(context, TCertificateExtensionType::etAuthorityKeyId2);
}

std::unique_ptr<TCertificateExtension> CertEnhancedKeyUsage(const X509* context) {
    return CertFirstExtension(context, TCertificateExtensionType::etEnhancedKeyUsage);
}

} // namespace nux
