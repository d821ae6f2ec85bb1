/*
 * Converts bytes to and from hexadecimal text, and X.500 names to and from readable text, on top
 * of libcrypto. Writing a name walks its entries, turns each value into text and quotes it where a
 * separator inside it would confuse a reader; reading one splits the text into items first and
 * then builds and encodes a libcrypto name from them. One key table serves both directions, so a
 * key added there is both written and understood. The certificate getters at the end pick single
 * values out of the subject or issuer through the same value conversion.
 */
#include "crypto/WCrypto.Utils.h"

#include "crypto/CryptErrors.h"

#include "platform/Exceptions.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <QList>

#include <memory>

namespace nux {

namespace {

const QString SInvalidHexString = QStringLiteral("Invalid hex string.");

struct TRdnKey {
    const char* ObjectId;
    const char* Key;
};

// The CryptoAPI's keys of the X.500 text, by attribute type.
constexpr TRdnKey rdnKeys[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.7", "L"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"1.2.840.113549.1.9.1", "E"},
    {"2.5.4.6", "C"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.12", "T"},
    {"2.5.4.42", "G"},
    {"2.5.4.43", "I"},
    {"2.5.4.4", "SN"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.13", "Description"},
    {"2.5.4.17", "PostalCode"},
    {"2.5.4.18", "POBox"},
    {"2.5.4.20", "Phone"},
    {"2.5.4.24", "X21Address"},
    {"2.5.4.46", "dnQualifier"},
};

// The final argument 1 asks for the dotted form even when libcrypto knows a name for the object.
// OBJ_obj2txt returns the length the full text needs, which can exceed the buffer, so the length
// is capped at the 127 characters that fit before the terminator.
QString objectIdText(const ASN1_OBJECT* object) {
    char text[128];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 ? QString::fromLatin1(text, qMin(length, int(sizeof text) - 1)) : QString();
}

QString keyOf(const ASN1_OBJECT* object, int strType) {
    const QString id = objectIdText(object);
    if (strType == CERT_OID_NAME_STR)
        return id;
    for (const TRdnKey& key : rdnKeys)
        if (id == QLatin1String(key.ObjectId))
            return QLatin1String(key.Key);
    return QStringLiteral("OID.") + id;
}

bool isStringType(int type) {
    switch (type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
        return true;
    default:
        return false;
    }
}

QString valueText(const ASN1_STRING* value) {
    if (isStringType(ASN1_STRING_type(value))) {
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, value);
        // A value whose bytes do not convert reads as empty text, which callers cannot tell from a
        // value that is really empty.
        if (length < 0) {
            TakeOpenSSLError();
            return {};
        }
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
        OPENSSL_free(utf8);
        return text;
    }
    // Any other value is shown as "#" and the hex of its encoding.
    ASN1_TYPE* any = ASN1_TYPE_new();
    // ASN1_TYPE_set1 copies the value, so freeing the wrapper leaves the caller's string intact.
    // The encoding includes tag and length: an OCTET STRING of bytes 01 02 becomes #04020102.
    ASN1_TYPE_set1(any, ASN1_STRING_type(value), value);
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_TYPE(any, &der);
    ASN1_TYPE_free(any);
    if (length <= 0)
        return {};
    const QString text = QLatin1Char('#') + MemToHex(der, length);
    OPENSSL_free(der);
    return text;
}

// The value A "B" comes out as "A ""B""", which parseName turns back into the original. An empty
// value is left without quotes.
QString quoted(const QString& value) {
    static const QString special = QStringLiteral(",+=\"\r\n<>#;");
    bool needs = !value.isEmpty() && (value.front() == QLatin1Char(' ') || value.back() == QLatin1Char(' '));
    for (QChar c : value)
        needs = needs || special.contains(c);
    if (!needs)
        return value;
    QString text = value;
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The result points into the certificate: it must not be freed and is valid only while the
// certificate lives.
const X509_NAME* nameOf(const X509* context, int flags) {
    return (flags & CERT_NAME_ISSUER_FLAG) ? X509_get_issuer_name(context) : X509_get_subject_name(context);
}

QString firstValue(const X509_NAME* name, int nid) {
    // Starting from -1 makes the search include entry 0.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    return valueText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

// Gives -1 for anything but a hex digit; lower case is accepted too, although MemToHex writes
// upper case.
int hexDigit(QChar c) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    return -1;
}

} // namespace

// Bytes 01 AF with a blank as separator give "01 AF", or "AF 01" when reversed; the digits within
// a byte keep their order. A count of 0 gives empty text.
QString MemToHex(const void* p, int count, const QString& separator, bool reverse) {
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(p);
    QString text;
    text.reserve(count * 2 + qMax(count - 1, 0) * separator.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        const unsigned char byte = bytes[reverse ? count - 1 - i : i];
        text += QLatin1Char(digits[byte >> 4]);
        text += QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

QString MemToHex(const QByteArray& bytes, const QString& separator, bool reverse) {
    return MemToHex(bytes.constData(), int(bytes.size()), separator, reverse);
}

// Both digits of a pair are checked before they are combined, since a -1 would otherwise be
// shifted into the byte. Reversed, "01AF" gives the bytes AF 01. Empty text gives an empty array.
QByteArray HexToMem(const QString& text, bool reverse) {
    if (text.size() % 2 != 0)
        throw plat::Exception(SInvalidHexString);
    QByteArray bytes(text.size() / 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            throw plat::Exception(SInvalidHexString);
        bytes[reverse ? bytes.size() - 1 - i : i] = char((high << 4) | low);
    }
    return bytes;
}

// The type is an ASN.1 tag number, as valueText switches on it; one that is not a string type
// takes the "#" form.
QString WCertRDNValueToStr(int valueType, const QByteArray& value) {
    ASN1_STRING* string = ASN1_STRING_type_new(valueType);
    if (!string)
        return {};
    ASN1_STRING_set(string, value.constData(), int(value.size()));
    const QString text = valueText(string);
    ASN1_STRING_free(string);
    return text;
}

QString NameToStr(const X509_NAME* name, int strType) {
    QString text;
    // Entries of one multi-valued relative name share a set number. Sets 0, 1, 1, 2 therefore give
    // "a, b + c, d".
    int previousSet = -1;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int set = X509_NAME_ENTRY_set(entry);
        if (i > 0)
            text += set == previousSet ? QStringLiteral(" + ") : QStringLiteral(", ");
        previousSet = set;
        const QString value = valueText(X509_NAME_ENTRY_get_data(entry));
        if (strType == CERT_SIMPLE_NAME_STR)
            text += quoted(value);
        else
            text += keyOf(X509_NAME_ENTRY_get_object(entry), strType) + QLatin1Char('=') + quoted(value);
    }
    return text;
}

QString NameToStr(const QByteArray& nameDer, int strType) {
    // d2i_X509_NAME advances the pointer it is given, hence the separate variable.
    const auto* p = reinterpret_cast<const unsigned char*>(nameDer.constData());
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, long(nameDer.size()));
    if (!name)
        RaiseDecodeError(QStringLiteral("X.500 name"));
    const QString text = NameToStr(name, strType);
    X509_NAME_free(name);
    return text;
}

namespace {

// Splits the X.500 text into (key, value, starts a new relative name) items.
struct TNameItem {
    QString Key;
    QString Value;
    bool NewSet = true;
};

// For CN=A + O=B, C=RU the items are CN (new name), O (same name as CN) and C (new name). On
// false, items may already hold the pairs read before the error.
bool parseName(const QString& text, QList<TNameItem>& items) {
    qsizetype at = 0;
    bool newSet = true;
    const auto skipBlanks = [&] {
        while (at < text.size() && text[at] == QLatin1Char(' '))
            ++at;
    };
    while (true) {
        skipBlanks();
        // Empty or blank text is accepted with no items, and so is a separator at the very end, as
        // in "CN=A,".
        if (at >= text.size())
            return !items.isEmpty() || text.trimmed().isEmpty();
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        if (equals < 0)
            return false;
        TNameItem item;
        item.Key = text.mid(at, equals - at).trimmed();
        item.NewSet = newSet;
        at = equals + 1;
        skipBlanks();
        if (at < text.size() && text[at] == QLatin1Char('"')) {
            ++at;
            while (true) {
                if (at >= text.size())
                    return false;
                if (text[at] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote in the value; a single one closes it.
                    // Text that ends before the closing quote is refused.
                    if (at + 1 < text.size() && text[at + 1] == QLatin1Char('"')) {
                        item.Value += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item.Value += text[at++];
            }
            skipBlanks();
        } else {
            const qsizetype start = at;
            // An unquoted value runs to the next separator, so a comma, semicolon or plus sign
            // inside a value needs quotes.
            while (at < text.size() && !QStringLiteral(",;+").contains(text[at]))
                ++at;
            item.Value = text.mid(start, at - start).trimmed();
        }
        if (item.Key.isEmpty())
            return false;
        items.append(item);
        if (at >= text.size())
            return true;
        // Only a plus sign joins the next item to the current relative name. After a quoted value
        // any other character here, as in CN="A"B, is an error.
        newSet = text[at] != QLatin1Char('+');
        if (!QStringLiteral(",;+").contains(text[at]))
            return false;
        ++at;
    }
}

// Keys match without regard to case. A text that is neither a table key nor a dotted identifier,
// such as FOO, gives null, because the final argument 1 stops libcrypto from trying its own names.
// The caller frees the object.
ASN1_OBJECT* objectOfKey(const QString& key) {
    QString id;
    if (key.startsWith(QLatin1String("OID."), Qt::CaseInsensitive))
        id = key.mid(4);
    for (const TRdnKey& known : rdnKeys)
        if (id.isEmpty() && key.compare(QLatin1String(known.Key), Qt::CaseInsensitive) == 0)
            id = QLatin1String(known.ObjectId);
    if (id.isEmpty())
        id = key; // a dotted identifier as it stands
    return OBJ_txt2obj(id.toLatin1().constData(), 1);
}

} // namespace

// nameDer is assigned only after the whole name has been encoded, so a false result leaves it as
// it was.
bool StrToName(const QString& text, QByteArray& nameDer, int /*strType*/) {
    QList<TNameItem> items;
    if (!parseName(text, items))
        return false;
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    for (const TNameItem& item : items) {
        ASN1_OBJECT* object = objectOfKey(item.Key);
        if (!object) {
            TakeOpenSSLError();
            return false;
        }
        const QByteArray value = item.Value.toUtf8();
        // Position -1 appends. Set 0 opens a new relative name and -1 joins the previous one; the
        // first item is always marked new, so there is a previous one to join. With MBSTRING_UTF8
        // libcrypto picks the string type itself and applies its size limits, so C=RUS is refused
        // where C=RU passes.
        const bool added =
            X509_NAME_add_entry_by_OBJ(name.get(), object, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.constData()),
                                       int(value.size()), -1, item.NewSet ? 0 : -1) == 1;
        // The entry holds its own copy of the object, so it can be released whether or not the
        // addition worked.
        ASN1_OBJECT_free(object);
        if (!added) {
            TakeOpenSSLError();
            return false;
        }
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(name.get(), &der);
    if (length < 0) {
        TakeOpenSSLError();
        return false;
    }
    nameDer = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return true;
}

// An attribute that is present but reads as empty is passed over like an absent one. The count
// check guards the last step, which needs an entry 0.
QString GetNameString(const X509* context, int flags) {
    const X509_NAME* name = nameOf(context, flags);
    for (int nid :
         {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const QString value = firstValue(name, nid);
        if (!value.isEmpty())
            return value;
    }
    if (X509_NAME_entry_count(name) == 0)
        return {};
    return valueText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0)));
}

QString GetSubjectNameString(const X509* context) {
    return GetNameString(context, 0);
}

QString GetIssuerNameString(const X509* context) {
    return GetNameString(context, CERT_NAME_ISSUER_FLAG);
}

QString GetAttrString(const X509* context, const char* objectId) {
    ASN1_OBJECT* object = OBJ_txt2obj(objectId, 1);
    if (!object)
        return {};
    const X509_NAME* name = X509_get_subject_name(context);
    const int index = X509_NAME_get_index_by_OBJ(name, object, -1);
    ASN1_OBJECT_free(object);
    return index < 0 ? QString() : valueText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

} // namespace nux
