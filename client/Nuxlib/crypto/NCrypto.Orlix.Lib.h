#pragma once

// GOST signing and certificate requests through the crypto adapter library: loading the
// library, the call context of each adapter call, and the sign and certificate procedures.

#include "crypto/NCrypto.Cert.h"
#include "crypto/NCrypto.Orlix.Intf.h"

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nux {

// The adapter library's file name in the module's folder.
inline const QString SCryptoAdapterLibrary = QStringLiteral("libOrlixCryptoApiAdapter.so");
inline const QString SCryptoErrorHead = QStringLiteral("Ошибка криптографии. ");
inline const QString SCertificationPathClause = QStringLiteral(" или ошибка в пути сертификации");

// The folder of the module (the shared library or program this code is linked into), with a
// trailing "/". Tests may put another in its place; an empty folder brings the real one back.
QString ModuleFolder();
void SetModuleFolderOverride(const QString& folder);
QString CryptoAdapterFileName();

class ECryptoProvException : public plat::Exception {
public:
    explicit ECryptoProvException(const QString& message) : plat::Exception(message) {}
    // "Ошибка криптографии. " + operation + CR LF + message.
    ECryptoProvException(const QString& operation, quint32 errorCode, const QString& message);

    quint32 ErrorCode() const { return FErrorCode; }
    // The message, CR LF, "ErrorCode: " and the code in decimal.
    QString ToString() const;

    PLAT_EXCEPTION_BODY(ECryptoProvException, plat::Exception)
private:
    quint32 FErrorCode = 0;
};

// The reference counting and interface query of an object this system hands to the adapter.
template <class Derived, class Interface, const TAdapterGUID& InterfaceId>
class TAdapterObject : public Interface {
public:
    std::int32_t QueryInterface(const TAdapterGUID& iid, void** object) override {
        if (std::memcmp(&iid, &InterfaceId, sizeof iid) == 0 ||
            std::memcmp(&iid, &IID_IUnknown, sizeof iid) == 0) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++FRefCount; }
    std::uint32_t Release() override {
        const std::uint32_t count = --FRefCount;
        if (count == 0)
            delete static_cast<Derived*>(this);
        return count;
    }

private:
    std::atomic<std::uint32_t> FRefCount{1};
};

// The context of one adapter call, reference-counted across the library boundary. The
// routine that made it raises its error (RaiseIfError) once the call is back; releasing it
// never raises.
class TCallContext final : public TAdapterObject<TCallContext, ICallContext, IID_ICallContext> {
public:
    static TCallContext* Create() { return new TCallContext; }

    const char16_t* SetOperation(const char16_t* operation) override;
    const char16_t* GetOperation() override { return FOperation.c_str(); }
    void SetError(std::uint32_t errorCode, const char16_t* errorMessage) override;
    void SetAbortError() override;
    TAdapterBool WasError() override { return FErrorCode != 0 ? AdapterTrue : AdapterFalse; }
    void* Alloc(std::uint32_t count, std::uint32_t elementSize) override;

    quint32 ErrorCode() const { return FErrorCode; }
    const QString& ErrorMessage() const { return FErrMsg; }
    bool IsAbortError() const { return FIsAbortError; }
    int BlockCount() const { return int(FBlocks.size()); }
    // ECryptoProvException(operation, code, message) when an error was reported.
    void RaiseIfError() const;

private:
    friend class TAdapterObject<TCallContext, ICallContext, IID_ICallContext>;
    TCallContext() = default;
    ~TCallContext() = default;

    std::vector<std::unique_ptr<std::uint8_t[]>> FBlocks;
    std::u16string FOperation;
    std::u16string FPreviousOperation;
    quint32 FErrorCode = 0;
    QString FErrMsg;
    bool FIsAbortError = false;
};

// Holds one reference to an adapter object and releases it when it goes.
template <class T> class TAdapterRef {
public:
    TAdapterRef() = default;
    explicit TAdapterRef(T* object) : FObject(object) {}
    ~TAdapterRef() { reset(); }
    TAdapterRef(const TAdapterRef&) = delete;
    TAdapterRef& operator=(const TAdapterRef&) = delete;
    TAdapterRef(TAdapterRef&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    TAdapterRef& operator=(TAdapterRef&& other) noexcept {
        if (this != &other) {
            reset();
            FObject = std::exchange(other.FObject, nullptr);
        }
        return *this;
    }

    T* get() const { return FObject; }
    T* operator->() const { return FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    // Where an out argument puts a reference the holder then owns.
    T** put() {
        reset();
        return &FObject;
    }
    void reset() {
        if (FObject)
            std::exchange(FObject, nullptr)->Release();
    }

private:
    T* FObject = nullptr;
};

// A new call context for one adapter call; Check raises its error.
class TCallScope {
public:
    TCallScope() : FContext(TCallContext::Create()) {}
    TCallContext* operator->() const { return FContext.get(); }
    TCallContext* get() const { return FContext.get(); }
    void Check() const { FContext->RaiseIfError(); }

private:
    TAdapterRef<TCallContext> FContext;
};

struct TCryptoCertRequest {
    QString Id;
    QString Data;
    QString KeyContainer;
};

enum TCryptoSignFormat : int { csfNone = 0, csfPKCS7 = 1, csfCAdES = 2 };
inline constexpr int CRYPTO_SIGN_INCLUDE_CERTIFICATE = 0x2;
inline constexpr int CRYPTO_SIGN_CADES_X_LONG_TYPE_1 = 0x3000;
inline const QString SDefaultHashAlgId = QStringLiteral("1.2.643.2.2.9");

// {84433CC1-28F5-4F61-8665-E49BC4DFA1AD}
class ICryptoSignProc {
public:
    virtual ~ICryptoSignProc() = default;
    virtual int GetFormat() = 0;
    virtual void SetFormat(int value) = 0;
    virtual int GetFlags() = 0;
    virtual void SetFlags(int value) = 0;
    virtual QString GetHash_AlgId() = 0;
    virtual void SetHash_AlgId(const QString& value) = 0;
    virtual QString GetTimeStampServer() = 0;
    virtual void SetTimeStampServer(const QString& value) = 0;
    virtual QByteArray Sign(const QByteArray& data, const ICertificateInfoPtr& cert, bool detached) = 0;
};

// {2FC6CA5C-E0F7-49D8-BE89-E83A9D4987D2}
class ICryptoCertProc {
public:
    virtual ~ICryptoCertProc() = default;
    virtual bool CreateCertRequest(const QString& s1, quint32 a2, quint32 a3, quint32 a4, const QString& s5,
                                   bool b6, TCryptoCertRequest& request) = 0;
    virtual bool CreateCertRequestByCert(const QByteArray& certBytes, bool b,
                                         TCryptoCertRequest& request) = 0;
};

using ICryptoSignProcPtr = std::shared_ptr<ICryptoSignProc>;
using ICryptoCertProcPtr = std::shared_ptr<ICryptoCertProc>;

// {F3A6F531-B3DF-4DC7-8966-38B002C12532}
class IOrlixCryptoLibrary {
public:
    virtual ~IOrlixCryptoLibrary() = default;
    virtual void CreateProvider(const QString& name, int kind, TAdapterRef<IQelCryptoProvider>& provider,
                                ICryptoCallback* callback) = 0;
    virtual void GetSignProc(ICryptoSignProcPtr& signProc) = 0;
    virtual void GetCertProc(ICryptoCertProcPtr& certProc) = 0;
};

using IOrlixCryptoLibraryPtr = std::shared_ptr<IOrlixCryptoLibrary>;

// The adapter library, loaded from the module's folder. One loaded library serves every
// caller while any of them holds it; "ReleaseLibrary" runs once, when the last lets go, and
// the next call loads it again. A missing file or export raises the operating-system error
// with CR and the library's path.
void GetOrlixCryptoLibraryIntf(IOrlixCryptoLibraryPtr& lib);
IOrlixCryptoLibraryPtr GetOrlixCryptoLibraryIntf();

// The version value CreateProvider passes for a kind of signature.
quint32 CryptoProviderVersion(int kind);

} // namespace nux
