/*
 * Wraps one OpenSSL certificate in an object that answers the services' questions about it, and
 * walks a folder of certificate files to produce such objects. File bytes first pass through
 * DecodeBlob, which strips PEM or Base64 down to DER, and then through the decoding constructor,
 * which accepts exactly one certificate. The getters keep no results: each call reads the held
 * certificate again, through OpenSSL or the extension and name helpers. Ownership rests on
 * OpenSSL's reference count, so contexts that share a certificate must hold one reference each.
 */
#include "crypto/WCrypto.Cert.Ctx.h"

#include "crypto/CryptErrors.h"
#include "crypto/DerReader.h"
#include "crypto/WCrypto.Cert.ExtUtils.h"
#include "crypto/WCrypto.Cert.Utils.h"
#include "crypto/WCrypto.Utils.h"

#include "core/NSettings.h"
#include "platform/Codepage.h"
#include "qo_lib_rt/Strutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace nux {

namespace {

const QByteArray PemBegin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
const QByteArray PemEnd = QByteArrayLiteral("-----END CERTIFICATE-----");

// Turns the converter's exception into the decode error, so bad Base64 and bad DER reach the
// caller as the same kind of failure.
QByteArray base64Bytes(const QString& text) {
    try {
        return qo::Base64DecodeArray(text);
    } catch (const plat::EConvertError& e) {
        RaiseDecodeError(QStringLiteral("Base64 certificate text (") + e.Message() + QLatin1Char(')'));
    }
}

// The null check has to come first, because ASN1_TIME_to_tm given a null time fills in the current
// time and reports success.
plat::TDateTime utcTime(const ASN1_TIME* time) {
    std::tm fields{};
    if (!time || ASN1_TIME_to_tm(time, &fields) != 1)
        RaiseDecodeError(QStringLiteral("validity time"));
    // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
    // 2024.
    return plat::EncodeDateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                fields.tm_min, fields.tm_sec, 0);
}

// The authority key identifier, the second version before the first.
std::optional<TAuthorityKeyIdInfo> authorityKeyId(const X509* context) {
    // A lookup gives null only when the certificate has no such extension. One that is present but
    // malformed raises while it is being decoded, so the first version is not tried in its place.
    std::unique_ptr<TCertificateExtension> extension = CertAuthorityKeyId2(context);
    if (!extension)
        extension = CertAuthorityKeyId(context);
    if (!extension)
        return std::nullopt;
    // The result is a copy, which matters because the extension object is destroyed on return.
    return extension->AuthorityKeyId();
}

// The suffix only selects files. The encoding is worked out from the content by DecodeBlob, so a
// .pem file holding DER still loads.
const QStringList certificateFilters = {QStringLiteral("*.cer"), QStringLiteral("*.crt"),
                                        QStringLiteral("*.der"), QStringLiteral("*.pem")};

} // namespace

// With owned false, the caller must keep the certificate alive for as long as this object. With
// owned true, the object takes over one reference and the caller must not free that one.
TWCertContext::TWCertContext(X509* context, bool owned, bool hasPrivateKey)
    : FContext(context), FOwned(owned), FHasPrivateKey(hasPrivateKey) {
    if (!FContext)
        RaiseOSError(CRYPT_E_NOT_FOUND, QStringLiteral("Cannot find object or property."));
}

TWCertContext::TWCertContext(const QByteArray& bytes, int /*encoding*/) : FOwned(true) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    FContext = d2i_X509(nullptr, &p, long(bytes.size()));
    if (!FContext)
        RaiseDecodeError(QStringLiteral("certificate"));
    // d2i_X509 moves p past the bytes it consumed, so p falls short of the end exactly when
    // something follows the certificate.
    if (p != reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size()) {
        // An exception leaving a constructor means the destructor never runs, so the certificate
        // has to be freed here before raising.
        X509_free(FContext);
        FContext = nullptr;
        RaiseDecodeError(QStringLiteral("certificate followed by other bytes"));
    }
}

TWCertContext::~TWCertContext() {
    if (FOwned)
        X509_free(FContext);
}

// The PEM marker must be at byte 0, since text before it is not skipped.
QByteArray TWCertContext::DecodeBlob(const QByteArray& bytes) {
    if (bytes.startsWith(PemBegin)) {
        const QString text = plat::AnsiDecode(bytes);
        const qsizetype start = PemBegin.size();
        // Without an end marker, everything after the opening line is taken as Base64.
        const qsizetype end = text.indexOf(QLatin1String(PemEnd), start);
        return base64Bytes(end < 0 ? text.mid(start) : text.mid(start, end - start));
    }
    // A DER certificate begins with the SEQUENCE tag 0x30, whose top six bits are 001100, or 12,
    // which Base64 writes as "M". Raw DER begins with byte 0x30, the character "0", so it cannot
    // be mistaken for this case.
    if (bytes.startsWith('M'))
        return base64Bytes(plat::AnsiDecode(bytes));
    return bytes;
}

// Both objects refer to the same X509. The added reference is the one the new object's destructor
// releases, so either may be destroyed first.
std::unique_ptr<TWCertContext> TWCertContext::Duplicate() const {
    X509_up_ref(FContext);
    return std::make_unique<TWCertContext>(FContext, true, FHasPrivateKey);
}

QString TWCertContext::GetSerialNumber() const {
    return GetSerialNumberString(FContext);
}
QString TWCertContext::GetIssuerName() const {
    return GetIssuerNameString(FContext);
}
QString TWCertContext::GetSubjectName() const {
    return GetSubjectNameString(FContext);
}
QString TWCertContext::GetSubjectOrg() const {
    return GetSubjectOrgString(FContext);
}
QString TWCertContext::GetSubjectTitle() const {
    return GetSubjectTitleString(FContext);
}
QString TWCertContext::GetFullAddress() const {
    return nux::GetFullAddress(FContext);
}
QString TWCertContext::GetAssigneeName() const {
    return GetAssigneeString(FContext);
}
QString TWCertContext::GetSubjectINN() const {
    return GetAttrString(FContext, "1.2.643.3.131.1.1");
}
QString TWCertContext::GetSubjectOGRN() const {
    return GetAttrString(FContext, "1.2.643.100.1");
}
bool TWCertContext::GetCanActAsCA() const {
    return CertCanActAsCA(FContext);
}
bool TWCertContext::GetCanActAsEndEntry() const {
    return CertCanActAsEndEntry(FContext);
}

QString TWCertContext::GetIssuerFullName() const {
    return NameToStr(X509_get_issuer_name(FContext), CERT_X500_NAME_STR);
}

QString TWCertContext::GetSubjectFullName() const {
    return NameToStr(X509_get_subject_name(FContext), CERT_X500_NAME_STR);
}

// Gives the dotted identifier, not a name, of the algorithm recorded inside the signed part of the
// certificate.
QString TWCertContext::GetSignatureAlgorithm() const {
    const X509_ALGOR* algorithm = X509_get0_tbs_sigalg(FContext);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    char text[128];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    // OBJ_obj2txt returns the full text length even when the buffer was too small, so the length
    // is capped at the 127 characters that can be there.
    return length > 0 ? QString::fromLatin1(text, qMin(length, int(sizeof text) - 1)) : QString();
}

plat::TDateTime TWCertContext::GetValidFrom() const {
    return utcTime(X509_get0_notBefore(FContext));
}
plat::TDateTime TWCertContext::GetValidTo() const {
    return utcTime(X509_get0_notAfter(FContext));
}

QByteArray TWCertContext::GetBytes() const {
    // A null pointer makes i2d_X509 allocate the buffer itself. QByteArray copies the bytes, after
    // which the buffer must go back through OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(FContext, &der);
    if (length <= 0)
        RaiseDecodeError(QStringLiteral("certificate"));
    const QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// The result tells whether the extension exists, not whether it carries a serial number: an
// identifier holding only a key identifier still gives true. On false, text keeps its earlier
// value.
bool TWCertContext::GetIssuerCertSerialNumber(QString& text) const {
    const std::optional<TAuthorityKeyIdInfo> info = authorityKeyId(FContext);
    if (info)
        text = MemToHex(info->CertSerialNumber);
    return info.has_value();
}

bool TWCertContext::GetPublisherCertSerialNumber(QString& text) const {
    const std::optional<TAuthorityKeyIdInfo> info = authorityKeyId(FContext);
    if (info)
        text = MemToHex(info->KeyId);
    return info.has_value();
}

QString TWCertContext::GetIssuerSignTool() const {
    const X509_EXTENSION* extension = nullptr;
    if (!FindExtension(QStringLiteral("1.2.643.100.112"), extension))
        return {};
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension));
    const QByteArrayView value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                               ASN1_STRING_length(data));
    // The readers work on a view of the certificate's own bytes, which stay valid because FContext
    // outlives the call.
    TDerReader outer(value);
    TDerReader tools(outer.Expect(DerSequence).Contents);
    if (tools.AtEnd())
        return {};
    return DerStringText(tools.Next());
}

QString TWCertContext::GetDistributionPoint() const {
    int critical = 0;
    auto* points = static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(FContext, NID_crl_distribution_points, &critical, nullptr));
    if (!points) {
        // OpenSSL sets critical to -1 only when the extension is absent. An extension that occurs
        // more than once gives -2 and therefore raises here too.
        if (critical != -1) // present but undecodable
            RaiseDecodeError(QStringLiteral("CRL distribution points"));
        return {};
    }
    QStringList urls;
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        // Type 0 is the full-name form. The other form is a name relative to the CRL issuer and
        // holds no URL.
        if (!point->distpoint || point->distpoint->type != 0)
            continue;
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
            if (name->type != GEN_URI)
                continue;
            const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
            urls.append(QString::fromLatin1(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                                            ASN1_STRING_length(uri)));
        }
    }
    CRL_DIST_POINTS_free(points);
    return urls.join(QLatin1Char(';'));
}

// Accepts dotted identifiers only, and text that does not parse gives false with extension
// untouched. The pointer handed out belongs to the certificate: it must not be freed or used after
// the certificate is gone.
bool TWCertContext::FindExtension(const QString& objectId, const X509_EXTENSION*& extension) const {
    ASN1_OBJECT* object = OBJ_txt2obj(objectId.toLatin1().constData(), 1);
    if (!object) {
        TakeOpenSSLError();
        return false;
    }
    const int index = X509_get_ext_by_OBJ(FContext, object, -1);
    ASN1_OBJECT_free(object);
    extension = index < 0 ? nullptr : X509_get_ext(FContext, index);
    return extension != nullptr;
}

QString CertStoreFolder(const QString& name) {
    // The root folder is joined without a separator, so it has to end with one. The result ends
    // with "/" too, and the store relies on that when it appends file names.
    const QString folder = GetRootFolder() + QStringLiteral("CertStores/") + name + QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

TWCertHStore::TWCertHStore(const QString& name) : FFolder(CertStoreFolder(name)) {
    // The list is taken once, so files added later are not seen by this object.
    FFiles = QDir(FFolder).entryList(certificateFilters, QDir::Files, QDir::Name);
}

bool TWCertHStore::EnumCertificatesInStore(std::unique_ptr<TWCertContext>& context) {
    context.reset();
    while (FNext < FFiles.size()) {
        // The index moves on before the file is tried, so an unreadable or undecodable file is
        // passed over once and cannot stall the loop.
        const QString fileName = FFolder + FFiles[FNext++];
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // completeBaseName cuts only the last suffix: "a.b.cer" is paired with "a.b.key".
        const QString keyFile = FFolder + QFileInfo(fileName).completeBaseName() + QStringLiteral(".key");
        try {
            const TWCertContext decoded(TWCertContext::DecodeBlob(file.readAll()));
            // decoded releases its own reference at the end of this block, so the context handed
            // out needs another one taken first.
            X509_up_ref(decoded.Context());
            context = std::make_unique<TWCertContext>(decoded.Context(), true, QFile::exists(keyFile));
            return true;
        } catch (const plat::Exception& e) {
            LogRecord(QStringLiteral("Certificate store: ") + fileName + QStringLiteral(": ") + e.Message());
        }
    }
    return false;
}

} // namespace nux
