/*
 * Builds throwaway certificates from recipes, reads them back through the certificate classes and
 * compares the results with literal texts. Most tests fill a TCertRecipe, turn it into DER with
 * MakeCertificate, and query either a TWCertContext or the object that
 * TCertServices::GetCertificateInfo returns. The decoding tests instead damage or re-encode the
 * DER and expect the same bytes back or an EOSError. The last tests leave memory: they put files
 * into the personal store folder and start a viewer named in the registry, so they depend on
 * environment variables and poll for results of other processes.
 */
#include "CertFactory.h"

#include "crypto/CryptErrors.h"
#include "crypto/NCrypto.Cert.h"
#include "crypto/WCrypto.Cert.Ctx.h"
#include "crypto/WCrypto.Cert.ExtUtils.h"
#include "crypto/WCrypto.Cert.Utils.h"
#include "crypto/WCrypto.Utils.h"

#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "qo_lib_rt/Strutil.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

#include <openssl/x509.h>

namespace nux {
namespace {

using test::TCertRecipe;
using test::TTestKey;

// Passes on just the DER, so a context made here is built without the private key that
// MakeCertificate also returns.
std::unique_ptr<TWCertContext> contextOf(const TCertRecipe& recipe) {
    return std::make_unique<TWCertContext>(test::MakeCertificate(recipe).Der);
}

TEST(MemToHex, WritesUpperCaseDigitsWithSeparatorInEitherOrder) {
    const QByteArray bytes = QByteArray::fromHex("010AFF");
    EXPECT_EQ(MemToHex(bytes, ":"), "01:0A:FF");
    // Reversal works on whole bytes, not digits: 01 0A FF becomes FF:0A:01, with each pair still
    // reading high digit first.
    EXPECT_EQ(MemToHex(bytes, ":", true), "FF:0A:01");
    EXPECT_EQ(MemToHex(bytes), "010AFF");
    EXPECT_EQ(MemToHex(QByteArray(), ":"), "");
}

TEST(HexToMem, ReadsBothCasesAndRefusesOddOrForeignText) {
    EXPECT_EQ(HexToMem("010aFf"), QByteArray::fromHex("010AFF"));
    EXPECT_EQ(HexToMem("010AFF", true), QByteArray::fromHex("FF0A01"));
    EXPECT_TRUE(HexToMem("").isEmpty());
    // One text per ground for refusal: "ABC" has an odd length, "0G" has a foreign letter, and "1
    // 2 " has an even length, so its blanks must be what is refused.
    for (const char* bad : {"ABC", "0G", "1 2 "})
        EXPECT_EQ(test::MessageOf([&] { HexToMem(bad); }), "Invalid hex string.") << bad;
}

// Runs the same expectations for both key types; the values come from the INSTANTIATE_TEST_SUITE_P
// further down.
class SubjectTexts : public testing::TestWithParam<TTestKey> {};

TEST_P(SubjectTexts, ReadFromTheX500TextOfAFullSubject) {
    // The key type is tested first, so the RSA run doesn't load the engine here and still works on
    // a machine that lacks it.
    if (GetParam() == TTestKey::Gost && !test::LoadGostEngine())
        GTEST_SKIP() << "no gost engine";
    TCertRecipe recipe;
    recipe.Key = GetParam();
    // Issuer stays empty, which makes the certificate self-signed; the issuer checks below rely on
    // that. The organisation contains quotes and the street a comma, the two characters that force
    // quoting in the X.500 text.
    recipe.Subject = {{"CN", "Иванов Иван Иванович"},    {"SN", "Иванов"},
                    {"GN", "Иван Иванович"},           {"title", "Главный бухгалтер"},
                    {"O", "ООО \"Ромашка\""},          {"C", "RU"},
                    {"ST", "Московская область"},      {"L", "Москва"},
                    {"street", "ул. Ленина, д. 1"},    {"1.2.643.3.131.1.1", "001234567890"},
                    {"1.2.643.100.1", "1027700132195"}};
    const auto context = contextOf(recipe);

    // The text uses its own short names: GN becomes G, title becomes T, ST becomes S, and
    // attributes without a name get an "OID." prefix. A value with a comma or quote is wrapped in
    // quotes and its inner quotes are doubled, so ООО "Ромашка" turns into "ООО ""Ромашка""".
    EXPECT_EQ(context->GetSubjectFullName(),
              "CN=Иванов Иван Иванович, SN=Иванов, G=Иван Иванович, T=Главный бухгалтер, "
              "O=\"ООО \"\"Ромашка\"\"\", C=RU, S=Московская область, L=Москва, STREET=\"ул. Ленина, д. 1\", "
              "OID.1.2.643.3.131.1.1=001234567890, OID.1.2.643.100.1=1027700132195");
    EXPECT_EQ(context->GetIssuerFullName(), context->GetSubjectFullName());
    EXPECT_EQ(context->GetSubjectName(), "Иванов Иван Иванович");
    EXPECT_EQ(context->GetIssuerName(), "Иванов Иван Иванович");
    // Made of SN, a blank and GN, not of CN. The two are equal for this subject;
    // PartialSubjectTexts has subjects where they differ.
    EXPECT_EQ(context->GetAssigneeName(), "Иванов Иван Иванович");
    EXPECT_EQ(context->GetSubjectTitle(), "Главный бухгалтер");
    // The organisation keeps the quoting of the X.500 text, outer and doubled quotes included,
    // whereas the street in the address below comes without its quotes.
    EXPECT_EQ(context->GetSubjectOrg(), "\"ООО \"\"Ромашка\"\"\"");
    EXPECT_EQ(context->GetFullAddress(), "RU, Московская область, Москва, ул. Ленина, д. 1");
    EXPECT_EQ(context->GetSubjectINN(), "001234567890");
    EXPECT_EQ(context->GetSubjectOGRN(), "1027700132195");
    EXPECT_EQ(context->GetSignatureAlgorithm(),
              GetParam() == TTestKey::Rsa ? "1.2.840.113549.1.1.11" : "1.2.643.2.2.3");
    // A recipe can choose only the start year. The other date parts and the end of validity are
    // expected to be the same for whatever certificate the factory makes.
    EXPECT_EQ(context->GetValidFrom(), plat::EncodeDateTime(2025, 3, 1, 10, 15, 0, 0));
    EXPECT_EQ(context->GetValidTo(), plat::EncodeDateTime(2035, 12, 31, 23, 59, 59, 0));
}

TEST(X500Names, TextAndNameConvertBothWays) {
    // Each text must already be in the exact form NameToStr writes, since it is compared unchanged
    // after the round trip. Together they cover doubled quotes, two attributes joined by "+", a
    // value quoted for its leading blank, a dotted identifier, and a value with a comma.
    const QString texts[] = {
        "CN=Иванов Иван, O=\"ООО \"\"Ромашка\"\"\", C=RU",
        "CN=a + OU=b, L=\" lead\", OID.1.2.643.3.131.1.1=001234567890",
        "E=user@example.org, STREET=\"ул. Ленина, д. 1\"",
    };
    for (const QString& text : texts) {
        QByteArray der;
        ASSERT_TRUE(StrToName(text, der)) << text.toStdString();
        EXPECT_EQ(NameToStr(der, CERT_X500_NAME_STR), text);
    }
    QByteArray der;
    ASSERT_TRUE(StrToName("CN=Тест, O=Орг", der));
    // The simple form drops the attribute names, and the OID form writes bare dotted identifiers,
    // without the "OID." prefix that the X.500 form gives to unnamed ones.
    EXPECT_EQ(NameToStr(der, CERT_SIMPLE_NAME_STR), "Тест, Орг");
    EXPECT_EQ(NameToStr(der, CERT_OID_NAME_STR), "2.5.4.3=Тест, 2.5.4.10=Орг");
    // Bad text is reported by a false result, not an exception: here an unclosed quote, a part
    // without "=", and an unknown attribute name.
    EXPECT_FALSE(StrToName("CN=\"open", der));
    EXPECT_FALSE(StrToName("no equals sign", der));
    EXPECT_FALSE(StrToName("XX=1", der));
    // In the other direction failure raises. These two bytes are a SEQUENCE header announcing five
    // bytes of contents, with none following.
    EXPECT_THROW(NameToStr(QByteArray("\x30\x05"), CERT_X500_NAME_STR), plat::EOSError);
}

// The lambda turns the parameter into a test name suffix, so a failure or a skip shows which key
// type it belongs to.
INSTANTIATE_TEST_SUITE_P(Keys, SubjectTexts, testing::Values(TTestKey::Rsa, TTestKey::Gost),
                         [](const auto& info) { return info.param == TTestKey::Rsa ? "Rsa" : "Gost"; });

TEST(PartialSubjectTexts, ReadWhatIsThere) {
    // Missing parts leave their separators behind. The assignee is surname, blank, given names, so
    // with neither it is " " and with only a given name " Пётр". The address has four slots, hence
    // ", , , " when all are empty. For the simple name, CN wins over an earlier O, and OU over an
    // earlier GN.
    struct Case {
        std::vector<std::pair<QString, QString>> Subject;
        // In the first case the subject text holds O="Рога, Копыта", and the expected organisation
        // ends at the comma inside the value, with the opening quote kept.
        const char* Org;
        const char* Title;
        const char* Assignee;
        const char* Address;
        const char* SimpleName;
    } cases[] = {
        {{{"O", "Рога, Копыта"}, {"CN", "Склад"}}, "\"Рога", "", " ", ", , , ", "Склад"},
        {{{"GN", "Пётр"}, {"OU", "Отдел"}}, "", "", " Пётр", ", , , ", "Отдел"},
        {{{"L", "Тула"}, {"street", "Садовая 5"}}, "", "", " ", ", , Тула, Садовая 5", "Тула"},
        {{{"title", "Инженер"}, {"SN", "Петров"}}, "", "Инженер", "Петров ", ", , , ", "Инженер"},
    };
    for (const Case& c : cases) {
        TCertRecipe recipe;
        recipe.Subject = c.Subject;
        const auto context = contextOf(recipe);
        // The cases have no names, so the full subject identifies the failing one.
        SCOPED_TRACE(context->GetSubjectFullName().toStdString());
        EXPECT_EQ(context->GetSubjectOrg(), c.Org);
        EXPECT_EQ(context->GetSubjectTitle(), c.Title);
        EXPECT_EQ(context->GetAssigneeName(), c.Assignee);
        EXPECT_EQ(context->GetFullAddress(), c.Address);
        EXPECT_EQ(context->GetSubjectName(), c.SimpleName);
    }
}

TEST(SerialNumbers, KeepTheSignByteOfAHighBitSerial) {
    // DER integers are signed, so a magnitude whose top bit is set gets a leading zero byte: 8A01
    // is stored and shown as 008A01, while 1234 stays as it is. The nine-byte serial doesn't fit a
    // 64-bit integer, so the text can't be made by way of one.
    struct Case {
        const char* Magnitude;
        const char* Text;
    } cases[] = {
        {"01", "01"}, {"1234", "1234"}, {"8A01", "008A01"}, {"FF00FF00FF00FF00FF", "00FF00FF00FF00FF00FF"}};
    for (const Case& c : cases) {
        TCertRecipe recipe;
        recipe.Serial = QByteArray::fromHex(c.Magnitude);
        EXPECT_EQ(contextOf(recipe)->GetSerialNumber(), c.Text) << c.Magnitude;
    }
}

TEST(AuthorityKeyId, BothVersionsGiveTheIssuerSerialAndKeyId) {
    for (const auto version : {test::TAuthorityKeyIdVersion::V1, test::TAuthorityKeyIdVersion::V2}) {
        TCertRecipe recipe;
        recipe.AuthorityKeyId = version;
        // The two values show the difference in type: the serial 9F3C is an integer with its top
        // bit set and gains a 00 byte, while the key identifier is a plain byte string and comes
        // back exactly as given.
        recipe.AuthorityKeyIdKey = QByteArray::fromHex("0102A0");
        recipe.AuthorityKeyIdSerial = QByteArray::fromHex("9F3C");
        const auto context = contextOf(recipe);
        QString serial;
        QString keyId;
        EXPECT_TRUE(context->GetIssuerCertSerialNumber(serial));
        EXPECT_EQ(serial, "009F3C");
        EXPECT_EQ(GetIssuerCertSerialNumber(context->Context()), "009F3C");
        // What this method returns is the key identifier from the extension, despite the word
        // serial in its name.
        EXPECT_TRUE(context->GetPublisherCertSerialNumber(keyId));
        EXPECT_EQ(keyId, "0102A0");

        const auto info = TCertServices::GetCertificateInfo(context->GetBytes());
        EXPECT_EQ(info->GetIssuerCertSerialNumber(), "009F3C");
        EXPECT_EQ(info->GetPublisherCertSerialNumber(), "0102A0");
    }
}

TEST(AuthorityKeyId, AbsentOrWithoutSerial) {
    const auto bare = contextOf(TCertRecipe{});
    // The preset text proves that a false result leaves the output argument alone. Absence is
    // reported in three ways: the context methods return false, the free function raises, and the
    // info object answers "Not specified".
    QString text = "untouched";
    EXPECT_FALSE(bare->GetIssuerCertSerialNumber(text));
    EXPECT_FALSE(bare->GetPublisherCertSerialNumber(text));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(test::MessageOf([&] { GetIssuerCertSerialNumber(bare->Context()); }),
              "Контекст сертификата не содержит информации о поставщике");
    const auto info = TCertServices::GetCertificateInfo(bare->GetBytes());
    EXPECT_EQ(info->GetIssuerCertSerialNumber(), "Not specified");
    EXPECT_EQ(info->GetPublisherCertSerialNumber(), "Not specified");

    TCertRecipe noSerial;
    noSerial.AuthorityKeyId = test::TAuthorityKeyIdVersion::V2;
    // An identifier that is present but has no serial is a different case from a missing one: the
    // free function now answers "Not specified" instead of raising.
    noSerial.AuthorityKeyIdSerial.clear();
    const auto context = contextOf(noSerial);
    EXPECT_EQ(GetIssuerCertSerialNumber(context->Context()), "Not specified");
    EXPECT_EQ(TCertServices::GetCertificateInfo(context->GetBytes())->GetIssuerCertSerialNumber(),
              "Not specified");
}

TEST(CertificateExtensions, CAAndEndEntityFlags) {
    using V = test::TAuthorityKeyIdVersion;
    // The two flags are independent and add up over the extensions. Old byte 0x80 sets CA, 0x40
    // sets end entity, and 0xC0 is both. An authority key identifier of either version sets end
    // entity, whether it stands before or after the old constraints. The newer constraints set CA
    // when true; when false they set neither flag and don't clear a CA flag already found.
    struct Case {
        const char* Name;
        std::optional<quint8> V1;
        std::optional<bool> V2;
        V AuthorityKeyId;
        bool AuthorityKeyIdFirst;
        bool CA;
        bool EndEntity;
    } cases[] = {
        {"no extensions", {}, {}, V::None, false, false, false},
        {"basic constraints CA", {}, true, V::None, false, true, false},
        {"basic constraints not CA", {}, false, V::None, false, false, false},
        {"old CA bit", 0x80, {}, V::None, false, true, false},
        {"old end-entity bit", 0x40, {}, V::None, false, false, true},
        {"old both bits", 0xC0, {}, V::None, false, true, true},
        {"authority key id only", {}, {}, V::V2, false, false, true},
        {"old CA bit after authority key id", 0x80, {}, V::V1, true, true, false},
        {"authority key id after old CA bit", 0x80, {}, V::V2, false, true, true},
        {"old CA bit and a later non-CA", 0x80, false, V::None, false, true, false},
    };
    for (const Case& c : cases) {
        TCertRecipe recipe;
        recipe.BasicConstraintsV1 = c.V1;
        // An empty optional leaves the extension out, while false writes one that says "not a CA";
        // the cases need both.
        recipe.BasicConstraintsCA = c.V2;
        recipe.AuthorityKeyId = c.AuthorityKeyId;
        recipe.AuthorityKeyIdFirst = c.AuthorityKeyIdFirst;
        const auto context = contextOf(recipe);
        EXPECT_EQ(context->GetCanActAsCA(), c.CA) << c.Name;
        EXPECT_EQ(context->GetCanActAsEndEntry(), c.EndEntity) << c.Name;
    }
}

TEST(CertificateExtensions, DecodedStructures) {
    TCertRecipe recipe;
    recipe.BasicConstraintsV1 = 0x40;
    recipe.AuthorityKeyId = test::TAuthorityKeyIdVersion::V1;
    recipe.EnhancedKeyUsage = {"1.3.6.1.5.5.7.3.2", "1.2.643.2.2.34.6"};
    const auto context = contextOf(recipe);
    const auto usage = CertEnhancedKeyUsage(context->Context());
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->ExtensionType(), TCertificateExtensionType::etEnhancedKeyUsage);
    EXPECT_EQ(*usage->EnhancedKeyUsage(), QStringList({"1.3.6.1.5.5.7.3.2", "1.2.643.2.2.34.6"}));
    const auto keyId = CertAuthorityKeyId(context->Context());
    ASSERT_TRUE(keyId);
    EXPECT_EQ(keyId->AuthorityKeyId()->KeyId, QByteArray::fromHex("A1B2C3"));
    // The recipe asked for the V1 identifier, so the lookup for the other version has to come back
    // empty and must not fall back to the first.
    EXPECT_FALSE(CertAuthorityKeyId2(context->Context()));
    const auto constraints =
        CertFirstExtension(context->Context(), TCertificateExtensionType::etBasicConstraints);
    ASSERT_TRUE(constraints);
    EXPECT_EQ(constraints->BasicConstraints()->SubjectType, 0x40);
    EXPECT_EQ(ExtensionTypeOf("2.5.29.14"), TCertificateExtensionType::etSubjectKeyIdentifier);
    // An identifier outside the known set maps to etUnknown and is not an error.
    EXPECT_EQ(ExtensionTypeOf("1.2.3"), TCertificateExtensionType::etUnknown);
}

TEST(CertificateExtensions, DistributionPointsAndSignTool) {
    TCertRecipe recipe;
    recipe.CrlUrls = {"http://ca.example/one.crl", "http://ca.example/two.crl"};
    recipe.SignTool = "СКЗИ \"ViPNet CSP 4\"";
    const auto context = contextOf(recipe);
    // Addresses are joined with ";" in certificate order, with no separator after the last, so a
    // single address stands alone.
    EXPECT_EQ(context->GetDistributionPoint(), "http://ca.example/one.crl;http://ca.example/two.crl");
    EXPECT_EQ(context->GetIssuerSignTool(), "СКЗИ \"ViPNet CSP 4\"");

    recipe.CrlUrls = {"http://ca.example/only.crl"};
    EXPECT_EQ(contextOf(recipe)->GetDistributionPoint(), "http://ca.example/only.crl");
    // Here absence is an empty text, unlike the "Not specified" of the authority key serial.
    const auto bare = contextOf(TCertRecipe{});
    EXPECT_EQ(bare->GetDistributionPoint(), "");
    EXPECT_EQ(bare->GetIssuerSignTool(), "");
}

TEST(CertificateDecoding, PemBase64AndDerGiveTheSameCertificate) {
    const QByteArray der = test::MakeCertificate(TCertRecipe{}).Der;
    const QString base64 = qo::Base64EncodeArray(der, 64);
    const QByteArray pem =
        "-----BEGIN CERTIFICATE-----\r\n" + base64.toLatin1() + "\r\n-----END CERTIFICATE-----\r\n";
    const QByteArray oneLine = qo::Base64EncodeArray(der, 0).toLatin1();
    // The forms are raw DER, PEM with its header lines, Base64 broken into lines of 64, and Base64
    // on one line. Each must come back as the identical DER, so callers needn't know what form
    // they were given.
    for (const QByteArray& form : {der, pem, base64.toLatin1(), oneLine}) {
        EXPECT_EQ(TWCertContext::DecodeBlob(form), der);
        EXPECT_EQ(TCertServices::GetCertificateInfo(form)->GetBytes(), der);
    }
}

TEST(CertificateDecoding, MalformedBytesRaiseTheDecodeError) {
    const QByteArray der = test::MakeCertificate(TCertRecipe{}).Der;
    // Besides truncated and foreign bytes, these include a header claiming 65535 bytes with two
    // present, a complete certificate followed by extra bytes, and a PEM block whose "MIIB"
    // decodes to just 30 82 01, an unfinished length. Input of every kind must end in the same
    // error code.
    const QByteArray cases[] = {
        QByteArray(),
        der.left(der.size() / 2),
        der.left(1),
        QByteArray::fromHex("3082FFFF0102"),
        der + QByteArray("extra"),
        QByteArray("garbage that is no certificate"),
        QByteArray("MII@@not base64"),
        QByteArray("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"),
    };
    for (const QByteArray& bytes : cases) {
        try {
            TCertServices::GetCertificateInfo(bytes);
            ADD_FAILURE() << "no error for " << bytes.toHex().toStdString();
        } catch (const plat::EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), CRYPT_E_ASN1_BADTAG);
            // The number is CRYPT_E_ASN1_BADTAG, 0x8009310B, read as a signed 32-bit value.
            EXPECT_TRUE(e.Message().startsWith("System Error.  Code: -2146881269.\r\nASN1 bad tag value met"))
                << e.Message().toStdString();
        }
    }
}

TEST(CertificateDecoding, TruncatedExtensionValueRaisesWhenRead) {
    TCertRecipe recipe;
    recipe.BasicConstraintsV1 = 0x80;
    const QByteArray der = test::MakeCertificate(recipe).Der;
    // The old basic constraints as SEQUENCE { BIT STRING } whose length runs past its value.
    const QByteArray good = QByteArray::fromHex("300403020680");
    const qsizetype at = der.indexOf(good);
    // indexOf gives -1 when the pattern is absent, and the write below would then hit the wrong
    // byte.
    ASSERT_GE(at, 0);
    QByteArray bad = der;
    // Raises the SEQUENCE length from 4 to 5 although only four bytes follow. The lengths around
    // the extension are untouched, so building the context still succeeds and the error appears
    // only when the constraints are decoded.
    bad[at + 1] = char(0x05);
    const TWCertContext context(bad);
    // The first 34 characters run up to and including the carriage return after the code.
    EXPECT_EQ(test::MessageOf<plat::EOSError>([&] { context.GetCanActAsCA(); }).left(34),
              "System Error.  Code: -2146881269.\r");
}

// Every text of a certificate read from damaged bytes either comes back or raises the decode
// error; nothing else may happen.
TEST(CertificateDecoding, DamagedCertificatesNeverCrash) {
    TCertRecipe recipe;
    recipe.Subject = {{"CN", "Повреждённый"}, {"SN", "Тест"}, {"street", "ул. 1"}};
    recipe.BasicConstraintsV1 = 0xC0;
    recipe.BasicConstraintsCA = true;
    recipe.AuthorityKeyId = test::TAuthorityKeyIdVersion::V1;
    recipe.CrlUrls = {"http://ca.example/a.crl"};
    recipe.SignTool = "tool";
    recipe.EnhancedKeyUsage = {"1.3.6.1.5.5.7.3.2"};
    const QByteArray der = test::MakeCertificate(recipe).Der;
    int parsed = 0;
    for (qsizetype at = 0; at < der.size(); ++at) {
        // Each byte is damaged in three ways: its lowest bit flipped, which moves a tag or length
        // by one; its top bit flipped, which turns a short DER length into the long form; and all
        // bits flipped.
        for (const quint8 mask : {quint8(0x01), quint8(0x80), quint8(0xFF)}) {
            QByteArray damaged = der;
            damaged[at] = char(quint8(damaged[at]) ^ mask);
            try {
                const auto info = TCertServices::GetCertificateInfo(damaged);
                ++parsed;
                // Every getter has its own try block, so one that raises doesn't keep the rest
                // from being run on the same damaged certificate. Results are dropped, as any text
                // is acceptable.
                for (const auto& read : std::initializer_list<std::function<void()>>{
                         [&] { info->GetSubjectName(); }, [&] { info->GetIssuerFullName(); },
                         [&] { info->GetAssigneeName(); }, [&] { info->GetFullAddress(); },
                         [&] { info->GetIssuerCertSerialNumber(); }, [&] { info->GetIssuerSignTool(); },
                         [&] { info->GetDistributionPoint(); }, [&] { info->GetCanActAsCA(); },
                         [&] { info->GetCanActAsEndEntry(); }, [&] { info->GetValidFrom(); },
                         [&] { info->GetSerialNumber(); }, [&] { info->GetSignatureAlgorithm(); }}) {
                    try {
                        read();
                    } catch (const plat::EOSError&) {
                    }
                }
            } catch (const plat::EOSError& e) {
                // Errors of the getters are caught further in, so what arrives here was raised by
                // GetCertificateInfo, and that must be the decode error.
                EXPECT_EQ(e.ErrorCode(), CRYPT_E_ASN1_BADTAG);
            }
        }
    }
    EXPECT_GT(parsed, 0); // damage inside values leaves the certificate readable
}

TEST(CertificateInfo, CachedValuesAndTheValueStore) {
    TCertRecipe recipe;
    recipe.SignTool = "КриптоПро CSP";
    const auto info = TCertServices::GetCertificateInfo(test::MakeCertificate(recipe).Der);
    plat::Variant value = "stale";
    // The store is filled on demand: until the getter has run there is no value, and the failed
    // lookup also empties the output argument instead of leaving "stale" in it.
    EXPECT_FALSE(info->GetValue("ISSUER_SIGNTOOL", value));
    EXPECT_TRUE(value.IsEmpty());

    EXPECT_EQ(info->GetIssuerSignTool(), "КриптоПро CSP");
    EXPECT_TRUE(info->GetValue("ISSUER_SIGNTOOL", value));
    EXPECT_EQ(plat::VarToStr(value), "КриптоПро CSP");
    // Value names are case-sensitive.
    EXPECT_FALSE(info->GetValue("issuer_signtool", value));

    const auto fresh = TCertServices::GetCertificateInfo(test::MakeCertificate(recipe).Der);
    // Values set before the first read take precedence over the certificate: it names another
    // signing tool and has neither basic constraints nor an authority key identifier, yet the
    // getters return what was stored.
    fresh->SetValue("ISSUER_SIGNTOOL", "ViPNet");
    fresh->SetValue("CAN_ACT_AS_CA", true);
    fresh->SetValue("ISSUER_CERT_SERIAL_NUMBER", "77");
    EXPECT_EQ(fresh->GetIssuerSignTool(), "ViPNet");
    EXPECT_TRUE(fresh->GetCanActAsCA());
    EXPECT_EQ(fresh->GetIssuerCertSerialNumber(), "77");
    // The store also takes names that no getter uses, and keeps the type: the number comes back as
    // a number.
    fresh->SetValue("own", 5);
    EXPECT_TRUE(fresh->GetValue("own", value));
    EXPECT_EQ(value, plat::Variant(5));
}

TEST(CertificateInfo, Base64InLinesOf76) {
    const auto info = TCertServices::GetCertificateInfo(test::MakeCertificate(TCertRecipe{}).Der);
    const QString text = info->GetBase64();
    const QStringList lines = text.split("\r\n");
    // At least three lines are required, so that the check for full lines below has something to
    // look at.
    ASSERT_GT(lines.size(), 2);
    // The last line is left out because it holds the remainder. A full line of 76 characters
    // carries 57 bytes.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_LE(lines.back().size(), 76);
    EXPECT_EQ(qo::Base64DecodeArray(text), info->GetBytes());
}

// Has to return void, because ASSERT_TRUE leaves the function with a plain return; a failure
// therefore ends this helper but not the calling test. The file is closed when the QFile goes out
// of scope, so the bytes are written out before the caller goes on.
void writeFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CertificateStore, PersonalCertificatesInFileOrderWithTheirKeys) {
    const QString folder = CertStoreFolder("MY");
    EXPECT_TRUE(folder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    TCertRecipe first;
    first.Subject = {{"CN", "Первый"}};
    TCertRecipe second;
    second.Subject = {{"CN", "Второй"}};
    const auto a = test::MakeCertificate(first);
    const auto b = test::MakeCertificate(second);
    // File names are appended directly, so the folder text must end with a separator. The
    // certificate and its key belong together by base name: a.pem with a.key, whereas b.cer has no
    // key file.
    writeFile(folder + "a.pem", "-----BEGIN CERTIFICATE-----\n" +
                                    qo::Base64EncodeArray(a.Der, 64).toLatin1() +
                                    "\n-----END CERTIFICATE-----\n");
    writeFile(folder + "a.key", a.KeyPem);
    writeFile(folder + "b.cer", b.Der);
    // Neither this file nor the text file may add an entry or make the listing raise.
    writeFile(folder + "c.cer", "not a certificate");
    writeFile(folder + "notes.txt", "ignored");

    TInterfaceList list;
    TCertServices::GetSystemCertificates(list);
    // The exact count needs a store folder that holds no other certificates when the test starts.
    ASSERT_EQ(list.size(), 2u);
    const auto infoA = std::dynamic_pointer_cast<TCertificateInfo>(list[0]);
    const auto infoB = std::dynamic_pointer_cast<TCertificateInfo>(list[1]);
    ASSERT_TRUE(infoA && infoB);
    EXPECT_EQ(infoA->GetSubjectName(), "Первый");
    EXPECT_TRUE(infoA->Context().HasPrivateKey());
    EXPECT_EQ(infoB->GetSubjectName(), "Второй");
    EXPECT_FALSE(infoB->Context().HasPrivateKey());
    EXPECT_EQ(infoB->GetBytes(), b.Der);
}

TEST(CertificateViewer, ShowsAPrivateCopyAndRemovesItAfter) {
    plat::TScopedRegistryHive hive;
    QTemporaryDir out;
    const QString script = out.filePath("viewer.sh");
    // The script records what it was given: the contents, the permissions and the path of the
    // file. The path is written last, so once it can be read the other two records of that run
    // exist. Paths are appended, because two viewers run.
    writeFile(script, QStringLiteral("cat \"$1\" > '%1/copy.cer'\nstat -c %a \"$1\" > '%1/mode'\n"
                                     "printf '%s\\n' \"$1\" >> '%1/paths'\n")
                          .arg(out.path())
                          .toUtf8());
    {
        plat::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(CertificateViewerKey(), true));
        registry.WriteString("Program", "/bin/sh \"" + script + "\"");
    }
    const QByteArray der = test::MakeCertificate(TCertRecipe{}).Der;
    TCertServices::ViewCertificate(der);
    // Viewing the same bytes again must produce a second file, not share the first.
    TCertServices::ViewCertificate(der);

    QStringList paths;
    // The viewers run as separate processes, so the outcome is polled for up to 20 seconds.
    // qWaitFor also processes events meanwhile, which cleanup driven by the event loop would need.
    const bool done = QTest::qWaitFor(
        [&] {
            QFile file(out.filePath("paths"));
            // Until the first viewer has written its path the file doesn't exist; that means "not
            // yet", not failure.
            if (!file.open(QIODevice::ReadOnly))
                return false;
            paths = QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
            return paths.size() == 2 && !QFile::exists(paths[0]) && !QFile::exists(paths[1]);
        },
        20000);
    ASSERT_TRUE(done) << paths.join(", ").toStdString();
    EXPECT_NE(paths[0], paths[1]);
    QFile copy(out.filePath("copy.cer"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), der);
    QFile mode(out.filePath("mode"));
    ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
    // Mode 600 lets only the owner read or write the copy.
    EXPECT_EQ(mode.readAll().trimmed(), "600");
}

TEST(CertificateViewer, AViewerThatCannotStartLeavesNoFile) {
    plat::TScopedRegistryHive hive;
    QTemporaryDir folder;
    // Points the runtime directory at an empty folder of the test's own, so that a file left there
    // can be noticed at the end.
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    {
        plat::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(CertificateViewerKey(), true));
        // The program path lies in that folder but is never created, so starting it has to fail
        // without adding a file to the count.
        registry.WriteString("Program", folder.filePath("no-such-viewer"));
    }
    // The failed start must not raise out of this call, as an exception would fail the test.
    TCertServices::ViewCertificate(test::MakeCertificate(TCertRecipe{}).Der);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(folder.path()).entryList(QDir::Files).isEmpty(); }, 20000));
}

} // namespace
} // namespace nux
