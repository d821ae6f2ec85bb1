// The certificate texts the login and signing code reads, and the DES stream routine, each
// beside libcrypto doing the same work directly. Compare the pairs: Ours/X against Peer/X.

#define OPENSSL_SUPPRESS_DEPRECATED // single DES exists only in the low-level interface

#include "crypto/NCrypto.Cert.h"
#include "crypto/TurboCryptUtils.h"

#include "platform/Classes.h"

#include <benchmark/benchmark.h>

#include <openssl/bn.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// A self-signed RSA certificate with the subject a qualified certificate carries.
QByteArray sampleCertificate() {
    // Built on the first call and kept, so key generation and signing happen once and both
    // certificate benchmarks read the same DER bytes. Each calls this before its loop, which keeps
    // that cost out of the timing.
    static const QByteArray der = [] {
        EVP_PKEY* key = EVP_RSA_gen(1024);
        X509* certificate = X509_new();
        // The version field counts from zero, so 2 means X.509 v3.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 0x7A3F10C2);
        X509_NAME* name = X509_get_subject_name(certificate);
        const char* fields[][2] = {{"CN", "Иванов Иван Иванович"}, {"SN", "Иванов"},
                                   {"GN", "Иван Иванович"},        {"title", "Главный бухгалтер"},
                                   {"O", "ООО Ромашка"},           {"C", "RU"},
                                   {"ST", "Московская область"},   {"L", "Москва"},
                                   {"street", "ул. Ленина, д. 1"}, {"1.2.643.3.131.1.1", "001234567890"}};
        // Length -1 makes OpenSSL measure the string itself; position -1 with set 0 appends each
        // entry as an RDN of its own, so the name keeps the array's order. The dotted OID is the
        // attribute the peer reads back as NID_INN.
        for (const auto& field : fields)
            X509_NAME_add_entry_by_txt(name, field[0], MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(field[1]), -1, -1, 0);
        // The issuer is a copy of the name as it stands now, so this must follow the loop. The
        // name pointer itself belongs to the certificate and is not freed here.
        X509_set_issuer_name(certificate, name);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        // The signature covers the fields set above, so it has to come after all of them.
        X509_sign(certificate, key, EVP_sha256());
        unsigned char* bytes = nullptr;
        // Given a null pointer, i2d_X509 allocates the buffer. QByteArray copies it, so it can be
        // freed before returning.
        const int length = i2d_X509(certificate, &bytes);
        QByteArray result(reinterpret_cast<const char*>(bytes), length);
        OPENSSL_free(bytes);
        X509_free(certificate);
        EVP_PKEY_free(key);
        return result;
    }();
    return der;
}

void Ours_CertificateTexts(benchmark::State& state) {
    const QByteArray der = sampleCertificate();
    for (auto _ : state) {
        // Opened inside the loop, as the peer calls d2i_X509 in its own, so both sides count it.
        const nux::ICertificateInfoPtr info = nux::TCertServices::GetCertificateInfo(der);
        benchmark::DoNotOptimize(info->GetSerialNumber());
        benchmark::DoNotOptimize(info->GetIssuerFullName());
        benchmark::DoNotOptimize(info->GetSubjectName());
        benchmark::DoNotOptimize(info->GetAssigneeName());
        benchmark::DoNotOptimize(info->GetSubjectOrg());
        benchmark::DoNotOptimize(info->GetFullAddress());
        benchmark::DoNotOptimize(info->GetSubjectINN());
    }
}

QString peerText(X509_NAME* name, int nid) {
    char text[256];
    // A missing attribute gives -1 and becomes a null QString. Otherwise the length leaves out the
    // closing NUL, so at most 255 bytes are returned.
    const int length = X509_NAME_get_text_by_NID(name, nid, text, sizeof text);
    return length < 0 ? QString() : QString::fromUtf8(text, length);
}

void Peer_CertificateTexts(benchmark::State& state) {
    const QByteArray der = sampleCertificate();
    for (auto _ : state) {
        // d2i_X509 moves this pointer past what it parsed, so it is set again on each pass.
        const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
        X509* certificate = d2i_X509(nullptr, &p, long(der.size()));
        BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr);
        char* hex = BN_bn2hex(serial);
        benchmark::DoNotOptimize(QString::fromLatin1(hex));
        OPENSSL_free(hex);
        BN_free(serial);
        BIO* out = BIO_new(BIO_s_mem());
        // Clearing ASN1_STRFLGS_ESC_MSB leaves bytes above 127 as they are instead of escaping
        // them as hex, so the Cyrillic text reaches fromUtf8 intact.
        X509_NAME_print_ex(out, X509_get_issuer_name(certificate), 0,
                           XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
        char* data = nullptr;
        // The data still belongs to the BIO, so the QString must be made before BIO_free.
        const long size = BIO_get_mem_data(out, &data);
        benchmark::DoNotOptimize(QString::fromUtf8(data, size));
        BIO_free(out);
        X509_NAME* subject = X509_get_subject_name(certificate);
        benchmark::DoNotOptimize(peerText(subject, NID_commonName));
        benchmark::DoNotOptimize(peerText(subject, NID_surname) + ' ' + peerText(subject, NID_givenName));
        benchmark::DoNotOptimize(peerText(subject, NID_organizationName));
        benchmark::DoNotOptimize(
            QStringList{peerText(subject, NID_countryName), peerText(subject, NID_stateOrProvinceName),
                        peerText(subject, NID_localityName), peerText(subject, NID_streetAddress)}
                .join(", "));
        benchmark::DoNotOptimize(peerText(subject, NID_INN));
        X509_free(certificate);
    }
}

constexpr nux::TDESKey desKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

QByteArray desCipher() {
    // 65536 bytes make 8192 whole DES blocks; the peer's loop steps by 8 and relies on there being
    // no remainder.
    QByteArray blocks(64 * 1024, 'x');
    blocks[blocks.size() - 1] = 7; // the count byte of the last block
    return blocks;
}

void Ours_DESDecrypt64K(benchmark::State& state) {
    const QByteArray cipher = desCipher();
    plat::TMemoryStream in;
    in.WriteBuffer(cipher.constData(), cipher.size());
    for (auto _ : state) {
        // A new stream on each pass keeps output from piling up; the peer allocates its buffer
        // anew too.
        plat::TMemoryStream out;
        try {
            nux::DESDecrypt(in, out, desKey);
        } catch (const plat::Exception&) {
            // the count byte of random cipher text is mostly out of range: the work is done
        }
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetBytesProcessed(state.iterations() * cipher.size());
}

void Peer_DESDecrypt64K(benchmark::State& state) {
    const QByteArray cipher = desCipher();
    DES_cblock keyBlock;
    std::copy(desKey.begin(), desKey.end(), keyBlock);
    DES_key_schedule schedule;
    // Takes the key without parity or weak-key checks. The schedule is made once, outside the
    // timing, while the other side passes the raw key on every call.
    DES_set_key_unchecked(&keyBlock, &schedule);
    for (auto _ : state) {
        QByteArray out(cipher.size(), '\0');
        // Each block is decrypted alone, with no chaining, and the count byte is not looked at.
        for (qsizetype at = 0; at < cipher.size(); at += 8)
            DES_ecb_encrypt(reinterpret_cast<DES_cblock*>(const_cast<char*>(cipher.constData()) + at),
                            reinterpret_cast<DES_cblock*>(out.data() + at), &schedule, DES_DECRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * cipher.size());
}

// No manual time here: the library times the whole loop body, including making and freeing
// objects.
BENCHMARK(Ours_CertificateTexts);
BENCHMARK(Peer_CertificateTexts);
BENCHMARK(Ours_DESDecrypt64K);
BENCHMARK(Peer_DESDecrypt64K);

} // namespace
