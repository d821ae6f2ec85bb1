// A crypto adapter library for tests and for machines without a commercial GOST provider. It
// signs for real with GOST R 34.10-2001 and GOST R 34.11-94 through OpenSSL's gost engine:
// CMS (PKCS #7) signed data, detached or attached, with or without the signer's certificate,
// and CAdES-BES. The private key of a certificate is the PEM file <serial>.key in the key
// folder (TestAdapter_SetKeyFolder), <serial> being the serial number in upper-case hex.
//
// Besides the two exports of every adapter it exports a journal of the calls it received and
// a way to make the next call of a method fail, so that tests can see both sides.

#define OPENSSL_SUPPRESS_DEPRECATED // the gost engine is reached through the ENGINE interface

#include "crypto/NCrypto.Orlix.Intf.h"

#include <openssl/cms.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the library is built with hidden symbols.
#define ADAPTER_EXPORT extern "C" __attribute__((visibility("default")))

using namespace nux;

namespace {

// An error waiting for the next call of one method. With Abort set, Code and Message are not used.
struct TFailure {
    std::uint32_t Code = 0;
    std::u16string Message;
    bool Abort = false;
};

// What all providers and the exported functions share in the process. Mutex guards everything here
// but LiveProviders, which is atomic. The mutex is not recursive, so code that holds it must not
// call record or another function that locks it.
struct TAdapterState {
    std::mutex Mutex;
    std::vector<std::string> Journal;
    // Backs the pointer that TestAdapter_Journal returns, so it has to outlive that call.
    std::string JournalText;
    // Keyed by method name, which allows one waiting failure per method.
    std::map<std::string, TFailure> Failures;
    std::string KeyFolder;
    std::atomic<int> LiveProviders{0};
    ENGINE* Engine = nullptr;
};

TAdapterState& state() {
    // Constructed on the first call, in a thread-safe way, so it does not depend on the order in
    // which other static objects are initialized.
    static TAdapterState instance;
    return instance;
}

// Converts UTF-16 to UTF-8 up to the terminating zero; a null pointer gives an empty string.
std::string utf8(const char16_t* text) {
    std::string result;
    if (!text)
        return result;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // Looking at p[1] stays within the text, because at the last character it is the
        // terminating zero. A half without its partner is encoded alone in three bytes.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            result += char(c);
        } else if (c < 0x800) {
            // For U+0416 the bytes are 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96.
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += char(0xE0 | (c >> 12));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        } else {
            result += char(0xF0 | (c >> 18));
            result += char(0x80 | ((c >> 12) & 0x3F));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// Makes one UTF-16 unit of each byte, without decoding UTF-8, so the text is expected to be ASCII.
std::u16string wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Takes the lock itself; the caller must not hold it.
void record(const std::string& line) {
    std::lock_guard lock(state().Mutex);
    state().Journal.push_back(line);
}

std::string hex(std::uint32_t value) {
    // The longest result, 0xFFFFFFFF, needs 11 characters with the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Reports an injected failure for the method; true when there was one.
bool injectedFailure(ICallContext* ctx, const std::string& method) {
    // The failure is copied out and erased under the lock, so it strikes once. The context is
    // called only after the lock is released. Callers record the call first, so a call made to
    // fail still appears in the journal.
    TFailure failure;
    {
        std::lock_guard lock(state().Mutex);
        const auto found = state().Failures.find(method);
        if (found == state().Failures.end())
            return false;
        failure = found->second;
        state().Failures.erase(found);
    }
    if (failure.Abort)
        ctx->SetAbortError();
    else
        ctx->SetError(failure.Code, failure.Message.c_str());
    return true;
}

std::string openSSLReason() {
    // Takes the oldest entry of the thread's error queue, usually the root cause, and drops the
    // rest so that they cannot be reported as the reason for a later failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "no reason given";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Must succeed before anything that needs a GOST algorithm. Success is remembered for the process;
// a failure is not, so the next call tries again.
bool ensureEngine(ICallContext* ctx) {
    std::lock_guard lock(state().Mutex);
    if (state().Engine)
        return true;
    ENGINE* engine = ENGINE_by_id("gost");
    // ENGINE_by_id gives a structural reference, which is released when initialization fails. On
    // success the engine stays referenced through the shared state.
    if (!engine || !ENGINE_init(engine)) {
        if (engine)
            ENGINE_free(engine);
        ctx->SetError(ERR_CODE_QEL_CRYPTO,
                      wide("The gost engine of OpenSSL is not available: " + openSSLReason()).c_str());
        return false;
    }
    // Later calls pass no engine when they read a PEM key, look up md_gost94 or sign; registering
    // the engine as the default is what leads them to it.
    ENGINE_set_default(engine, ENGINE_METHOD_PKEY_METHS | ENGINE_METHOD_PKEY_ASN1_METHS |
                                   ENGINE_METHOD_DIGESTS | ENGINE_METHOD_CIPHERS);
    state().Engine = engine;
    return true;
}

// Returns void so that methods returning void can report and leave in one statement.
void failWith(ICallContext* ctx, std::uint32_t code, const std::string& text) {
    ctx->SetError(code, wide(text).c_str());
}

// A copy of the text in memory of the call's context.
const char16_t* contextText(ICallContext* ctx, const std::string& ascii) {
    auto* text = static_cast<char16_t*>(ctx->Alloc(std::uint32_t(ascii.size() + 1), sizeof(char16_t)));
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9 and not
    // 0xFFE9 where char is signed.
    for (size_t i = 0; i < ascii.size(); ++i)
        text[i] = char16_t(static_cast<unsigned char>(ascii[i]));
    return text;
}

std::string base64(const unsigned char* bytes, int length) {
    // Four characters for each started group of three bytes, plus one for the zero that
    // EVP_EncodeBlock appends. Ten bytes need 4 * 4 + 1 = 17, of which 16 are text; the resize
    // cuts off the zero.
    std::string text(size_t(4 * ((length + 2) / 3) + 1), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, length);
    text.resize(size_t(written));
    return text;
}

using TX509 = std::unique_ptr<X509, decltype(&X509_free)>;
using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TBio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Needs ensureEngine to have succeeded. The parameter set has to be chosen between keygen_init and
// keygen. If a step fails the result holds null, which the caller must check.
TKey newGostKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> keyContext(
        EVP_PKEY_CTX_new_id(NID_id_GostR3410_2001, state().Engine), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (keyContext && EVP_PKEY_keygen_init(keyContext.get()) > 0 &&
        EVP_PKEY_CTX_ctrl_str(keyContext.get(), "paramset", "A") > 0)
        EVP_PKEY_keygen(keyContext.get(), &key);
    return TKey(key, EVP_PKEY_free);
}

// A provider counts its own references and deletes itself when the last one is released. Its
// working methods share a pattern: name the operation in the context, write the journal, let an
// injected failure end the call, then do the work. Errors go to the context, not out as
// exceptions.
class TProvider final : public IQelCryptoProvider {
public:
    TProvider(std::string name, std::uint32_t version) : FName(std::move(name)), FVersion(version) {
        // Paired with the decrement in Release, so tests can tell whether every provider was given
        // up.
        ++state().LiveProviders;
    }

    std::int32_t QueryInterface(const TAdapterGUID& iid, void** object) override {
        // The identifiers are compared byte by byte and one interface is recognized. The pointer
        // handed out carries its own reference, which the caller must release.
        if (std::memcmp(&iid, &IID_IQelCryptoProvider, sizeof iid) == 0) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++FRefCount; }
    std::uint32_t Release() override {
        // The count is kept in a local variable because after "delete this" no member may be read.
        // For the same reason the journal line, which uses FName, is written before the deletion.
        const std::uint32_t count = --FRefCount;
        if (count == 0) {
            record("Release " + FName);
            --state().LiveProviders;
            delete this;
        }
        return count;
    }

    void SetParam(ICallContext* ctx, const char16_t* name, const char16_t* value) override {
        ctx->SetOperation(u"SetParam");
        record("SetParam " + utf8(name) + "=" + utf8(value));
        if (injectedFailure(ctx, "SetParam"))
            return;
        // A later value for the same name replaces the earlier one. Names are not checked here;
        // sign and digest look up those they need.
        FParams[utf8(name)] = utf8(value);
    }

    void AddCertificate(ICallContext* ctx, const char16_t* issuer, const char16_t* serial,
                        const std::uint8_t* bytes, std::uint32_t length, std::uint32_t, std::int32_t,
                        const char16_t*) override {
        ctx->SetOperation(u"AddCertificate");
        record("AddCertificate " + utf8(serial) + " " + std::to_string(length));
        if (injectedFailure(ctx, "AddCertificate"))
            return;
        // d2i_X509 moves the pointer it is given past what it has read, so it gets a copy.
        const unsigned char* p = bytes;
        X509* certificate = d2i_X509(nullptr, &p, long(length));
        if (!certificate)
            return failWith(ctx, ERR_CODE_INVALID_PARAM,
                            "The certificate does not parse: " + openSSLReason());
        // A second certificate with the same issuer and serial is freed and the first stays. The
        // indexing operator would not compile here, since a TX509 cannot be made without its
        // deleter.
        FCertificates.emplace(key(issuer, serial), TX509(certificate, X509_free));
    }

    std::int32_t FindCertificate(ICallContext* ctx, const char16_t* issuer, const char16_t* serial,
                                 std::uint32_t, std::uint32_t) override {
        ctx->SetOperation(u"FindCertificate");
        record("FindCertificate " + utf8(serial));
        if (injectedFailure(ctx, "FindCertificate"))
            return 0;
        // Tells only whether AddCertificate stored this pair in this provider; no system store is
        // searched.
        return FCertificates.count(key(issuer, serial)) ? 1 : 0;
    }

    void SignDetached(ICallContext* ctx, const std::uint8_t* data, std::uint32_t length,
                      const char16_t* issuer, const char16_t* serial, std::uint32_t, std::uint32_t,
                      std::uint8_t** buffer, std::uint32_t* bufferLength) override {
        ctx->SetOperation(u"SignDetached");
        // Both signing methods differ only in the name and the detached flag. The journal and the
        // injected failure are handled inside sign, under the name passed.
        sign(ctx, "SignDetached", true, data, length, issuer, serial, buffer, bufferLength);
    }

    void SignAttached(ICallContext* ctx, const std::uint8_t* data, std::uint32_t length,
                      const char16_t* issuer, const char16_t* serial, std::uint32_t, std::uint32_t,
                      std::uint8_t** buffer, std::uint32_t* bufferLength) override {
        ctx->SetOperation(u"SignAttached");
        sign(ctx, "SignAttached", false, data, length, issuer, serial, buffer, bufferLength);
    }

    void CreateRequest(ICallContext* ctx, const char16_t* s1, std::uint32_t a2, std::uint32_t a3,
                       std::uint32_t a4, const char16_t* s5, TAdapterBool b6, const char16_t** id,
                       const char16_t** data, const char16_t** keyContainer) override {
        ctx->SetOperation(u"CreateRequest");
        record("CreateRequest " + utf8(s1) + " " + std::to_string(a2) + " " + std::to_string(a3) + " " +
               std::to_string(a4) + " " + utf8(s5) + " " + std::to_string(b6));
        if (injectedFailure(ctx, "CreateRequest"))
            return;
        // The subject consists of the common name from s1 alone; the other input arguments go no
        // further than the journal.
        std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> subject(X509_NAME_new(), X509_NAME_free);
        const std::string commonName = utf8(s1);
        // The first -1 lets OpenSSL measure the text itself; the last two arguments append the
        // entry as a new component of the name.
        X509_NAME_add_entry_by_txt(subject.get(), "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        request(ctx, subject.get(), id, data, keyContainer);
    }

    void CreateRequestByCert(ICallContext* ctx, const char16_t* issuer, const char16_t* serial,
                             TAdapterBool b, const char16_t** id, const char16_t** data,
                             const char16_t** keyContainer) override {
        ctx->SetOperation(u"CreateRequestByCert");
        record("CreateRequestByCert " + utf8(serial) + " " + std::to_string(b));
        if (injectedFailure(ctx, "CreateRequestByCert"))
            return;
        // Works only for a certificate given to this provider earlier through AddCertificate.
        const auto found = FCertificates.find(key(issuer, serial));
        if (found == FCertificates.end())
            return failWith(ctx, ERR_CODE_INVALID_PARAM, "The certificate is not known to the provider");
        // The name still belongs to the certificate and must not be freed; the request takes a
        // copy of it.
        request(ctx, X509_get_subject_name(found->second.get()), id, data, keyContainer);
    }

// Each reserved slot of the interface has to be overridden, or the class would stay abstract.
// These calls answer with an error and leave no journal line.
#define RESERVED(N)                                                                                          \
    void Reserved##N(ICallContext* ctx) override {                                                           \
        failWith(ctx, ERR_CODE_INVALID_PARAM, "Not supported");                                              \
    }
    RESERVED(3)
    RESERVED(8)
    RESERVED(10)
    RESERVED(11)
    RESERVED(12)
    RESERVED(13)
    RESERVED(14)
    RESERVED(15)
    RESERVED(18)
    RESERVED(19)
    RESERVED(20)
    RESERVED(21)
    RESERVED(22)
    RESERVED(23)
    RESERVED(24)
    RESERVED(25)
    RESERVED(26)
    RESERVED(27)
    RESERVED(28)
    RESERVED(29)
    RESERVED(30)
    RESERVED(31)
    RESERVED(32)
#undef RESERVED

private:
    // Private, so that a provider cannot live on the stack or be deleted from outside; Release is
    // the one way to end it.
    ~TProvider() = default;

    static std::string key(const char16_t* issuer, const char16_t* serial) {
        // The line break keeps issuer "ab" with serial "c" apart from "a" with "bc". The
        // comparison is by exact text: serials 0A and 0a are different keys.
        return utf8(issuer) + "\n" + utf8(serial);
    }

    std::string param(const std::string& name) const {
        // A parameter that was not set and one set to empty text look the same to the caller.
        const auto found = FParams.find(name);
        return found == FParams.end() ? std::string() : found->second;
    }

    // Returns null after reporting the error, so the caller only has to leave. GOST keys can be
    // decoded only once ensureEngine has registered the engine.
    TKey privateKey(ICallContext* ctx, const std::string& serial) {
        std::string folder;
        {
            // The folder is copied under the lock, which is released before the file is read.
            std::lock_guard lock(state().Mutex);
            folder = state().KeyFolder;
        }
        const std::string fileName = folder + "/" + serial + ".key";
        TBio file(BIO_new_file(fileName.c_str(), "r"), BIO_free);
        EVP_PKEY* key = file ? PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr;
        if (!key)
            failWith(ctx, 0,
                     "The private key of certificate " + serial + " cannot be read: " + openSSLReason());
        return TKey(key, EVP_PKEY_free);
    }

    const EVP_MD* digest(ICallContext* ctx) {
        // The identifier is expected in dotted form. The one for md_gost94 is mapped by name; for
        // others OBJ_txt2obj, with 1 as its second argument, accepts numbers and not names, so
        // "SHA256" is reported as unknown.
        const std::string id = param("HASH_ALG_ID");
        const EVP_MD* md = nullptr;
        if (id == "1.2.643.2.2.9")
            md = EVP_get_digestbyname("md_gost94");
        else if (ASN1_OBJECT* object = OBJ_txt2obj(id.c_str(), 1)) {
            md = EVP_get_digestbyobj(object);
            ASN1_OBJECT_free(object);
        }
        if (!md)
            failWith(ctx, ERR_CODE_INVALID_PARAM, "Unknown hash algorithm \"" + id + "\"");
        return md;
    }

    void sign(ICallContext* ctx, const std::string& method, bool detached, const std::uint8_t* data,
              std::uint32_t length, const char16_t* issuer, const char16_t* serial, std::uint8_t** buffer,
              std::uint32_t* bufferLength) {
        *buffer = nullptr;
        *bufferLength = 0;
        record(method + " " + utf8(serial) + " " + std::to_string(length));
        if (injectedFailure(ctx, method) || !ensureEngine(ctx))
            return;
        // The version argument of CreateProvider also carries flags; this bit switches the
        // provider to CAdES.
        const bool cades = (FVersion & CRYPTO_PROVIDER_CADES_FLAG) != 0;
        // An unset type is refused as well, since param then gives empty text.
        if (cades && param("CADES_SIGN_TYPE") != "CADES_BES")
            return failWith(ctx, ERR_CODE_INVALID_PARAM,
                            "Signature type \"" + param("CADES_SIGN_TYPE") + "\" needs a time-stamp service");
        const auto found = FCertificates.find(key(issuer, serial));
        if (found == FCertificates.end())
            return failWith(ctx, ERR_CODE_INVALID_PARAM, "The certificate is not known to the provider");
        // Looked up after ensureEngine, because md_gost94 is known only once the engine is
        // registered.
        const EVP_MD* md = digest(ctx);
        if (!md)
            return;
        const TKey pkey = privateKey(ctx, utf8(serial));
        if (!pkey)
            return;

        // CMS_PARTIAL keeps the structure open, so that the signer can be added with its own
        // digest before CMS_final completes it. CMS_BINARY keeps the data as it is, without
        // converting line ends. CMS_DETACHED leaves the data out of the result.
        unsigned int flags = CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0u);
        unsigned int signerFlags = CMS_BINARY;
        // Without CAdES the certificate is embedded only when the parameter is exactly "1". With
        // CAdES it is included whatever the parameter says.
        if (!cades && param("PKCS7_INCLUDE_CERTIFICATE") != "1")
            signerFlags |= CMS_NOCERTS;
        // Adds the signed attribute that ties the signature to the signer's certificate, which
        // CAdES-BES requires.
        if (cades)
            signerFlags |= CMS_CADES;
        // The BIO reads the caller's memory without copying it, so the data must stay valid until
        // CMS_final has run.
        TBio content(BIO_new_mem_buf(data, int(length)), BIO_free);
        std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
            CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), CMS_ContentInfo_free);
        // Adding the signer takes further references to certificate and key; the map and pkey go
        // on owning theirs.
        if (!cms || !CMS_add1_signer(cms.get(), found->second.get(), pkey.get(), md, signerFlags) ||
            !CMS_final(cms.get(), content.get(), nullptr, flags))
            return failWith(ctx, 0, "The signature cannot be made: " + openSSLReason());
        // Starting from null makes i2d allocate the encoding. It is then copied into memory of the
        // call's context, since the caller cannot be expected to free OpenSSL's memory.
        unsigned char* der = nullptr;
        const int size = i2d_CMS_ContentInfo(cms.get(), &der);
        if (size <= 0)
            return failWith(ctx, 0, "The signature cannot be encoded: " + openSSLReason());
        *buffer = static_cast<std::uint8_t*>(ctx->Alloc(std::uint32_t(size), 1));
        std::memcpy(*buffer, der, size_t(size));
        *bufferLength = std::uint32_t(size);
        OPENSSL_free(der);
    }

    // Makes a new key pair for each request, stores the private key in the key folder and returns
    // the request in Base64 with its id and the key's path. All three texts lie in memory of the
    // call's context.
    void request(ICallContext* ctx, X509_NAME* subject, const char16_t** id, const char16_t** data,
                 const char16_t** keyContainer) {
        if (!ensureEngine(ctx))
            return;
        const TKey pkey = newGostKey();
        std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> req(X509_REQ_new(), X509_REQ_free);
        const EVP_MD* md = EVP_get_digestbyname("md_gost94");
        // Signing comes last because the signature covers the subject and the public key. The
        // checks stop at the first failure, so a missing key or digest is not used.
        if (!pkey || !md || !X509_REQ_set_subject_name(req.get(), subject) ||
            !X509_REQ_set_pubkey(req.get(), pkey.get()) || !X509_REQ_sign(req.get(), pkey.get(), md))
            return failWith(ctx, 0, "The certificate request cannot be made: " + openSSLReason());
        unsigned char idBytes[8];
        RAND_bytes(idBytes, sizeof idBytes);
        std::string requestId;
        // hex puts 0x in front, which substr removes: byte 0xA7 adds "A7". Bytes below 0x10 add a
        // single digit, so the id has 8 to 16 characters.
        for (unsigned char byte : idBytes)
            requestId += hex(byte).substr(2);
        std::string folder;
        {
            std::lock_guard lock(state().Mutex);
            folder = state().KeyFolder;
        }
        // privateKey looks for <serial>.key, so this key has to be stored under the serial number
        // of the issued certificate before sign can use it.
        const std::string keyFile = folder + "/request-" + requestId + ".key";
        TBio file(BIO_new_file(keyFile.c_str(), "w"), BIO_free);
        // The key is written before the outputs are set, so no request is handed out when its key
        // could not be stored.
        if (!file || !PEM_write_bio_PrivateKey(file.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr))
            return failWith(ctx, 0, "The key of the request cannot be kept: " + openSSLReason());
        unsigned char* der = nullptr;
        const int size = i2d_X509_REQ(req.get(), &der);
        *data = contextText(ctx, base64(der, size));
        OPENSSL_free(der);
        *keyContainer = contextText(ctx, keyFile);
        *id = contextText(ctx, requestId);
    }

    // Starts at 1, the reference that CreateProvider hands to its caller.
    std::atomic<std::uint32_t> FRefCount{1};
    std::string FName;
    std::uint32_t FVersion;
    std::map<std::string, std::string> FParams;
    // Keyed by issuer and serial as key() joins them. The certificates are freed together with the
    // provider.
    std::map<std::string, TX509> FCertificates;
};

} // namespace

ADAPTER_EXPORT void CreateProvider(ICallContext* callContext, const char16_t* providerName, ICryptoCallback*,
                                   std::uint32_t version, IQelCryptoProvider** provider) {
    *provider = nullptr;
    // The output was set to null first, so after an injected failure the caller holds no provider.
    // The callback argument is not used.
    callContext->SetOperation(u"CreateProvider");
    record("CreateProvider " + utf8(providerName) + " version=" + hex(version));
    if (injectedFailure(callContext, "CreateProvider"))
        return;
    *provider = new TProvider(utf8(providerName), version);
}

// Leaves a line in the journal and releases nothing: the engine, the settings and the journal
// itself remain.
ADAPTER_EXPORT void ReleaseLibrary() {
    record("ReleaseLibrary");
}

// The calls received since the journal was last cleared, one a line, in UTF-8.
ADAPTER_EXPORT const char* TestAdapter_Journal() {
    // The text is built anew on each call, so the pointer returned is good until the next call; a
    // caller that needs it longer must copy it.
    std::lock_guard lock(state().Mutex);
    state().JournalText.clear();
    for (const std::string& line : state().Journal)
        state().JournalText += line + "\n";
    return state().JournalText.c_str();
}

ADAPTER_EXPORT void TestAdapter_ClearJournal() {
    std::lock_guard lock(state().Mutex);
    // The text returned earlier by TestAdapter_Journal is kept apart and stays as it was.
    state().Journal.clear();
}

// The next call of the method reports the error (or, with abort, the cancellation).
ADAPTER_EXPORT void TestAdapter_FailNext(const char* method, std::uint32_t code, const char16_t* message,
                                         int abort) {
    // A second failure for the same method replaces the first. The name must match the one the
    // method passes to injectedFailure, such as "SignDetached"; under any other name it stays
    // waiting. A null message becomes empty text.
    std::lock_guard lock(state().Mutex);
    state().Failures[method] =
        TFailure{code, message ? std::u16string(message) : std::u16string(), abort != 0};
}

ADAPTER_EXPORT void TestAdapter_SetKeyFolder(const char* folder) {
    std::lock_guard lock(state().Mutex);
    // Applies to all providers, including existing ones, from their next read or write of a key.
    // Null sets an empty folder.
    state().KeyFolder = folder ? folder : "";
}

ADAPTER_EXPORT int TestAdapter_LiveProviders() {
    // Reads the atomic counter without the lock. Zero means that every provider created so far has
    // been released.
    return state().LiveProviders;
}
