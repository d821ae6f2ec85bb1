/*
 * Makes certificates and keys from a recipe, and inspects signatures with OpenSSL. MakeCertificate
 * generates a key, fills in the fields, appends hand-encoded DER extensions and signs last; DerTlv
 * is the building block of those encodings. GOST keys depend on an engine that is loaded once and
 * shared by the whole process. The inspection functions each parse the signature anew and treat
 * unreadable input as a negative or empty result, except where a signer is taken for granted.
 */
#define OPENSSL_SUPPRESS_DEPRECATED // the gost engine is reached through the ENGINE interface

#include "CertFactory.h"

#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace nux::test {

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Turns a failed OpenSSL call into an exception carrying the earliest queued error. The queue is
// emptied afterwards, so that leftovers do not show up in a later message.
void check(bool ok, const char* what) {
    if (!ok) {
        char text[256] = "";
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        ERR_clear_error();
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// Null until LoadGostEngine succeeds. Returning a reference lets that function set the pointer,
// and the static inside avoids any dependence on initialization order.
ENGINE*& gostEngine() {
    static ENGINE* engine = nullptr;
    return engine;
}

TKey newKey(TTestKey kind) {
    EVP_PKEY* key = nullptr;
    if (kind == TTestKey::Rsa) {
        key = EVP_RSA_gen(1024);
    } else {
        check(LoadGostEngine(), "gost engine");
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(NID_id_GostR3410_2001, gostEngine()), EVP_PKEY_CTX_free);
        // The chain keeps the required order: the parameter set can be chosen after keygen_init
        // and must be there before the key is generated.
        check(context && EVP_PKEY_keygen_init(context.get()) > 0 &&
                  EVP_PKEY_CTX_ctrl_str(context.get(), "paramset", "A") > 0 &&
                  EVP_PKEY_keygen(context.get(), &key) > 0,
              "GOST key");
    }
    // Covers the RSA branch, whose result has not been tested yet.
    check(key != nullptr, "key");
    return TKey(key, EVP_PKEY_free);
}

// Position -1 with set 0 appends each entry as a separate name component, so the order of the list
// is the order in the certificate.
void fillName(X509_NAME* name, const std::vector<std::pair<QString, QString>>& entries) {
    for (const auto& [field, value] : entries) {
        const QByteArray utf8 = value.toUtf8();
        check(X509_NAME_add_entry_by_txt(name, field.toLatin1().constData(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(utf8.constData()),
                                         int(utf8.size()), -1, 0) == 1,
              "name entry");
    }
}

QByteArray nameDer(const std::vector<std::pair<QString, QString>>& entries) {
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    fillName(name.get(), entries);
    // Given a null pointer, the i2d function allocates the buffer itself, which is why it is
    // copied and then released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(name.get(), &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// Drops the tag byte and a one-byte length, which holds for contents under 128 bytes. For
// 1.2.643.2.2.9 the encoding is 06 06 2A 85 03 02 02 09, and the last six bytes are returned.
QByteArray oidContents(const char* dotted) {
    ASN1_OBJECT* object = OBJ_txt2obj(dotted, 1);
    unsigned char* der = nullptr;
    const int length = i2d_ASN1_OBJECT(object, &der);
    QByteArray bytes(reinterpret_cast<const char*>(der) + 2, length - 2);
    OPENSSL_free(der);
    ASN1_OBJECT_free(object);
    return bytes;
}

// The value must be finished DER; it is wrapped in an OCTET STRING and marked as not critical.
// X509_add_ext stores a copy, so the three objects made here are freed here.
void addExtension(X509* certificate, const char* oid, const QByteArray& value) {
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    ASN1_OCTET_STRING* data = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(data, reinterpret_cast<const unsigned char*>(value.constData()), int(value.size()));
    X509_EXTENSION* extension = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, data);
    check(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
    ASN1_OCTET_STRING_free(data);
    ASN1_OBJECT_free(object);
}

// DER integers are signed, so a magnitude whose top bit is set needs a zero byte in front: 9C41
// becomes 009C41, while 41 stays as it is. Empty input stays empty.
QByteArray integerContents(const QByteArray& magnitude) {
    QByteArray contents = magnitude;
    if (!contents.isEmpty() && (quint8(contents[0]) & 0x80))
        contents.prepend('\0');
    return contents;
}

void addAuthorityKeyId(X509* certificate, const TCertRecipe& recipe) {
    // A recipe without an issuer describes a self-issued certificate.
    const auto& issuer = recipe.Issuer.empty() ? recipe.Subject : recipe.Issuer;
    const QByteArray issuerName = nameDer(issuer);
    QByteArray fields = DerTlv(0x80, recipe.AuthorityKeyIdKey);
    // In V1 the implicit tag replaces the header of the name, so its two bytes are cut off; this
    // requires name contents shorter than 128 bytes. The newer form keeps the name whole inside a
    // directoryName, because a CHOICE is tagged explicitly.
    if (recipe.AuthorityKeyId == TAuthorityKeyIdVersion::V1)
        fields += DerTlv(0xA1, issuerName.mid(2)); // [1] IMPLICIT Name
    else
        fields += DerTlv(0xA1, DerTlv(0xA4, issuerName)); // [1] GeneralNames { directoryName }
    if (!recipe.AuthorityKeyIdSerial.isEmpty())
        fields += DerTlv(0x82, integerContents(recipe.AuthorityKeyIdSerial));
    addExtension(certificate, recipe.AuthorityKeyId == TAuthorityKeyIdVersion::V1 ? "2.5.29.1" : "2.5.29.35",
                 DerTlv(0x30, fields));
}

// The two forms are independent, and an unset option adds no extension. In the old form the 6 is
// the count of unused low bits in the BIT STRING, so the top two bits of the value carry meaning.
// In the new form a false CA flag gives an empty SEQUENCE, since DER omits default values.
void addBasicConstraints(X509* certificate, const TCertRecipe& recipe) {
    if (recipe.BasicConstraintsV1)
        addExtension(certificate, "2.5.29.10",
                     DerTlv(0x30, DerTlv(0x03, QByteArray(1, char(6)) +
                                                   QByteArray(1, char(*recipe.BasicConstraintsV1)))));
    if (recipe.BasicConstraintsCA)
        addExtension(
            certificate, "2.5.29.19",
            DerTlv(0x30, *recipe.BasicConstraintsCA ? DerTlv(0x01, QByteArray(1, char(0xFF))) : QByteArray()));
}

void addExtensions(X509* certificate, const TCertRecipe& recipe) {
    // The recipe decides whether the key identifier goes before or after the basic constraints, so
    // parsers can be tested with both orders.
    if (recipe.AuthorityKeyIdFirst && recipe.AuthorityKeyId != TAuthorityKeyIdVersion::None)
        addAuthorityKeyId(certificate, recipe);
    addBasicConstraints(certificate, recipe);
    if (!recipe.AuthorityKeyIdFirst && recipe.AuthorityKeyId != TAuthorityKeyIdVersion::None)
        addAuthorityKeyId(certificate, recipe);
    if (!recipe.CrlUrls.empty()) {
        // Each URL gets its own distribution point: a SEQUENCE holding [0] distributionPoint, [0]
        // fullName and the URI as tag 0x86.
        QByteArray points;
        for (const QString& url : recipe.CrlUrls)
            points += DerTlv(0x30, DerTlv(0xA0, DerTlv(0xA0, DerTlv(0x86, url.toLatin1()))));
        addExtension(certificate, "2.5.29.31", DerTlv(0x30, points));
    }
    if (recipe.SignTool) {
        // The recipe sets the first of four strings; the other three are fixed filler.
        QByteArray tools = DerTlv(0x0C, recipe.SignTool->toUtf8());
        for (const char* other : {"CA tool", "sign tool certificate", "CA tool certificate"})
            tools += DerTlv(0x0C, other);
        addExtension(certificate, "1.2.643.100.112", DerTlv(0x30, tools));
    }
    if (!recipe.EnhancedKeyUsage.empty()) {
        QByteArray usages;
        for (const QString& id : recipe.EnhancedKeyUsage)
            usages += DerTlv(0x06, oidContents(id.toLatin1().constData()));
        addExtension(certificate, "2.5.29.37", DerTlv(0x30, usages));
    }
}

using TCms = std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)>;

// The parser moves the pointer it is given, hence the local copy. Unreadable bytes give an empty
// TCms, which callers have to test.
TCms readCms(const QByteArray& cms) {
    const auto* p = reinterpret_cast<const unsigned char*>(cms.constData());
    return TCms(d2i_CMS_ContentInfo(nullptr, &p, long(cms.size())), CMS_ContentInfo_free);
}

} // namespace

// Success is remembered, while a failure is not, so a later call tries again.
bool LoadGostEngine() {
    if (gostEngine())
        return true;
    ENGINE* engine = ENGINE_by_id("gost");
    // ENGINE_by_id and ENGINE_init each take a reference. After a failed init the first is given
    // back; after success both are kept for the life of the process.
    if (!engine || !ENGINE_init(engine)) {
        if (engine)
            ENGINE_free(engine);
        ERR_clear_error();
        return false;
    }
    // As the default, the engine also serves calls that do not name it, such as the digest lookup
    // by name and the verification of GOST signatures.
    ENGINE_set_default(engine, ENGINE_METHOD_PKEY_METHS | ENGINE_METHOD_PKEY_ASN1_METHS |
                                   ENGINE_METHOD_DIGESTS | ENGINE_METHOD_CIPHERS);
    gostEngine() = engine;
    return true;
}

QByteArray DerTlv(quint8 tag, const QByteArray& contents) {
    QByteArray bytes(1, char(tag));
    const qsizetype length = contents.size();
    // Lengths up to 127 take one byte. Longer ones start with 0x80 plus the number of length
    // bytes, highest first: 300 is 0x12C and is written 82 01 2C.
    if (length < 0x80) {
        bytes += char(length);
    } else {
        QByteArray digits;
        for (qsizetype rest = length; rest > 0; rest >>= 8)
            digits.prepend(char(rest & 0xFF));
        bytes += char(0x80 | digits.size());
        bytes += digits;
    }
    return bytes + contents;
}

// The certificate is signed with its own key even when the recipe names another issuer, so a
// foreign issuer is a matter of names and not of a real chain.
TTestCertificate MakeCertificate(const TCertRecipe& recipe) {
    const TKey key = newKey(recipe.Key);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    // Versions count from zero: 2 stands for X.509 v3, which extensions require.
    X509_set_version(certificate.get(), 2);
    BIGNUM* serial = BN_bin2bn(reinterpret_cast<const unsigned char*>(recipe.Serial.constData()),
                               int(recipe.Serial.size()), nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
    BN_free(serial);
    fillName(X509_get_subject_name(certificate.get()), recipe.Subject);
    fillName(X509_get_issuer_name(certificate.get()), recipe.Issuer.empty() ? recipe.Subject : recipe.Issuer);
    // UTCTime has a two-digit year, so 2005 gives 05 and the whole value is 050301101500Z.
    const QByteArray notBefore =
        QByteArray::number(recipe.ValidFromYear % 100).rightJustified(2, '0') + "0301101500Z";
    check(ASN1_TIME_set_string(X509_getm_notBefore(certificate.get()), notBefore.constData()) == 1,
          "validity");
    check(ASN1_TIME_set_string(X509_getm_notAfter(certificate.get()), "351231235959Z") == 1, "validity");
    X509_set_pubkey(certificate.get(), key.get());
    addExtensions(certificate.get(), recipe);
    // The GOST digest is found by name because newKey has loaded the engine by this point.
    const EVP_MD* md = recipe.Key == TTestKey::Rsa ? EVP_sha256() : EVP_get_digestbyname("md_gost94");
    // Signing covers everything set so far, so any further field or extension has to be added
    // above this line.
    check(md && X509_sign(certificate.get(), key.get(), md) > 0, "certificate signature");

    TTestCertificate result;
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    result.Der = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem.get(), &data);
    // The bytes belong to the BIO, so they are copied before it is released.
    result.KeyPem = QByteArray(data, size);
    result.SerialHex = QString::fromLatin1(integerContents(recipe.Serial).toHex().toUpper());
    return result;
}

// Pass content for a detached signature and null for an attached one. The given certificate is
// used to find the signer, so the signature need not contain it.
bool VerifyCms(const QByteArray& cms, const QByteArray& certificate, const QByteArray* content,
               QByteArray* attachedContent) {
    const TCms info = readCms(cms);
    if (!info)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(certificate.constData());
    X509* signer = d2i_X509(nullptr, &p, long(certificate.size()));
    STACK_OF(X509)* certificates = sk_X509_new_null();
    // The stack takes over the certificate, and sk_X509_pop_free later releases both.
    sk_X509_push(certificates, signer);
    X509_STORE* store = X509_STORE_new();
    BIO* in = content ? BIO_new_mem_buf(content->constData(), int(content->size())) : nullptr;
    BIO* out = BIO_new(BIO_s_mem());
    // The store is empty and no chain is built: the answer concerns the digest and the signature
    // alone. CMS_BINARY stops line endings from being converted, which would change the bytes
    // being checked.
    const bool ok =
        CMS_verify(info.get(), certificates, store, in, out, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
    // Filled even when verification fails, with whatever was written by then, so the return value
    // has to be consulted as well.
    if (attachedContent) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        *attachedContent = QByteArray(data, size);
    }
    BIO_free(out);
    BIO_free(in);
    X509_STORE_free(store);
    sk_X509_pop_free(certificates, X509_free);
    // Failed verification is an expected outcome here, and its errors must not surface in a later
    // check.
    ERR_clear_error();
    return ok;
}

// Unreadable input and a signature without certificates both give 0.
int CmsCertificateCount(const QByteArray& cms) {
    const TCms info = readCms(cms);
    STACK_OF(X509)* certificates = info ? CMS_get1_certs(info.get()) : nullptr;
    const int count = certificates ? sk_X509_num(certificates) : 0;
    // CMS_get1_certs adds a reference to each certificate, so the elements are released together
    // with the stack. A null stack is accepted.
    sk_X509_pop_free(certificates, X509_free);
    return count;
}

bool CmsHasSigningCertificateV2(const QByteArray& cms) {
    const TCms info = readCms(cms);
    if (!info)
        return false;
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(info.get());
    // With any number of signers other than one the answer is false, so the attribute found below
    // belongs to the sole signer.
    if (sk_CMS_SignerInfo_num(signers) != 1)
        return false;
    return CMS_signed_get_attr_by_NID(sk_CMS_SignerInfo_value(signers, 0),
                                      NID_id_smime_aa_signingCertificateV2, -1) >= 0;
}

QString CmsDigestAlgorithm(const QByteArray& cms) {
    const TCms info = readCms(cms);
    if (!info)
        return {};
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(info.get());
    X509_ALGOR* digest = nullptr;
    // Takes the first signer, so the signature must have at least one. The algorithm is borrowed
    // from info and is not freed here.
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, nullptr, &digest, nullptr);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, digest);
    char text[64];
    // The last argument asks for the dotted form even if OpenSSL knows a name for the algorithm.
    OBJ_obj2txt(text, sizeof text, object, 1);
    return QString::fromLatin1(text);
}

} // namespace nux::test
