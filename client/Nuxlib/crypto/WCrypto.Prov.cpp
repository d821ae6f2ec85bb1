/*
 * Enumerates the cryptographic providers recorded in the registry and raises the error for a
 * requested provider context. The two enumerators keep no state: each call rereads the key, and
 * the caller's index, begun at 0, carries the position from one call to the next. Constructing a
 * context goes straight to an operating system error whose code and text depend on whether a
 * container was named.
 */
#include "crypto/WCrypto.Prov.h"

#include "crypto/CryptErrors.h"

#include "core/NSettings.h"
#include "platform/Registry.h"

#include <QList>

namespace nux {

namespace {

struct TProviderEntry {
    QString Name;
    quint32 Type = 0;
};

QList<TProviderEntry> installedProviders() {
    QList<TProviderEntry> providers;
    plat::TRegistry registry;
    if (!registry.OpenKeyReadOnly(CryptoProvidersKey()))
        return providers;
    for (const QString& name : registry.GetValueNames()) {
        // Values of another data type are passed over and take up no index position.
        if (registry.GetDataType(name) == plat::TRegDataType::rdInteger)
            providers.append({name, quint32(registry.ReadInteger(name))});
    }
    return providers;
}

QString typeName(quint32 type) {
    // Type 75 is looked up under the value name "75"; without the key the name stays empty and the
    // enumeration still goes on.
    plat::TRegistry registry;
    if (!registry.OpenKeyReadOnly(CryptoProviderTypesKey()))
        return {};
    return registry.ReadString(QString::number(type));
}

} // namespace

QString CryptoProvidersKey() {
    return RegRootKeyPath + QStringLiteral("CryptoProviders");
}
QString CryptoProviderTypesKey() {
    return RegRootKeyPath + QStringLiteral("CryptoProviderTypes");
}

bool TWCryptoHelper::EnumProviders(int& index, QString& name, quint32& provType) {
    const QList<TProviderEntry> providers = installedProviders();
    if (index < 0 || index >= providers.size())
        return false;
    name = providers[index].Name;
    provType = providers[index].Type;
    ++index;
    return true;
}

bool TWCryptoHelper::EnumProviderTypes(int& index, QString& name, quint32& provType) {
    // Types keep the order of their first appearance: providers of types 75, 1, 75 give 75 at
    // index 0 and 1 at index 1.
    QList<quint32> types;
    for (const TProviderEntry& provider : installedProviders())
        if (!types.contains(provider.Type))
            types.append(provider.Type);
    if (index < 0 || index >= types.size())
        return false;
    provType = types[index];
    name = typeName(provType);
    ++index;
    return true;
}

TWCryptoHProv::TWCryptoHProv(const QString& container, const QString& provider, quint32 /*provType*/,
                             quint32 flags) {
    // Flags are padded to two hex digits: 0 gives ($00), 0xF0000000 gives ($F0000000).
    QString extra = QStringLiteral("\r\r") +
                    (container.isEmpty() ? SProvContextError : SContainerContextError) +
                    QStringLiteral("\rProvider: ") + provider + QStringLiteral(" ($") +
                    QStringLiteral("%1").arg(flags, 2, 16, QLatin1Char('0')).toUpper() + QLatin1Char(')');
    if (!container.isEmpty())
        extra += QStringLiteral("\rKey container name: ") + container;
    RaiseOSError(container.isEmpty() ? NTE_PROV_TYPE_NOT_DEF : NTE_KEYSET_NOT_DEF,
                 container.isEmpty() ? QStringLiteral("Provider type not defined.")
                                     : QStringLiteral("Keyset not defined."),
                 extra);
}

// The empty container selects the provider wording and NTE_PROV_TYPE_NOT_DEF.
TWCryptoHProv::TWCryptoHProv(const QString& provider, quint32 provType, quint32 flags)
    : TWCryptoHProv(QString(), provider, provType, flags) {}

} // namespace nux
