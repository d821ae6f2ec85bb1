/*
 * Replaces the process's clipboard object when the module loads with one that adds a locale
 * identifier to the clipboard on opening and closing.
 */
#include "controls/NClipboard.h"

#include <QtEndian>

#include <array>

namespace nux {

void TNClipboard::Open() {
    plat::TClipboard::Open();
    SetCodePage(RussianLocale);
}

void TNClipboard::Close() {
    SetCodePage(RussianLocale);
    plat::TClipboard::Close();
}

void TNClipboard::SetCodePage(quint32 AValue) {
    try {
        std::array<char, 4> bytes{};
        // 1049 is 0x0419, so the bytes are 19 04 00 00 whatever the host's byte order.
        qToLittleEndian<quint32>(AValue, bytes.data());
        AddData(CF_LOCALE_MIME.toString(), QByteArray(bytes.data(), bytes.size()));
    } catch (...) {
    }
}

void InstallNClipboard() {
    plat::SetClipboard(std::make_unique<TNClipboard>());
}

namespace {

const bool Installed = (InstallNClipboard(), true);

} // namespace

} // namespace nux
