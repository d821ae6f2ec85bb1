#pragma once

// Helpers of the certificate services: hexadecimal text of bytes and the text forms of X.500
// names as the CryptoAPI writes them.
//
// The X.500 text (CERT_X500_NAME_STR) lists the relative names in their encoded order, ", "
// between them and " + " between the values of one multi-valued name, each as key=value with
// the CryptoAPI's keys (CN, L, O, OU, E, C, S, STREET, T, G, I, SN, DC, SERIALNUMBER, ...) and
// "OID." + the dotted identifier for any other type. A value that begins or ends with a blank
// or holds one of , + = " CR LF < > # ; is put in double quotes, inner quotes doubled.

#include <QByteArray>
#include <QString>

typedef struct X509_name_st X509_NAME;
typedef struct x509_st X509;

namespace nux {

inline constexpr int CERT_SIMPLE_NAME_STR = 1;
inline constexpr int CERT_OID_NAME_STR = 2;
inline constexpr int CERT_X500_NAME_STR = 3;
inline constexpr int CERT_NAME_ISSUER_FLAG = 1;

// Upper-case hex, two digits a byte, separator between bytes; reverse walks from the last byte.
QString MemToHex(const void* p, int count, const QString& separator = {}, bool reverse = false);
QString MemToHex(const QByteArray& bytes, const QString& separator = {}, bool reverse = false);
// The inverse of MemToHex without a separator: an odd length or a character other than a hex
// digit raises "Invalid hex string.".
QByteArray HexToMem(const QString& text, bool reverse = false);

// The text of one attribute value of that ASN.1 string type.
QString WCertRDNValueToStr(int valueType, const QByteArray& value);

// A name in the given string type; the name is given as its DER encoding or as libcrypto's.
QString NameToStr(const QByteArray& nameDer, int strType);
QString NameToStr(const X509_NAME* name, int strType);
// The DER encoding of the name that an X.500 text describes (keys or "OID." identifiers,
// values quoted or not, ", " or "; " between names, " + " inside one); false when the text
// does not parse.
bool StrToName(const QString& text, QByteArray& nameDer, int strType = CERT_X500_NAME_STR);

// The simple display name: the common name, else the organisational unit, the organisation,
// the e-mail, else the first value; flags CERT_NAME_ISSUER_FLAG take the issuer.
QString GetNameString(const X509* context, int flags);
QString GetSubjectNameString(const X509* context);
QString GetIssuerNameString(const X509* context);
// The first value of the attribute (a dotted identifier) in the subject; empty when absent.
QString GetAttrString(const X509* context, const char* objectId);

} // namespace nux
