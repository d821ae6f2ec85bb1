#pragma once

// The texts of a certificate that the signing and login code reads: serial numbers, the
// subject's organisation, title, holder and address.

#include <QByteArray>
#include <QString>

typedef struct x509_st X509;
typedef struct asn1_string_st ASN1_INTEGER;

namespace nux {

inline const QString SNotSpecified = QStringLiteral("Not specified");
inline const QString SNoIssuerInfo =
    QStringLiteral("Контекст сертификата не содержит информации о поставщике");

// The contents of the INTEGER's encoding: most significant byte first, with the sign byte
// (a leading 00 before a byte whose high bit is set) kept as the certificate stores it.
QByteArray IntegerContents(const ASN1_INTEGER* value);

// The serial number in hex, most significant byte first, no separator.
QString GetSerialNumberString(const X509* context);
// The authority key identifier's certificate serial number (the first version tried first);
// neither present raises SNoIssuerInfo; an empty number gives SNotSpecified.
QString GetIssuerCertSerialNumber(const X509* context);
// Read from the subject's X.500 text: the first "O=" value, the first "T=" value (up to a
// comma), and the holder as the "SN" value, a blank and the "G" value.
QString GetSubjectOrgString(const X509* context);
QString GetSubjectTitleString(const X509* context);
QString GetAssigneeString(const X509* context);
// Country, region, locality and street joined by ", "; an absent part stays empty.
QString GetFullAddress(const X509* context);

} // namespace nux
