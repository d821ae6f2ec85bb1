#pragma once

// The pooled HTTP back end ("INDY"): keep-alive connections over cpp-httplib, shared by every
// thread that uses the back end. Choosing a connection is locked (an idle one is taken, scanning
// from the newest, or a new one added); the request itself runs outside the lock, one request per
// connection at a time.
//
// Automatic proxy authentication sends no credentials: the library has no integrated (Negotiate)
// logon, so only proxies that need none or basic credentials can be passed.

#include "platform/Exceptions.h"
#include "server/HTTPClient.h"

namespace nux {

// The back end's transport errors, named as the component family's own.
class EIdException : public plat::Exception {
public:
    using Exception::Exception;
    PLAT_EXCEPTION_BODY(EIdException, plat::Exception)
};

// A socket failure with its system error code in Windows socket numbering (10061 connection
// refused, 10054 connection reset, 10053 connection aborted, 10060 timed out, 11001 host not
// found), so that the codes that mean a lost connection are the same on every platform.
class EIdSocketError : public EIdException {
public:
    EIdSocketError(int LastError, const QString& Message);
    int LastError() const { return FLastError; }
    PLAT_EXCEPTION_BODY(EIdSocketError, EIdException)
private:
    int FLastError = 0;
};

inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAHOST_NOT_FOUND = 11001;

// A new pooled back end on every call, so that every request object has a pool of its own.
IfxHttpLibPtr GetIndyHttpLibIntf();

// The number of connections a pooled back end holds (tests and diagnostics); -1 for another kind.
int IndyHttpLibConnectionCount(const IfxHttpLibPtr& Lib);

} // namespace nux
