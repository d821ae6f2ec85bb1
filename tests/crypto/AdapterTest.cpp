/*
 * Checks signing, certificate requests and provider lookup by driving them against an adapter
 * shared library loaded at run time. Results are judged in two ways: OpenSSL parses and verifies
 * the bytes that come back, and the adapter's journal shows which calls reached it and in what
 * order. The fixture gives both sides the same library folder, fills a scoped registry hive with
 * providers, and makes a GOST certificate whose private key is stored under its serial number.
 * Tests that compare the whole journal depend on it being cleared first. The suites outside the
 * fixture cover library loading failures, registry lookups and provider context errors, and set up
 * what they need themselves.
 */
#include "CertFactory.h"

#include "crypto/NCrypto.Login.h"
#include "crypto/NCrypto.Orlix.Lib.h"
#include "crypto/NCrypto.Serv.h"
#include "crypto/WCrypto.Prov.h"

#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "qo_lib_rt/Strutil.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <dlfcn.h>

namespace nux {
namespace {

// The test side of the adapter library: its journal, its injected failures and its key folder.
class TAdapterControl {
public:
    // Opening a file that is already loaded yields the same instance, so the journal read here is
    // the one the code under test fills, provided both open the same path. The handle also keeps
    // the library mapped, so its journal can still be read after the code under test has let the
    // library go.
    TAdapterControl() {
        const QByteArray path =
            QFile::encodeName(QStringLiteral(NUX_TEST_ADAPTER_DIR "/") + SCryptoAdapterLibrary);
        // RTLD_LOCAL keeps the exports out of the global symbol scope, so the control functions
        // have to be looked up through this handle.
        FHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        // A throwing constructor means the destructor does not run, so dlclose is not reached with
        // a null handle.
        if (!FHandle)
            throw std::runtime_error(dlerror());
    }
    ~TAdapterControl() { dlclose(FHandle); }

    // Empty parts are skipped, so an empty journal text gives an empty list instead of a list with
    // one empty string.
    QStringList Journal() const {
        return QString::fromUtf8(call<const char* (*)()>("TestAdapter_Journal")())
            .split('\n', Qt::SkipEmptyParts);
    }
    void ClearJournal() const { call<void (*)()>("TestAdapter_ClearJournal")(); }
    // The UTF-16 pointer belongs to the caller's string and is valid for the length of this call.
    // The flag travels as an int because the export has a plain C signature.
    void FailNext(const char* method, quint32 code, const QString& message, bool abort = false) const {
        call<void (*)(const char*, std::uint32_t, const char16_t*, int)>("TestAdapter_FailNext")(
            method, code, reinterpret_cast<const char16_t*>(message.utf16()), abort ? 1 : 0);
    }
    // The encoded name is a temporary that lives until the end of the full expression, which
    // covers the call.
    void SetKeyFolder(const QString& folder) const {
        call<void (*)(const char*)>("TestAdapter_SetKeyFolder")(QFile::encodeName(folder).constData());
    }
    int LiveProviders() const { return call<int (*)()>("TestAdapter_LiveProviders")(); }

private:
    // The cast checks nothing: F has to match the signature of the export exactly, calling form
    // and argument types included.
    template <class F> F call(const char* name) const { return reinterpret_cast<F>(dlsym(FHandle, name)); }

    void* FHandle = nullptr;
};

// ASSERT_TRUE returns from the enclosing function, which must therefore be void. A failed open is
// recorded and leaves this helper, while the calling test goes on. The file is flushed and closed
// when the local QFile is destroyed.
void writeFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Replaces the whole set of providers: the key is deleted and made again, so names from an earlier
// call do not linger. An empty list leaves an existing key with no values. Callers hold a
// plat::TScopedRegistryHive while they use it.
void installProviders(std::initializer_list<std::pair<QString, int>> providers) {
    plat::TRegistry registry;
    registry.DeleteKey(CryptoProvidersKey());
    ASSERT_TRUE(registry.OpenKey(CryptoProvidersKey(), true));
    for (const auto& [name, type] : providers)
        registry.WriteInteger(name, type);
}

// The members are built before SetUp runs, so the adapter library is already open when SetUp
// configures it. FKeys and FCert stay empty if SetUp skips the test.
class CryptoAdapter : public testing::Test {
protected:
    void SetUp() override {
        // Without the engine no GOST key can be made. Skipping here also skips the test body, but
        // TearDown still runs.
        if (!test::LoadGostEngine())
            GTEST_SKIP() << "OpenSSL's gost engine is not installed";
        // This is the folder that TAdapterControl loaded from, which is what makes the journal and
        // the injected failures apply to the code under test.
        SetModuleFolderOverride(QStringLiteral(NUX_TEST_ADAPTER_DIR));
        FKeys = CertStoreFolder("MY");
        FAdapter.SetKeyFolder(FKeys);
        // Several tests compare the complete journal, so it has to start out empty.
        FAdapter.ClearJournal();
        installProviders({{SCryptoProCSP, 75}});
        test::TCertRecipe recipe;
        recipe.Key = test::TTestKey::Gost;
        recipe.Subject = {{"CN", "Петров Пётр"}, {"O", "Казначейство"}};
        // The first byte, 0x9C, has its top bit set, so as a signed DER integer the serial needs a
        // leading zero. It therefore appears as 009C41 in the journal and in the key file name.
        recipe.Serial = QByteArray::fromHex("9C41");
        FCert = test::MakeCertificate(recipe);
        // The name becomes 009C41.key. FKeys is joined without a separator, so it has to end with
        // one. Signing with this certificate depends on the file, as the test that removes it
        // shows.
        writeFile(FKeys + FCert.SerialHex + ".key", FCert.KeyPem);
    }
    // The override is not tied to the fixture object, so it is cleared for the suites that follow.
    void TearDown() override { SetModuleFolderOverride({}); }

    // Keeps the order of the journal and leaves out lookups, signing and releases, so a test can
    // compare the provider setup alone.
    QStringList ParamsInJournal() const {
        QStringList params;
        for (const QString& line : FAdapter.Journal())
            if (line.startsWith("SetParam ") || line.startsWith("CreateProvider "))
                params.append(line);
        return params;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    plat::TScopedRegistryHive FHive;
    TAdapterControl FAdapter;
    QString FKeys;
    test::TTestCertificate FCert;
};

// Runs a login signature through an independent verifier: it has to hold for the exact bytes
// signed and fail for a changed or shortened text.
TEST_F(CryptoAdapter, LoginSignatureVerifiesWithOpenSSLAndFailsForAnotherText) {
    const QString text = QStringLiteral("Вход пользователя ivanov 2026-12-29T15:30:00");
    const QString signature = TCryptoLogin::Sign(text, FCert.Der);

    // The Base64 text is broken by CR LF into lines of 76 characters. The loop stops before the
    // last line, which may be shorter, and the assertion above it makes sure that at least one
    // full line is examined.
    const QStringList lines = signature.split("\r\n");
    ASSERT_GT(lines.size(), 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    const QByteArray cms = qo::Base64DecodeArray(signature);
    // The signature covers the text in the ANSI code page. Its Cyrillic letters have other bytes
    // in UTF-8, and verification over those would fail.
    const QByteArray signedBytes = plat::AnsiEncode(text);
    EXPECT_TRUE(test::VerifyCms(cms, FCert.Der, &signedBytes));
    // Differs from the signed text in the last digit alone, while the next case drops the last
    // byte. Together they show that the end of the text is covered too.
    const QByteArray tampered =
        plat::AnsiEncode(QStringLiteral("Вход пользователя ivanov 2026-12-29T15:30:01"));
    EXPECT_FALSE(test::VerifyCms(cms, FCert.Der, &tampered));
    const QByteArray shorter = signedBytes.chopped(1);
    EXPECT_FALSE(test::VerifyCms(cms, FCert.Der, &shorter));
    EXPECT_EQ(test::CmsDigestAlgorithm(cms), "1.2.643.2.2.9");
    // The signature carries no certificate, so whoever verifies it must already have the signer's.
    EXPECT_EQ(test::CmsCertificateCount(cms), 0);
}

TEST_F(CryptoAdapter, JournalOfALoginSignature) {
    TCryptoLogin::Sign(QStringLiteral("текст"), FCert.Der);
    // The order matters as much as the entries: parameters come before the certificate is added,
    // and the provider is released before the library. The 5 after SignDetached fits the five
    // letters of the text at one byte each in the ANSI code page; UTF-8 would give 10.
    const QStringList expected = {
        "CreateProvider " + SCryptoProCSP + " version=0x66",
        "SetParam PROVIDER_TYPE=75",
        "SetParam THREAD_COUNT=1",
        "SetParam HASH_ALG_ID=1.2.643.2.2.9",
        "FindCertificate 009C41",
        QStringLiteral("AddCertificate 009C41 %1").arg(FCert.Der.size()),
        "SignDetached 009C41 5",
        "Release " + SCryptoProCSP,
        "ReleaseLibrary",
    };
    EXPECT_EQ(FAdapter.Journal(), expected);
    EXPECT_EQ(FAdapter.LiveProviders(), 0);
}

// Five signatures are made with three providers: the first three share one, the switch to csfCAdES
// needs a second, and the return to csfPKCS7 with another flag needs a third.
TEST_F(CryptoAdapter, ProviderKeptForTheSameSettingsAndMadeAgainForOthers) {
    installProviders({}); // an unknown type is not passed on
    ICryptoSignProcPtr signProc;
    TCryptoServices::GetSignProc(signProc);
    const auto cert = TCertServices::GetCertificateInfo(FCert.Der);
    signProc->Sign("one", cert, true);
    signProc->Sign("two", cert, true);
    signProc->SetFormat(csfNone); // unchanged: the provider stays
    signProc->Sign("three", cert, true);
    signProc->SetFormat(csfCAdES);
    signProc->Sign("four", cert, true);
    // Two settings change before the next signature, yet the list below expects a single new
    // provider for them.
    signProc->SetFlags(CRYPTO_SIGN_INCLUDE_CERTIFICATE);
    signProc->SetFormat(csfPKCS7);
    signProc->Sign("five", cert, false);

    QStringList creations;
    int adds = 0;
    for (const QString& line : FAdapter.Journal()) {
        // The last word of the line is the version, so the provider name before it may contain
        // spaces.
        if (line.startsWith("CreateProvider"))
            creations.append(line.section(' ', -1));
        adds += line.startsWith("AddCertificate") ? 1 : 0;
        // With no provider registered there is no type to look up, and the parameter must be left
        // out instead of being sent with a made-up value.
        EXPECT_FALSE(line.startsWith("SetParam PROVIDER_TYPE")) << line.toStdString();
    }
    EXPECT_EQ(creations, QStringList({"version=0x66", "version=0x40000066", "version=0x66"}));
    EXPECT_EQ(adds, 3); // once for each provider
    // The two earlier providers were released when they were replaced; the third lives as long as
    // signProc.
    EXPECT_EQ(FAdapter.LiveProviders(), 1);
    signProc.reset();
    EXPECT_EQ(FAdapter.LiveProviders(), 0);
}

TEST_F(CryptoAdapter, ConfiguredFormatsSignAsTheyAsk) {
    // Journal lists the expected provider version and then the parameters in the order they are
    // set, without the call names. In the CAdES row Flags is 0, yet PKCS7_INCLUDE_CERTIFICATE=1
    // reaches the adapter and one certificate ends up in the signature: the format brings it in,
    // not the flag. The first row names no hash and gets the same one that the second spells out.
    struct Case {
        const char* Name;
        std::vector<std::pair<QString, QString>> Params;
        bool Detached;
        int Format;
        int Flags;
        QStringList Journal;
        int Certificates;
        bool CAdES;
    } cases[] = {
        {"PKCS #7 attached with the certificate",
         {{"PKCS7_SIGN", "1"}, {"PKCS7_INCLUDE_CERTIFICATE", "1"}},
         false,
         csfPKCS7,
         CRYPTO_SIGN_INCLUDE_CERTIFICATE,
         {"version=0x66", "PROVIDER_TYPE=75", "THREAD_COUNT=1", "PKCS7_SIGN=1", "PKCS7_INCLUDE_CERTIFICATE=1",
          "HASH_ALG_ID=1.2.643.2.2.9"},
         1,
         false},
        {"PKCS #7 detached",
         {{"PKCS7_SIGN", "1"}, {"HASH_ALG_ID", "1.2.643.2.2.9"}},
         true,
         csfPKCS7,
         0,
         {"version=0x66", "PROVIDER_TYPE=75", "THREAD_COUNT=1", "PKCS7_SIGN=1", "HASH_ALG_ID=1.2.643.2.2.9"},
         0,
         false},
        {"CAdES-BES",
         {{"CADES_SIGN_TYPE", "CADES_BES"}, {"CADES_TIME_STAMP_SERVER", "http://127.0.0.1:1/tsp"}},
         true,
         csfCAdES,
         0,
         {"version=0x40000066", "PROVIDER_TYPE=75", "THREAD_COUNT=1", "CADES_SIGN_TYPE=CADES_BES",
          "CADES_TIME_STAMP_SERVER=http://127.0.0.1:1/tsp", "PKCS7_INCLUDE_CERTIFICATE=1",
          "HASH_ALG_ID=1.2.643.2.2.9"},
         1,
         true},
    };
    const QByteArray data = plat::AnsiEncode(QStringLiteral("Платёжное поручение № 15"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case compares everything since this point, so entries of the previous case must be
        // gone.
        FAdapter.ClearJournal();
        plat::TStringList params;
        for (const auto& [name, value] : c.Params)
            params.Add(name + "=" + value);
        ICryptoSignProcPtr signProc;
        TCryptoServices::GetSignProc(signProc, &params);
        EXPECT_EQ(signProc->GetFormat(), c.Format);
        EXPECT_EQ(signProc->GetFlags(), c.Flags);
        const QByteArray cms = signProc->Sign(data, TCertServices::GetCertificateInfo(FCert.Der), c.Detached);

        QStringList journal;
        // "SetParam " is 9 characters long, so "SetParam THREAD_COUNT=1" becomes "THREAD_COUNT=1".
        // From a CreateProvider line the last word is kept, such as "version=0x66".
        for (const QString& line : ParamsInJournal())
            journal.append(line.startsWith("CreateProvider") ? line.section(' ', -1) : line.mid(9));
        EXPECT_EQ(journal, c.Journal);
        QByteArray content;
        // A detached signature is verified against data. For an attached one the pointer is null,
        // so the embedded content is verified and handed back for the comparison below.
        EXPECT_TRUE(test::VerifyCms(cms, FCert.Der, c.Detached ? &data : nullptr, &content));
        if (!c.Detached) {
            EXPECT_EQ(content, data);
        }
        EXPECT_EQ(test::CmsCertificateCount(cms), c.Certificates);
        EXPECT_EQ(test::CmsHasSigningCertificateV2(cms), c.CAdES);
    }
}

TEST_F(CryptoAdapter, InitSignProcReadsTheParameterLines) {
    // The flags add up: 0x3002 is 0x3000 from the X_LONG type plus 2 from the certificate line,
    // and the third row shows that 2 alone. There the certificate flag counts although
    // PKCS7_SIGN=0 leaves the format at csfNone. In the last row the CAdES type wins over
    // PKCS7_SIGN=1, and CADES_BES adds no flag. Without a HASH_ALG_ID line the default hash
    // applies.
    struct Case {
        QStringList Lines;
        int Format;
        int Flags;
        QString Hash;
        QString TimeStampServer;
    } cases[] = {
        {{}, csfNone, 0, SDefaultHashAlgId, ""},
        {{"PKCS7_SIGN=1"}, csfPKCS7, 0, SDefaultHashAlgId, ""},
        {{"PKCS7_SIGN=0", "PKCS7_INCLUDE_CERTIFICATE=1"}, csfNone, 2, SDefaultHashAlgId, ""},
        {{"CADES_SIGN_TYPE=CADES_X_LONG_TYPE_1", "PKCS7_INCLUDE_CERTIFICATE=1",
          "CADES_TIME_STAMP_SERVER=http://tsp"},
         csfCAdES,
         0x3002,
         SDefaultHashAlgId,
         "http://tsp"},
        {{"CADES_SIGN_TYPE=CADES_BES", "PKCS7_SIGN=1", "HASH_ALG_ID=1.2.643.7.1.1.2.2"},
         csfCAdES,
         0,
         "1.2.643.7.1.1.2.2",
         ""},
    };
    for (const Case& c : cases) {
        plat::TStringList params;
        for (const QString& line : c.Lines)
            params.Add(line);
        ICryptoSignProcPtr signProc;
        TCryptoServices::GetSignProc(signProc, &params);
        SCOPED_TRACE(c.Lines.join(';').toStdString());
        EXPECT_EQ(signProc->GetFormat(), c.Format);
        EXPECT_EQ(signProc->GetFlags(), c.Flags);
        EXPECT_EQ(signProc->GetHash_AlgId(), c.Hash);
        EXPECT_EQ(signProc->GetTimeStampServer(), c.TimeStampServer);
    }
}

TEST_F(CryptoAdapter, AdapterErrorsBecomeCryptoExceptions) {
    // Code 0 is reported as ERR_CODE_QEL_CRYPTO and its text gets a suffix about the certification
    // path. The bad OID text is replaced as a whole. Any other code passes through, with a bare
    // line feed turned into CR LF. An abort yields ERR_CODE_ABORT and an empty text after the
    // heading, which names the failing method.
    struct Case {
        const char* Method;
        quint32 Code;
        QString Text;
        bool Abort;
        quint32 ExpectedCode;
        QString ExpectedMessage;
    } cases[] = {
        {"SignDetached", 0, "Ключ недоступен", false, ERR_CODE_QEL_CRYPTO,
         "Ошибка криптографии. SignDetached\r\nКлюч недоступен или ошибка в пути сертификации"},
        {"SetParam", ERR_CODE_INVALID_PARAM, "InitializeFromValue: bad OID", false, ERR_CODE_INVALID_PARAM,
         "Ошибка криптографии. SetParam\r\nОбъектный идентификатор указанной области использования имеет "
         "неверный "
         "формат"},
        {"AddCertificate", 0x80090016, "Набор ключей\nне существует", false, 0x80090016,
         "Ошибка криптографии. AddCertificate\r\nНабор ключей\r\nне существует"},
        {"CreateProvider", 0, "", true, ERR_CODE_ABORT, "Ошибка криптографии. CreateProvider\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Method);
        // A login signature calls all four methods of the table, so the prepared failure is met
        // during the Sign call below.
        FAdapter.FailNext(c.Method, c.Code, c.Text, c.Abort);
        try {
            TCryptoLogin::Sign("x", FCert.Der);
            // Reached when Sign returns normally; without it a missing exception would let the
            // case pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ECryptoProvException& e) {
            EXPECT_EQ(e.ErrorCode(), c.ExpectedCode);
            EXPECT_EQ(e.Message(), c.ExpectedMessage);
        }
    }
    // In three of the cases the provider already existed when the call failed, so this shows that
    // the error path releases it.
    EXPECT_EQ(FAdapter.LiveProviders(), 0);
}

// Here the adapter refuses on its own, with no failure prepared by FailNext.
TEST_F(CryptoAdapter, SignatureTheProviderCannotMakeIsReported) {
    ICryptoSignProcPtr signProc;
    plat::TStringList params;
    // The parameters ask for a long-term signature type but name no time-stamp server.
    params.Add("CADES_SIGN_TYPE=CADES_X_LONG_TYPE_1");
    TCryptoServices::GetSignProc(signProc, &params);
    const auto cert = TCertServices::GetCertificateInfo(FCert.Der);
    try {
        signProc->Sign("x", cert, true);
        ADD_FAILURE() << "no error";
    } catch (const ECryptoProvException& e) {
        EXPECT_EQ(e.ErrorCode(), ERR_CODE_INVALID_PARAM);
        EXPECT_TRUE(e.Message().startsWith("Ошибка криптографии. SignDetached\r\n"))
            << e.Message().toStdString();
    }

    // The certificate can still be found, but its private key is gone.
    QFile::remove(FKeys + FCert.SerialHex + ".key");
    try {
        TCryptoLogin::Sign("x", FCert.Der);
        ADD_FAILURE() << "no error";
    } catch (const ECryptoProvException& e) {
        EXPECT_EQ(e.ErrorCode(), ERR_CODE_QEL_CRYPTO);
        // ToString appends the code in decimal: 536871000 is 0x20000058, the value of
        // ERR_CODE_QEL_CRYPTO.
        EXPECT_TRUE(e.ToString().endsWith(" или ошибка в пути сертификации\r\nErrorCode: 536871000"))
            << e.ToString().toStdString();
    }
}

// Both requests return the same object, and the library is let go when its last user disappears,
// whichever user that is.
TEST_F(CryptoAdapter, OneLoadedLibraryIsSharedAndReleasedOnce) {
    IOrlixCryptoLibraryPtr first = GetOrlixCryptoLibraryIntf();
    IOrlixCryptoLibraryPtr second = GetOrlixCryptoLibraryIntf();
    EXPECT_EQ(first, second);
    ICryptoSignProcPtr signProc;
    first->GetSignProc(signProc);
    first.reset();
    second.reset();
    // Both library pointers are gone by now, so signProc itself has to keep the library loaded for
    // this call to work.
    signProc->Sign("x", TCertServices::GetCertificateInfo(FCert.Der), true);
    EXPECT_FALSE(FAdapter.Journal().contains("ReleaseLibrary"));
    signProc.reset();
    EXPECT_EQ(FAdapter.Journal().count("ReleaseLibrary"), 1);
    EXPECT_NE(GetOrlixCryptoLibraryIntf(), nullptr); // loaded again
}

TEST_F(CryptoAdapter, CertificateRequests) {
    // The first name is a known one with a suffix and is not accepted, so the journal has to show
    // the second provider with its type 2.
    installProviders({{SCryptoProCSP + " (other)", 75}, {SInfotecsCSP, 2}});
    ICryptoCertProcPtr certProc;
    TCryptoServices::GetCertProc(certProc);
    // Read before any request is made: the provider is created and configured while the object is
    // being obtained.
    EXPECT_EQ(ParamsInJournal(),
              QStringList({"CreateProvider " + SInfotecsCSP + " version=0x66", "SetParam PROVIDER_TYPE=2",
                           "SetParam THREAD_COUNT=1", "SetParam HASH_ALG_ID=1.2.643.2.2.9",
                           "SetParam ENCRYPT_ALG_ID=1.2.643.2.2.9", "SetParam CHECK_CERT_CHAIN=0",
                           "SetParam CHECK_CHAIN_REVOCATION=0", "SetParam CHECK_PROVIDER=0"}));

    TCryptoCertRequest request;
    ASSERT_TRUE(certProc->CreateCertRequest("Сидоров", 1, 2, 3, "s5", true, request));
    // A true argument is journaled as -1, and the false one in the request by certificate below as
    // 0.
    EXPECT_TRUE(FAdapter.Journal().contains("CreateRequest Сидоров 1 2 3 s5 -1"));
    EXPECT_FALSE(request.Id.isEmpty());
    EXPECT_TRUE(QFile::exists(request.KeyContainer));
    const QByteArray der = qo::Base64DecodeArray(request.Data);
    // d2i_X509_REQ moves the pointer it is given past the parsed bytes, so it works on a copy and
    // der stays intact.
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509_REQ* parsed = d2i_X509_REQ(nullptr, &p, long(der.size()));
    ASSERT_NE(parsed, nullptr);
    // The key is borrowed from the request and is freed with it, so it gets no free call of its
    // own.
    EVP_PKEY* key = X509_REQ_get0_pubkey(parsed);
    // A request is signed with the private key that belongs to the public key inside it, so it can
    // be verified without anything else.
    EXPECT_EQ(X509_REQ_verify(parsed, key), 1);
    X509_REQ_free(parsed);

    TCryptoCertRequest byCert;
    ASSERT_TRUE(certProc->CreateCertRequestByCert(FCert.Der, false, byCert));
    EXPECT_TRUE(FAdapter.Journal().contains("CreateRequestByCert 009C41 0"));
    EXPECT_NE(byCert.Id, request.Id);

    FAdapter.FailNext("CreateRequest", ERR_CODE_ABORT, "");
    // Filled with known values to show that a failed call throws before it writes to the result.
    TCryptoCertRequest untouched{"id", "data", "container"};
    EXPECT_THROW(certProc->CreateCertRequest("x", 0, 0, 0, "", false, untouched), ECryptoProvException);
    EXPECT_EQ(untouched.Id, "id");
}

TEST_F(CryptoAdapter, CertificateRequestsNeedAnInstalledProvider) {
    // This provider is found by a plain lookup but is not one that certificate requests accept.
    installProviders({{SETokenCSP, 75}});
    ICryptoCertProcPtr certProc;
    EXPECT_EQ(test::MessageOf([&] { TCryptoServices::GetCertProc(certProc); }),
              "Необходимый криптопровайдер не установлен");
    // The library was loaded and let go again, so the refusal comes before any provider call.
    EXPECT_EQ(FAdapter.Journal(), QStringList({"ReleaseLibrary"})); // no provider was made
}

// Loading can fail in two ways, and both messages must end with the full path. No GOST key is
// involved, so the test does without the fixture.
TEST(CryptoAdapterLibrary, MissingLibraryOrExportNamesThePath) {
    QTemporaryDir folder;
    // The folder is empty, so the first attempt fails with code 2, file not found.
    SetModuleFolderOverride(folder.path());
    const QString path = folder.path() + "/" + SCryptoAdapterLibrary;
    try {
        GetOrlixCryptoLibraryIntf();
        ADD_FAILURE() << "no error";
    } catch (const plat::EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_TRUE(e.Message().startsWith("System Error.  Code: 2.\r\n"));
        EXPECT_TRUE(e.Message().endsWith("\r" + path)) << e.Message().toStdString();
    }
    // A shared library that is no adapter.
    Dl_info info{};
    // dladdr tells which file X509_new was loaded from. A copy of it under the adapter's name
    // loads properly but lacks the adapter's exports, which leads to code 127 instead of 2. Note
    // that dladdr returns 0 on failure.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&X509_new), &info), 0);
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(info.dli_fname), path));
    EXPECT_EQ(test::MessageOf([] { GetOrlixCryptoLibraryIntf(); }),
              "System Error.  Code: 127.\r\nThe specified procedure could not be found.\r" + path);
    // Must come before the last check, which looks at the path used without an override, and
    // before folder is deleted at the end of the test.
    SetModuleFolderOverride({});
    EXPECT_TRUE(CryptoAdapterFileName().endsWith("/" + SCryptoAdapterLibrary));
}

TEST(CryptoServices, ProviderByTheIssuerSignTool) {
    // The tool name is matched regardless of case and of the words around it. A certificate that
    // names no tool gets SCryptoProCSP.
    struct Case {
        std::optional<QString> Tool;
        QString Provider;
    } cases[] = {{{}, SCryptoProCSP},
                 {"СКЗИ \"ViPNet CSP 4\"", SInfotecsCSP},
                 {"vipnet", SInfotecsCSP},
                 {"КриптоПро CSP", SCryptoProCSP}};
    for (const Case& c : cases) {
        test::TCertRecipe recipe;
        recipe.SignTool = c.Tool;
        EXPECT_EQ(TCryptoServices::GetCryptoProviderNameByCert(
                      TCertServices::GetCertificateInfo(test::MakeCertificate(recipe).Der)),
                  c.Provider);
    }
}

TEST(CryptoServices, InstalledProvidersComeFromTheSettings) {
    plat::TScopedRegistryHive hive;
    // A fresh hive has no provider key, which has to read as no provider instead of raising an
    // error.
    EXPECT_FALSE(TCryptoServices::TestAvailableCryptoProvider());
    installProviders({{"Other CSP", 1}, {SETokenCSP, 75}});
    {
        // The inner block ends the registry object's life before the lookups start. Type 1 is
        // deliberately left without a name here.
        plat::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(CryptoProviderTypesKey(), true));
        registry.WriteString("75", "GOST R 34.10-2001 Signature with Key Exchange");
    }
    QString name;
    quint32 type = 0;
    EXPECT_TRUE(TCryptoServices::TestAvailableCryptoProvider());
    EXPECT_TRUE(TCryptoServices::FindAvailableCryptoProvider({SETokenCSP}, name, type));
    EXPECT_EQ(name, SETokenCSP);
    EXPECT_EQ(type, 75u);
    // Provider names are compared with regard to case.
    EXPECT_FALSE(TCryptoServices::FindAvailableCryptoProvider({SETokenCSP.toLower()}, name, type));

    QStringList names;
    int index = 0;
    // Each successful call moves index on and overwrites name and type. The call that ends the
    // loop leaves index alone, so it finishes at the number of providers, 2.
    while (TWCryptoHelper::EnumProviders(index, name, type))
        names.append(name + "/" + QString::number(type));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains("Other CSP/1"));
    QStringList types;
    // The same counter serves the second enumeration and has to start again from zero.
    index = 0;
    while (TWCryptoHelper::EnumProviderTypes(index, name, type))
        types.append(QString::number(type) + ":" + name);
    // Sorting makes the comparison independent of the enumeration order. Type 1 has no registered
    // name, so its entry is "1:" with nothing after the colon.
    types.sort();
    EXPECT_EQ(types, QStringList({"1:", "75:GOST R 34.10-2001 Signature with Key Exchange"}));
}

TEST(CryptoServices, ProviderContextsCannotBeAcquiredAndSayWhich) {
    // The code is an HRESULT printed as a signed number: 0x80090017 becomes -2146893801. Flags are
    // shown in hexadecimal with at least two digits, so 0 in the second case reads $00. That case
    // also passes a key container, which changes the heading and adds a line with its name.
    EXPECT_EQ(test::MessageOf([] { TWCryptoHProv("Crypto CSP", 75, 0xF0000000); }),
              "System Error.  Code: -2146893801.\r\nProvider type not defined.\r\r"
              "Невозможно получить контекст криптопровайдера\rProvider: Crypto CSP ($F0000000)");
    EXPECT_EQ(
        test::MessageOf([] { TWCryptoHProv("keys-1", "Crypto CSP", 75, 0); }),
        "System Error.  Code: -2146893799.\r\nKeyset not defined.\r\r"
        "Невозможно получить контекст контейнера\rProvider: Crypto CSP ($00)\rKey container name: keys-1");
}

} // namespace
} // namespace nux
