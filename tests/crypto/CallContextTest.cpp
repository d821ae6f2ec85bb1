/*
 * Exercises the call context that carries an operation name, an error and allocated blocks across
 * one adapter call, and the exception made from it. An error is stored first and raised later,
 * when Check is called on the owning TCallScope; leaving the scope does not raise it. Each test
 * uses fresh contexts, so no state passes between them.
 */
#include "crypto/NCrypto.Orlix.Lib.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace nux {
namespace {

TEST(CallContext, ErrorMapping) {
    // The suffix about the certification path goes with code 0 and with ERR_CODE_QEL_CRYPTO, even
    // when the text is null. An invalid parameter gets the fixed OID text if its message mentions
    // InitializeFromValue. Lone CR or LF become CR LF, while an existing pair is not doubled.
    struct Case {
        quint32 Code;
        const char16_t* Text;
        quint32 ExpectedCode;
        QString ExpectedText;
    } cases[] = {
        {0, u"Сбой\nподписи", ERR_CODE_QEL_CRYPTO, "Сбой\r\nподписи или ошибка в пути сертификации"},
        {ERR_CODE_QEL_CRYPTO, u"Нет пути", ERR_CODE_QEL_CRYPTO, "Нет пути или ошибка в пути сертификации"},
        {ERR_CODE_INVALID_PARAM, u"CX509Extension::InitializeFromValue failed", ERR_CODE_INVALID_PARAM,
         "Объектный идентификатор указанной области использования имеет неверный формат"},
        {ERR_CODE_INVALID_PARAM, u"Неверный параметр", ERR_CODE_INVALID_PARAM, "Неверный параметр"},
        {0x80090016, u"a\r\nb\rc", 0x80090016, "a\r\nb\r\nc"},
        {0x80090016, nullptr, 0x80090016, ""},
        {0, nullptr, ERR_CODE_QEL_CRYPTO, " или ошибка в пути сертификации"},
    };
    for (const Case& c : cases) {
        TCallScope ctx;
        EXPECT_EQ(ctx->WasError(), AdapterFalse);
        // Before an error is set, Check must be a harmless no-op.
        EXPECT_NO_THROW(ctx.Check());
        ctx->SetOperation(u"Подпись");
        ctx->SetError(c.Code, c.Text);
        EXPECT_EQ(ctx->WasError(), AdapterTrue);
        EXPECT_EQ(ctx->ErrorCode(), c.ExpectedCode);
        EXPECT_EQ(ctx->ErrorMessage(), c.ExpectedText);
        try {
            ctx.Check();
            ADD_FAILURE() << "no error";
        } catch (const ECryptoProvException& e) {
            EXPECT_EQ(e.ErrorCode(), c.ExpectedCode);
            EXPECT_EQ(e.Message(), "Ошибка криптографии. Подпись\r\n" + c.ExpectedText);
            EXPECT_EQ(e.ToString(), e.Message() + "\r\nErrorCode: " + QString::number(c.ExpectedCode));
        }
    }
}

TEST(CallContext, AbortOperationAndBlocks) {
    TCallScope ctx;
    // SetOperation hands back the name it replaces, so a nested operation can restore it.
    EXPECT_EQ(QString::fromUtf16(ctx->SetOperation(u"Первая")), "");
    EXPECT_EQ(QString::fromUtf16(ctx->SetOperation(u"Вторая")), "Первая");
    EXPECT_EQ(QString::fromUtf16(ctx->GetOperation()), "Вторая");

    // Zero elements give null and are not counted as a block.
    EXPECT_EQ(ctx->Alloc(0, 16), nullptr);
    EXPECT_EQ(ctx->BlockCount(), 0);
    // Three elements of 4 bytes make 12 bytes, all cleared to zero.
    auto* block = static_cast<const std::uint8_t*>(ctx->Alloc(3, 4));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(std::all_of(block, block + 12, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(ctx->BlockCount(), 1);

    ctx->SetAbortError();
    EXPECT_TRUE(ctx->IsAbortError());
    EXPECT_EQ(ctx->ErrorCode(), ERR_CODE_ABORT);
    EXPECT_THROW(ctx.Check(), ECryptoProvException);
}

TEST(CallContext, ReleasingAContextWithAnErrorDoesNotRaise) {
    EXPECT_NO_THROW({
        TCallScope ctx;
        ctx->AddRef(); // a reference the adapter kept
        ctx->SetError(0, u"x");
        ctx->Release();
    });
}

TEST(CryptoProvException, PlainMessageHasCodeZero) {
    const ECryptoProvException e("Текст");
    EXPECT_EQ(e.ErrorCode(), 0u);
    EXPECT_EQ(e.ToString(), "Текст\r\nErrorCode: 0");
    // CAdES adds the bit 0x40000000 to the common version 0x66.
    EXPECT_EQ(CryptoProviderVersion(csfNone), 0x66u);
    EXPECT_EQ(CryptoProviderVersion(csfPKCS7), 0x66u);
    EXPECT_EQ(CryptoProviderVersion(csfCAdES), 0x40000066u);
}

} // namespace
} // namespace nux
