/*
 * Produces the display texts of a certificate: serial numbers, and parts of the subject such as
 * organisation, title, person and address. Serial numbers are the raw contents of the DER INTEGER
 * passed through MemToHex. Most subject parts are cut out of the one-line X.500 text that
 * NameToStr builds, so they depend on its "KEY=value, KEY=value" layout, whereas the address is
 * read attribute by attribute.
 */
#include "crypto/WCrypto.Cert.Utils.h"

#include "crypto/WCrypto.Cert.ExtUtils.h"
#include "crypto/WCrypto.Utils.h"

#include "platform/Exceptions.h"

#include <QRegularExpression>

#include <openssl/asn1.h>
#include <openssl/x509.h>

namespace nux {

namespace {

QString subjectX500(const X509* context) {
    return NameToStr(X509_get_subject_name(context), CERT_X500_NAME_STR);
}

// No match and an absent attribute look the same to the caller: an empty text.
QString firstGroup(const QString& text, const QRegularExpression& pattern) {
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

// Keeps the sign byte: for the number 128 the encoding is 02 02 00 80 and the result is 00 80. The
// authority key identifier's serial number is held in the same form, so the two hex texts can be
// compared.
QByteArray IntegerContents(const ASN1_INTEGER* value) {
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_INTEGER(value, &der);
    if (length <= 0)
        return {};
    // The encoding is tag, length, contents; a serial number is shorter than 128 bytes, but
    // the long length form is skipped all the same.
    int at = 1;
    // In the long form the low 7 bits say how many length bytes follow: with 02 81 80 the contents
    // start at offset 3, with a short 02 02 at offset 2.
    at += (der[at] & 0x80) ? 1 + (der[at] & 0x7F) : 1;
    const QByteArray contents(reinterpret_cast<const char*>(der) + at, qMax(length - at, 0));
    OPENSSL_free(der);
    return contents;
}

QString GetSerialNumberString(const X509* context) {
    return MemToHex(IntegerContents(X509_get0_serialNumber(context)));
}

// Tries the first version before the second, the reverse of the TWCertContext method of the same
// name. Having neither extension raises, while an extension without a serial number gives
// SNotSpecified.
QString GetIssuerCertSerialNumber(const X509* context) {
    std::unique_ptr<TCertificateExtension> extension = CertAuthorityKeyId(context);
    if (!extension)
        extension = CertAuthorityKeyId2(context);
    if (!extension)
        throw plat::Exception(SNoIssuerInfo);
    const QString text = MemToHex(extension->AuthorityKeyId()->CertSerialNumber);
    return text.isEmpty() ? SNotSpecified : text;
}

QString GetSubjectOrgString(const X509* context) {
    static const QRegularExpression pattern(QStringLiteral("O=([^,]+),?"));
    return firstGroup(subjectX500(context), pattern);
}

QString GetSubjectTitleString(const X509* context) {
    // The word boundary keeps "T=" from matching at the end of a longer key. With Unicode
    // properties on, Cyrillic letters count as word characters as well.
    static const QRegularExpression pattern(QStringLiteral("\\bT=([^,]+),?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return firstGroup(subjectX500(context), pattern);
}

QString GetAssigneeString(const X509* context) {
    QString text = subjectX500(context);
    // Without this, every key after the first would begin with a space and the comparisons with
    // "SN" and "G" would fail.
    text.replace(QLatin1String(", "), QLatin1String(","));
    text.remove(QLatin1String("\"\""));
    QString surname;
    QString givenName;
    bool haveSurname = false;
    bool haveGivenName = false;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = item.left(equals);
        // The first SN and the first G win, even when their values are empty; repeats are ignored.
        if (name == QLatin1String("SN") && !haveSurname) {
            surname = item.mid(equals + 1);
            haveSurname = true;
        } else if (name == QLatin1String("G") && !haveGivenName) {
            givenName = item.mid(equals + 1);
            haveGivenName = true;
        }
    }
    // The space is always added, so a subject with neither part gives a single space, not an empty
    // text.
    return surname + QLatin1Char(' ') + givenName;
}

QString GetFullAddress(const X509* context) {
    // The order is country, state, locality, street. An empty part still leaves its separator in
    // the text.
    return QStringList{GetAttrString(context, "2.5.4.6"), GetAttrString(context, "2.5.4.8"),
                       GetAttrString(context, "2.5.4.7"), GetAttrString(context, "2.5.4.9")}
        .join(QStringLiteral(", "));
}

} // namespace nux
