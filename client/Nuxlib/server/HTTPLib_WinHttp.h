#pragma once

// The per-request HTTP back end ("WINHTTP"): a new libcurl handle for every request, so that
// nothing is shared between requests or threads. Transport failures are OLE system errors with
// the WinHTTP error codes, their message extended by a carriage return, "Error code: " and the
// decimal code.

#include "server/HTTPClient.h"

namespace nux {

// WinHTTP's codes as OLE results.
inline constexpr qint32 WinHttpErrorTimeout = qint32(0x80072EE2);
inline constexpr qint32 WinHttpErrorInternal = qint32(0x80072EE4);
inline constexpr qint32 WinHttpErrorInvalidUrl = qint32(0x80072EE5);
inline constexpr qint32 WinHttpErrorUnrecognizedScheme = qint32(0x80072EE6);
inline constexpr qint32 WinHttpErrorNameNotResolved = qint32(0x80072EE7);
inline constexpr qint32 WinHttpErrorCannotConnect = qint32(0x80072EFD);
inline constexpr qint32 WinHttpErrorConnectionError = qint32(0x80072EFE);
inline constexpr qint32 WinHttpErrorSecureFailure = qint32(0x80072F8F);

// A new back end on every call.
IfxHttpLibPtr GetWinHttpLibIntf();

} // namespace nux
