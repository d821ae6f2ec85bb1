#pragma once

// The binary interface between this system and the crypto adapter library, a shared library
// that sits in front of a GOST cryptographic service provider. Both sides include this header
// and nothing else of each other; it uses no library but the C++ language's own.
//
// Interfaces are classes of pure virtual functions whose order is their slot order: every
// interface begins with the three slots of IQelUnknown. Texts are zero-terminated UTF-16;
// Booleans are 32-bit with all bits set for True. Every provider call takes a call context
// first: the adapter reports errors only through it and allocates through it every buffer
// and text it hands back, which stay valid until the caller releases the context.
//
// The library exports, with C linkage:
//   CreateProvider (required): FN_CREATE_PROVIDER; version is CRYPTO_PROVIDER_VERSION, with
//                               CRYPTO_PROVIDER_CADES_FLAG when the provider signs CAdES.
//   ReleaseLibrary (optional): called once before the library is unloaded.

#include <cstdint>

namespace nux {

struct TAdapterGUID {
    std::uint32_t D1;
    std::uint16_t D2;
    std::uint16_t D3;
    std::uint8_t D4[8];
};

using TAdapterBool = std::int32_t;
inline constexpr TAdapterBool AdapterTrue = -1;
inline constexpr TAdapterBool AdapterFalse = 0;

inline constexpr std::uint32_t ERR_CODE_QEL_CRYPTO = 0x20000058;    // the adapter's generic crypto error
inline constexpr std::uint32_t ERR_CODE_ABORT = 0x20000059;         // cancelled
inline constexpr std::uint32_t ERR_CODE_INVALID_PARAM = 0x80070057; // E_INVALIDARG
inline constexpr char16_t ERR_USER_ABORT[] = u"Операция отменена пользователем";
inline constexpr char16_t ERR_USER_INVALID_ENHANCED_KEY[] =
    u"Объектный идентификатор указанной области использования имеет неверный формат";
inline constexpr char16_t PARAM_SHOW_UI[] = u"SHOW_UI";

inline constexpr std::uint32_t CRYPTO_PROVIDER_VERSION = 0x66;
inline constexpr std::uint32_t CRYPTO_PROVIDER_CADES_FLAG = 0x40000000;

// Records of the adapter's interface that no call of this system passes.
struct IssuerAndSerial {
    const char16_t* pwsIssuer;
    const char16_t* pwsSerialNumber;
};

struct ByteData {
    std::uint8_t* pData;
    std::uint32_t cLen;
};

struct Pkcs7SignInfo {
    IssuerAndSerial CertIdent;
    ByteData PureSign;
};

inline constexpr std::int32_t S_OK = 0;
inline constexpr std::int32_t E_NOINTERFACE = std::int32_t(0x80004002);

// {00000000-0000-0000-C000-000000000046}
inline constexpr TAdapterGUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IQelUnknown {
public:
    virtual std::int32_t QueryInterface(const TAdapterGUID& iid, void** object) = 0; // slot 0
    virtual std::uint32_t AddRef() = 0;                                              // slot 1
    virtual std::uint32_t Release() = 0;                                             // slot 2

protected:
    ~IQelUnknown() = default; // released through Release, never deleted through this type
};

// {8AB21439-6154-4F1E-8A6F-DE16CFFF29C8}
inline constexpr TAdapterGUID IID_ICallContext = {
    0x8AB21439, 0x6154, 0x4F1E, {0x8A, 0x6F, 0xDE, 0x16, 0xCF, 0xFF, 0x29, 0xC8}};

class ICallContext : public IQelUnknown {
public:
    // Returns the previous operation text, valid until the next SetOperation.
    virtual const char16_t* SetOperation(const char16_t* operation) = 0; // slot 3
    virtual const char16_t* GetOperation() = 0;                          // slot 4
    virtual void SetError(std::uint32_t errorCode, const char16_t* errorMessage) = 0;
    virtual void SetAbortError() = 0;
    virtual TAdapterBool WasError() = 0;
    // count x elementSize zeroed bytes kept until the context goes; null for count 0.
    virtual void* Alloc(std::uint32_t count, std::uint32_t elementSize) = 0; // slot 8

protected:
    ~ICallContext() = default;
};

// {DE0A603B-1081-4309-900F-687AA7EEC9DD}
inline constexpr TAdapterGUID IID_ICryptoCallback = {
    0xDE0A603B, 0x1081, 0x4309, {0x90, 0x0F, 0x68, 0x7A, 0xA7, 0xEE, 0xC9, 0xDD}};

// What the adapter may ask of its caller while it works; this system answers nothing.
class ICryptoCallback : public IQelUnknown {
public:
    virtual std::int32_t Query(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3, std::uint32_t a4) = 0;
    virtual void Report(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3, std::uint32_t a4,
                        std::uint32_t a5) = 0;
    virtual void Notify(std::uint32_t a1) = 0;

protected:
    ~ICryptoCallback() = default;
};

// {0CEC17C7-45AE-4EE1-A540-F5AA1AA4B65B}
inline constexpr TAdapterGUID IID_IQelCryptoProvider = {
    0x0CEC17C7, 0x45AE, 0x4EE1, {0xA5, 0x40, 0xF5, 0xAA, 0x1A, 0xA4, 0xB6, 0x5B}};

// The provider: 30 methods after the basic three. The slots this system does not call are
// kept as Reserved so that the others stay in place.
class IQelCryptoProvider : public IQelUnknown {
public:
    virtual void Reserved3(ICallContext* ctx) = 0;
    virtual void SetParam(ICallContext* ctx, const char16_t* name, const char16_t* value) = 0; // slot 4
    virtual void AddCertificate(ICallContext* ctx, const char16_t* issuer, const char16_t* serial,
                                const std::uint8_t* bytes, std::uint32_t length, std::uint32_t reserved,
                                std::int32_t index, const char16_t* container) = 0;
    // Non-zero when the provider knows the certificate.
    virtual std::int32_t FindCertificate(ICallContext* ctx, const char16_t* issuer, const char16_t* serial,
                                         std::uint32_t reserved1, std::uint32_t reserved2) = 0;
    virtual void SignDetached(ICallContext* ctx, const std::uint8_t* data, std::uint32_t length,
                              const char16_t* issuer, const char16_t* serial, std::uint32_t reserved1,
                              std::uint32_t reserved2, std::uint8_t** buffer,
                              std::uint32_t* bufferLength) = 0;
    virtual void Reserved8(ICallContext* ctx) = 0;
    virtual void SignAttached(ICallContext* ctx, const std::uint8_t* data, std::uint32_t length,
                              const char16_t* issuer, const char16_t* serial, std::uint32_t reserved1,
                              std::uint32_t reserved2, std::uint8_t** buffer,
                              std::uint32_t* bufferLength) = 0;
    virtual void Reserved10(ICallContext* ctx) = 0;
    virtual void Reserved11(ICallContext* ctx) = 0;
    virtual void Reserved12(ICallContext* ctx) = 0;
    virtual void Reserved13(ICallContext* ctx) = 0;
    virtual void Reserved14(ICallContext* ctx) = 0;
    virtual void Reserved15(ICallContext* ctx) = 0;
    // slot 16
    virtual void CreateRequest(ICallContext* ctx, const char16_t* s1, std::uint32_t a2, std::uint32_t a3,
                               std::uint32_t a4, const char16_t* s5, TAdapterBool b6, const char16_t** id,
                               const char16_t** data, const char16_t** keyContainer) = 0;
    virtual void CreateRequestByCert(ICallContext* ctx, const char16_t* issuer, const char16_t* serial,
                                     TAdapterBool b, const char16_t** id, const char16_t** data,
                                     const char16_t** keyContainer) = 0;
    virtual void Reserved18(ICallContext* ctx) = 0;
    virtual void Reserved19(ICallContext* ctx) = 0;
    virtual void Reserved20(ICallContext* ctx) = 0;
    virtual void Reserved21(ICallContext* ctx) = 0;
    virtual void Reserved22(ICallContext* ctx) = 0;
    virtual void Reserved23(ICallContext* ctx) = 0;
    virtual void Reserved24(ICallContext* ctx) = 0;
    virtual void Reserved25(ICallContext* ctx) = 0;
    virtual void Reserved26(ICallContext* ctx) = 0;
    virtual void Reserved27(ICallContext* ctx) = 0;
    virtual void Reserved28(ICallContext* ctx) = 0;
    virtual void Reserved29(ICallContext* ctx) = 0;
    virtual void Reserved30(ICallContext* ctx) = 0;
    virtual void Reserved31(ICallContext* ctx) = 0;
    virtual void Reserved32(ICallContext* ctx) = 0; // the last of the 30

protected:
    ~IQelCryptoProvider() = default;
};

extern "C" {
using FN_CREATE_PROVIDER = void (*)(ICallContext* callContext, const char16_t* providerName,
                                    ICryptoCallback* cryptoCallback, std::uint32_t version,
                                    IQelCryptoProvider** provider);
using FN_RELEASE_LIBRARY = void (*)();
}

inline constexpr char CreateProviderExport[] = "CreateProvider";
inline constexpr char ReleaseLibraryExport[] = "ReleaseLibrary";

} // namespace nux
