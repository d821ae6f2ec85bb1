#pragma once

// The clipboard object the module installs for the whole process: after every Open and
// before every Close it puts the locale 1049 (Russian) on the clipboard, so the locale is
// the last write of any group. Linux has no CF_LOCALE; the locale goes as a format of our
// own, the identifier's four little-endian bytes.

#include "platform/Clipbrd.h"

namespace nux {

inline constexpr QStringView CF_LOCALE_MIME = u"application/x-nuxlib-locale";
inline constexpr quint32 RussianLocale = 1049;

class TNClipboard : public plat::TClipboard {
public:
    void Open() override;
    void Close() override;
    // Failures are silent: the clipboard operation goes on without the locale.
    void SetCodePage(quint32 AValue);
};

// Installs a TNClipboard in place of the process's clipboard object (done at load).
void InstallNClipboard();

} // namespace nux
