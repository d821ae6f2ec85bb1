/*
 * Loads the crypto adapter library and drives its provider to sign data and to create certificate
 * requests. One library object is shared by its current users; it makes sign and certificate
 * procedures, which hold it in turn. A procedure first gets a provider, then sets parameters by
 * name and makes the certificate known, and only then signs or requests. Calls into the provider
 * run inside a TCallScope whose Check comes before any result is used, and returned buffers and
 * texts are copied before that scope ends.
 */
#include "crypto/NCrypto.Orlix.Lib.h"

#include "crypto/CryptErrors.h"
#include "crypto/NCrypto.Serv.h"

#include <QFileInfo>

#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace nux {

namespace {

const QString SNoProviderCreated = QStringLiteral("Библиотека криптографии не создала криптопровайдер");

// The pointer belongs to the string, so it is good only while the string lives unchanged; here it
// is used within a single call.
const char16_t* wide(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}
// Copies the text, so the result survives the call context that owns the original; null gives an
// empty string.
QString fromWide(const char16_t* text) {
    return text ? QString::fromUtf16(text) : QString();
}

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Read and written only with folderMutex held.
QString& folderOverride() {
    static QString folder;
    return folder;
}

// "/opt/a" becomes "/opt/a/", while "/opt/a/" stays as it is. An empty folder would become "/", so
// callers deal with that case first.
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The callback the adapter is given: this system answers none of its questions.
class TCryptoCallback final : public TAdapterObject<TCryptoCallback, ICryptoCallback, IID_ICryptoCallback> {
public:
    std::int32_t Query(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    void Report(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void Notify(std::uint32_t) override {}
};

// Must be owned by a shared_ptr, because the procedures it makes receive shared_from_this().
class TOrlixCryptoLibrary final : public IOrlixCryptoLibrary,
                                  public std::enable_shared_from_this<TOrlixCryptoLibrary> {
public:
    explicit TOrlixCryptoLibrary(const QString& fileName);
    ~TOrlixCryptoLibrary() override;

    void CreateProvider(const QString& name, int kind, TAdapterRef<IQelCryptoProvider>& provider,
                        ICryptoCallback* callback) override;
    void GetSignProc(ICryptoSignProcPtr& signProc) override;
    void GetCertProc(ICryptoCertProcPtr& certProc) override;

private:
    // Both are set once the constructor has returned, as it throws otherwise; the other methods
    // rely on that without testing.
    void* FHandle = nullptr;
    FN_CREATE_PROVIDER FCreateProviderProc = nullptr;
};

// What the sign and certificate procedures share: the library, the callback and one provider.
class TOrlixCryptoAdapter {
public:
    explicit TOrlixCryptoAdapter(IOrlixCryptoLibraryPtr lib)
        : FLib(std::move(lib)), FCryptoCallback(new TCryptoCallback) {}

protected:
    void EnsureProvider(const QString& name, quint32 provType, int kind);
    // Leaves FProviderName alone; EnsureProvider also tests the reference and so makes a new
    // provider under the same name.
    void DropProvider() { FProvider.reset(); }
    void SetProviderParam(const QString& name, const QString& value);
    void EnsureCertificate(const QByteArray& certBytes, QString& issuer, QString& serial);

    // The order of these members matters: they are destroyed from the last to the first, so the
    // provider goes before the callback it was given, and both go before the library whose code
    // they may need.
    IOrlixCryptoLibraryPtr FLib;
    TAdapterRef<ICryptoCallback> FCryptoCallback;
    TAdapterRef<IQelCryptoProvider> FProvider;
    QString FProviderName;
};

class TOrlixCryptoSignProc final : public TOrlixCryptoAdapter, public ICryptoSignProc {
public:
    using TOrlixCryptoAdapter::TOrlixCryptoAdapter;

    int GetFormat() override { return FFormat; }
    void SetFormat(int value) override;
    int GetFlags() override { return FFlags; }
    void SetFlags(int value) override;
    QString GetHash_AlgId() override { return FHash_AlgId; }
    // Needs no new provider, unlike the format and the flags, because Sign sends the hash each
    // time.
    void SetHash_AlgId(const QString& value) override { FHash_AlgId = value; }
    QString GetTimeStampServer() override { return FTimeStampServer; }
    // Sent anew by each CAdES signature, so a change takes effect without dropping the provider.
    void SetTimeStampServer(const QString& value) override { FTimeStampServer = value; }
    QByteArray Sign(const QByteArray& data, const ICertificateInfoPtr& cert, bool detached) override;

private:
    void SetFormatParams();

    int FFormat = csfNone;
    int FFlags = 0;
    QString FHash_AlgId = SDefaultHashAlgId;
    QString FTimeStampServer;
};

class TOrlixCryptoCertProc final : public TOrlixCryptoAdapter, public ICryptoCertProc {
public:
    explicit TOrlixCryptoCertProc(IOrlixCryptoLibraryPtr lib);

    bool CreateCertRequest(const QString& s1, quint32 a2, quint32 a3, quint32 a4, const QString& s5, bool b6,
                           TCryptoCertRequest& request) override;
    bool CreateCertRequestByCert(const QByteArray& certBytes, bool b, TCryptoCertRequest& request) override;
};

// An absent or empty id means that no request was made: the result is false and request keeps its
// old contents. Otherwise the three texts are copied, so this has to run while the call context is
// alive.
bool takeRequest(const char16_t* id, const char16_t* data, const char16_t* keyContainer,
                 TCryptoCertRequest& request) {
    if (!id || !*id)
        return false;
    request = {fromWide(id), fromWide(data), fromWide(keyContainer)};
    return true;
}

} // namespace

// ---- module folder ----------------------------------------------------------------------

QString ModuleFolder() {
    {
        // The lock covers only the override; the returned string is copied before it is released.
        std::lock_guard lock(folderMutex());
        if (!folderOverride().isEmpty())
            return folderOverride();
    }
    Dl_info info{};
    // Asks the loader which module holds this very function, so the folder is that of the module
    // and does not depend on the current directory. On failure the result is empty and
    // CryptoAdapterFileName yields a name without a folder.
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return withSlash(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
}

void SetModuleFolderOverride(const QString& folder) {
    std::lock_guard lock(folderMutex());
    // An empty folder removes the override. A library that is already loaded is not affected,
    // since the name is read only when loading.
    folderOverride() = folder.isEmpty() ? QString() : withSlash(folder);
}

QString CryptoAdapterFileName() {
    return ModuleFolder() + SCryptoAdapterLibrary;
}

quint32 CryptoProviderVersion(int kind) {
    // For csfCAdES this gives 0x66 | 0x40000000 = 0x40000066, for any other kind plain 0x66.
    return kind == csfCAdES ? CRYPTO_PROVIDER_VERSION | CRYPTO_PROVIDER_CADES_FLAG : CRYPTO_PROVIDER_VERSION;
}

// ---- ECryptoProvException -----------------------------------------------------------------

ECryptoProvException::ECryptoProvException(const QString& operation, quint32 errorCode,
                                           const QString& message)
    : plat::Exception(SCryptoErrorHead + operation + QStringLiteral("\r\n") + message),
      FErrorCode(errorCode) {}

QString ECryptoProvException::ToString() const {
    // The code is printed in decimal: 0x20000058 appears as 536871000.
    return Message() + QStringLiteral("\r\nErrorCode: ") + QString::number(FErrorCode);
}

// ---- TCallContext -------------------------------------------------------------------------

const char16_t* TCallContext::SetOperation(const char16_t* operation) {
    FPreviousOperation = std::move(FOperation);
    FOperation = operation ? std::u16string(operation) : std::u16string();
    return FPreviousOperation.c_str();
}

void TCallContext::SetError(std::uint32_t errorCode, const char16_t* errorMessage) {
    // Zero means "no error" to RaiseIfError, so an error reported with code 0 is given the generic
    // code to keep it from being lost.
    FErrorCode = errorCode != 0 ? errorCode : ERR_CODE_QEL_CRYPTO;
    const QString text = fromWide(errorMessage);
    FErrMsg = text;
    // Brings every line break to CR LF. Pairs are reduced first, or their CR would count as a
    // break of its own: "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    FErrMsg.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    FErrMsg.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FErrMsg.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Searches the adapter's original text and replaces the whole message by one the user can
    // understand.
    if (FErrorCode == ERR_CODE_INVALID_PARAM && text.contains(QLatin1String("InitializeFromValue")))
        FErrMsg = QString::fromUtf16(ERR_USER_INVALID_ENHANCED_KEY);
    // Also reached for a reported code of 0, which has become the generic one above.
    if (FErrorCode == ERR_CODE_QEL_CRYPTO)
        FErrMsg += SCertificationPathClause;
}

void TCallContext::SetAbortError() {
    // The non-zero code is what makes RaiseIfError throw; the message is left as it was.
    FErrorCode = ERR_CODE_ABORT;
    FIsAbortError = true;
}

void* TCallContext::Alloc(std::uint32_t count, std::uint32_t elementSize) {
    if (count == 0 || elementSize == 0)
        return nullptr;
    // Multiplied in 64 bits: 0x10000 elements of 0x10000 bytes would give 0 in 32 bits and so a
    // block far too small.
    const std::uint64_t size = std::uint64_t(count) * elementSize;
    // Each block is allocated on its own, so pointers already handed out stay valid as the list
    // grows.
    FBlocks.push_back(std::make_unique<std::uint8_t[]>(size_t(size))); // value-initialised: zeroed
    return FBlocks.back().get();
}

void TCallContext::RaiseIfError() const {
    // Names the operation current at this moment, not the one that was set when the error was
    // reported.
    if (FErrorCode != 0)
        throw ECryptoProvException(QString::fromStdU16String(FOperation), FErrorCode, FErrMsg);
}

// ---- the library --------------------------------------------------------------------------

TOrlixCryptoLibrary::TOrlixCryptoLibrary(const QString& fileName) {
    const QString extra = QStringLiteral("\r") + fileName;
    // RTLD_NOW resolves the symbols at once, so a missing one fails here and not in the middle of
    // a signature; RTLD_LOCAL keeps the library's names from being used to resolve those of
    // others.
    FHandle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    // A file that exists but does not load, for example for want of a dependency, gives 126; a
    // missing file gives 2.
    if (!FHandle)
        RaiseOSError(QFileInfo::exists(fileName) ? ERROR_MOD_NOT_FOUND : ERROR_FILE_NOT_FOUND,
                     QString::fromLocal8Bit(dlerror()), extra);
    FCreateProviderProc = reinterpret_cast<FN_CREATE_PROVIDER>(dlsym(FHandle, CreateProviderExport));
    if (!FCreateProviderProc) {
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here.
        dlclose(FHandle);
        RaiseOSError(ERROR_PROC_NOT_FOUND, QStringLiteral("The specified procedure could not be found."),
                     extra);
    }
}

TOrlixCryptoLibrary::~TOrlixCryptoLibrary() {
    // The export is optional, and it must be called before dlclose, which may unmap its code.
    if (auto release = reinterpret_cast<FN_RELEASE_LIBRARY>(dlsym(FHandle, ReleaseLibraryExport)))
        release();
    dlclose(FHandle);
}

void TOrlixCryptoLibrary::CreateProvider(const QString& name, int kind,
                                         TAdapterRef<IQelCryptoProvider>& provider,
                                         ICryptoCallback* callback) {
    TCallScope ctx;
    FCreateProviderProc(ctx.get(), wide(name), callback, CryptoProviderVersion(kind), provider.put());
    // Checked before the null test, so the adapter's own error wins over the general message for a
    // provider that was not created.
    ctx.Check();
    if (!provider)
        throw ECryptoProvException(QStringLiteral("CreateProvider"), ERR_CODE_QEL_CRYPTO, SNoProviderCreated);
}

void TOrlixCryptoLibrary::GetSignProc(ICryptoSignProcPtr& signProc) {
    // The procedure holds the library, which therefore stays loaded for as long as the procedure
    // exists.
    signProc = std::make_shared<TOrlixCryptoSignProc>(shared_from_this());
}

void TOrlixCryptoLibrary::GetCertProc(ICryptoCertProcPtr& certProc) {
    // May raise, because the certificate procedure creates its provider while it is constructed.
    certProc = std::make_shared<TOrlixCryptoCertProc>(shared_from_this());
}

void GetOrlixCryptoLibraryIntf(IOrlixCryptoLibraryPtr& lib) {
    static std::mutex mutex;
    // A weak reference does not keep the library loaded: it is unloaded with its last user, and
    // the next call loads it again from the folder then in force.
    static std::weak_ptr<TOrlixCryptoLibrary> loaded;
    // Held through the loading, so two first callers cannot load the library twice. When loading
    // raises, loaded is unchanged and a later call tries again.
    std::lock_guard lock(mutex);
    std::shared_ptr<TOrlixCryptoLibrary> shared = loaded.lock();
    if (!shared) {
        shared = std::make_shared<TOrlixCryptoLibrary>(CryptoAdapterFileName());
        loaded = shared;
    }
    lib = shared;
}

IOrlixCryptoLibraryPtr GetOrlixCryptoLibraryIntf() {
    IOrlixCryptoLibraryPtr lib;
    GetOrlixCryptoLibraryIntf(lib);
    return lib;
}

// ---- adapter base -------------------------------------------------------------------------

void TOrlixCryptoAdapter::EnsureProvider(const QString& name, quint32 provType, int kind) {
    // A provider is reused while the name is the same. The kind is not compared, which is why
    // SetFormat has to drop the provider itself.
    if (name != FProviderName)
        FProvider.reset();
    if (FProvider)
        return;
    FProviderName = name;
    FLib->CreateProvider(name, kind, FProvider, FCryptoCallback.get());
    // Type 0 means that the caller knows only the name, so the type is looked up; if it is still 0
    // afterwards, PROVIDER_TYPE is not sent.
    if (provType == 0) {
        QString found;
        TCryptoServices::FindAvailableCryptoProvider({name}, found, provType);
    }
    if (provType != 0)
        SetProviderParam(QStringLiteral("PROVIDER_TYPE"), QString::number(provType));
    SetProviderParam(QStringLiteral("THREAD_COUNT"), QStringLiteral("1"));
}

void TOrlixCryptoAdapter::SetProviderParam(const QString& name, const QString& value) {
    // Each parameter has its own scope, so a refused one raises at once and the later ones are not
    // sent.
    TCallScope ctx;
    FProvider->SetParam(ctx.get(), wide(name), wide(value));
    ctx.Check();
}

void TOrlixCryptoAdapter::EnsureCertificate(const QByteArray& certBytes, QString& issuer, QString& serial) {
    const ICertificateInfoPtr info = TCertServices::GetCertificateInfo(certBytes);
    // The provider knows a certificate by this pair, so both go back to the caller for the call
    // that follows.
    issuer = info->GetIssuerFullName();
    serial = info->GetSerialNumber();
    // A named copy, because the pointer passed to AddCertificate has to stay valid during that
    // call.
    const QByteArray der = info->GetBytes();
    std::int32_t known = 0;
    {
        // This scope closes before the certificate is added, so the two calls do not share a
        // context.
        TCallScope ctx;
        known = FProvider->FindCertificate(ctx.get(), wide(issuer), wide(serial), 0, 0);
        ctx.Check();
    }
    if (known != 0)
        return;
    TCallScope ctx;
    FProvider->AddCertificate(ctx.get(), wide(issuer), wide(serial),
                              reinterpret_cast<const std::uint8_t*>(der.constData()),
                              std::uint32_t(der.size()), 0, -1, u"");
    ctx.Check();
}

// ---- sign procedure -----------------------------------------------------------------------

void TOrlixCryptoSignProc::SetFormat(int value) {
    // The kind is fixed when a provider is created, and parameters of the former format would
    // remain set on it, so a real change needs a new one. Setting the same value keeps the
    // provider.
    if (value != FFormat)
        DropProvider();
    FFormat = value;
}

void TOrlixCryptoSignProc::SetFlags(int value) {
    // SetFormatParams only switches options on, so an option whose flag has been removed goes away
    // only with the provider.
    if (value != FFlags)
        DropProvider();
    FFlags = value;
}

void TOrlixCryptoSignProc::SetFormatParams() {
    const QString one = QStringLiteral("1");
    // csfNone, like any format not listed, sends no parameters.
    switch (FFormat) {
    case csfPKCS7:
        SetProviderParam(QStringLiteral("PKCS7_SIGN"), one);
        if (FFlags & CRYPTO_SIGN_INCLUDE_CERTIFICATE)
            SetProviderParam(QStringLiteral("PKCS7_INCLUDE_CERTIFICATE"), one);
        break;
    case csfCAdES:
        SetProviderParam(QStringLiteral("CADES_SIGN_TYPE"), (FFlags & CRYPTO_SIGN_CADES_X_LONG_TYPE_1)
                                                                ? QStringLiteral("CADES_X_LONG_TYPE_1")
                                                                : QStringLiteral("CADES_BES"));
        SetProviderParam(QStringLiteral("CADES_TIME_STAMP_SERVER"), FTimeStampServer);
        SetProviderParam(QStringLiteral("PKCS7_INCLUDE_CERTIFICATE"), one);
        break;
    default:
        break;
    }
}

QByteArray TOrlixCryptoSignProc::Sign(const QByteArray& data, const ICertificateInfoPtr& cert,
                                      bool detached) {
    // Type 0 leaves the provider's type to be looked up by name. The parameters below are sent for
    // every signature, even when the provider is reused.
    EnsureProvider(TCryptoServices::GetCryptoProviderNameByCert(cert), 0, FFormat);
    SetFormatParams();
    SetProviderParam(QStringLiteral("HASH_ALG_ID"), FHash_AlgId);
    QString issuer;
    QString serial;
    // Must come before signing, which names the certificate only by issuer and serial number.
    EnsureCertificate(cert->GetBytes(), issuer, serial);

    TCallScope ctx;
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
    if (detached)
        FProvider->SignDetached(ctx.get(), bytes, std::uint32_t(data.size()), wide(issuer), wide(serial), 0,
                                0, &buffer, &length);
    else
        FProvider->SignAttached(ctx.get(), bytes, std::uint32_t(data.size()), wide(issuer), wide(serial), 0,
                                0, &buffer, &length);
    ctx.Check();
    // The buffer belongs to the call context, so the bytes are copied before ctx goes; a null
    // buffer gives an empty array.
    return buffer ? QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(length)) : QByteArray();
}

// ---- certificate procedure ----------------------------------------------------------------

TOrlixCryptoCertProc::TOrlixCryptoCertProc(IOrlixCryptoLibraryPtr lib) : TOrlixCryptoAdapter(std::move(lib)) {
    QString name;
    quint32 provType = 0;
    // Without one of these two providers the constructor raises, so a finished object has a
    // provider and the request methods use it untested.
    if (!TCryptoServices::FindAvailableCryptoProvider({SCryptoProCSP, SInfotecsCSP}, name, provType))
        throw plat::Exception(SNoCryptoProvider);
    EnsureProvider(name, provType, csfNone);
    SetProviderParam(QStringLiteral("HASH_ALG_ID"), SDefaultHashAlgId);
    SetProviderParam(QStringLiteral("ENCRYPT_ALG_ID"), SDefaultHashAlgId);
    for (const char* check : {"CHECK_CERT_CHAIN", "CHECK_CHAIN_REVOCATION", "CHECK_PROVIDER"})
        SetProviderParam(QLatin1String(check), QStringLiteral("0"));
}

bool TOrlixCryptoCertProc::CreateCertRequest(const QString& s1, quint32 a2, quint32 a3, quint32 a4,
                                             const QString& s5, bool b6, TCryptoCertRequest& request) {
    TCallScope ctx;
    const char16_t* id = nullptr;
    const char16_t* data = nullptr;
    const char16_t* keyContainer = nullptr;
    // True is passed as AdapterTrue, -1 with all bits set, and not as 1. The three result pointers
    // start as null, so an output left unset reads as absent.
    FProvider->CreateRequest(ctx.get(), wide(s1), a2, a3, a4, wide(s5), b6 ? AdapterTrue : AdapterFalse, &id,
                             &data, &keyContainer);
    ctx.Check();
    // The texts are copied while ctx is still open.
    return takeRequest(id, data, keyContainer, request);
}

bool TOrlixCryptoCertProc::CreateCertRequestByCert(const QByteArray& certBytes, bool b,
                                                   TCryptoCertRequest& request) {
    QString issuer;
    QString serial;
    // Fills in issuer and serial and adds the certificate if the provider lacks it, since the
    // request refers to it only by that pair.
    EnsureCertificate(certBytes, issuer, serial);
    TCallScope ctx;
    const char16_t* id = nullptr;
    const char16_t* data = nullptr;
    const char16_t* keyContainer = nullptr;
    FProvider->CreateRequestByCert(ctx.get(), wide(issuer), wide(serial), b ? AdapterTrue : AdapterFalse, &id,
                                   &data, &keyContainer);
    ctx.Check();
    return takeRequest(id, data, keyContainer, request);
}

} // namespace nux
