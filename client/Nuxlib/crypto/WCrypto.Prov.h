#pragma once

// Cryptographic service providers: the list of those installed, and provider contexts.
//
// This system has no CryptoAPI providers of its own: the installed ones are those the
// settings list, the values of the registry key RegRootKeyPath + "CryptoProviders" (value
// name: the provider's name, integer value: its CryptoAPI type), in the key's order. Their
// type names are the string values of RegRootKeyPath + "CryptoProviderTypes" named by the
// type in decimal. The signing itself goes through the crypto adapter library.

#include <QString>

namespace nux {

inline constexpr quint32 PROV_RSA_FULL = 1;
inline constexpr quint32 PROV_GOST_2001_DH = 75;

inline const QString SProvContextError = QStringLiteral("Невозможно получить контекст криптопровайдера");
inline const QString SContainerContextError = QStringLiteral("Невозможно получить контекст контейнера");

QString CryptoProvidersKey();
QString CryptoProviderTypesKey();

class TWCryptoHelper {
public:
    // The index-th installed provider (type) with its name and type; index advances on
    // success; false at the end.
    static bool EnumProviders(int& index, QString& name, quint32& provType);
    static bool EnumProviderTypes(int& index, QString& name, quint32& provType);
};

// A provider context. Acquiring one fails on this system for every provider: the error
// names the provider, the flags and the container.
class TWCryptoHProv {
public:
    TWCryptoHProv(const QString& container, const QString& provider, quint32 provType, quint32 flags);
    TWCryptoHProv(const QString& provider, quint32 provType, quint32 flags);
};

} // namespace nux
