/*
 * Provides loopback TCP endpoints that refuse, reset or answer with fixed bytes, on plain sockets
 * so that no HTTP library smooths the behaviour over. A listener's own thread runs acceptLoop,
 * which hands each accepted connection to serve; serve owns that descriptor and closes it. stop
 * ends the loop through a pipe, because the loop otherwise waits without a time limit. It has to
 * run before the listener is destroyed.
 */
#include "support/SocketDoubles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace nux::test {

namespace {

// Limits each single wait for data, not the whole exchange.
constexpr int ReadTimeoutMs = 10000;

int boundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

QString loopbackUrl(int port, const QString& path) {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

} // namespace

// --- RefusedPort -------------------------------------------------------------------------

RefusedPort::RefusedPort() {
    // The socket is bound but never listens, so connecting to it is refused, and holding it keeps
    // the port from being given to anyone else.
    FSocket = boundLoopbackSocket(FPort);
}

RefusedPort::~RefusedPort() {
    ::close(FSocket);
}

QString RefusedPort::Url(const QString& path) const {
    return loopbackUrl(FPort, path);
}

// --- LoopbackListener --------------------------------------------------------------------

LoopbackListener::LoopbackListener() {
    FListener = boundLoopbackSocket(FPort);
    // Up to about 16 connections can queue in the system while another one is being served.
    if (::listen(FListener, 16) != 0 || ::pipe2(FWakeUp, O_CLOEXEC) != 0)
        throw std::runtime_error("listen");
}

// Closes the descriptors without joining, so the thread must have been stopped by then.
LoopbackListener::~LoopbackListener() {
    ::close(FListener);
    ::close(FWakeUp[0]);
    ::close(FWakeUp[1]);
}

QString LoopbackListener::Url(const QString& path) const {
    return loopbackUrl(FPort, path);
}

// The loop calls serve, which ResetServer and RawResponder define, so the whole object must be
// constructed before this is called.
void LoopbackListener::start() {
    FThread = std::thread([this] { acceptLoop(); });
}

// Does nothing when no thread runs, so it can be called twice. The join waits for a connection in
// progress. The byte is never read back, so a loop started again later would return at once.
void LoopbackListener::stop() {
    if (!FThread.joinable())
        return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(FWakeUp[1], &byte, 1);
    FThread.join();
}

void LoopbackListener::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{FListener, POLLIN, 0}, {FWakeUp[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Checked before accepting, so a stop wins over connections that are still queued.
        if (fds[1].revents)
            return;
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++FAccepted;
        // One connection at a time is all these doubles need.
        serve(connection);
    }
}

// Reads until the headers and the announced body are complete; returns false on a time-out, an
// error or an early close. The content is thrown away.
bool LoopbackListener::readRequest(int socket) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t needed = 0;
    char block[4096];
    for (;;) {
        if (headerEnd != std::string::npos && data.size() >= needed)
            return true;
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, ReadTimeoutMs) <= 0)
            return false;
        const ssize_t n = ::recv(socket, block, sizeof block, 0);
        if (n <= 0)
            return false;
        data.append(block, std::size_t(n));
        if (headerEnd == std::string::npos) {
            // The whole buffer is searched again after each read, since the blank line may be
            // split between two of them.
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos)
                continue;
            std::size_t length = 0;
            std::string lower = data.substr(0, headerEnd);
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // The leading line break ties the match to the start of a header line, and 17 is the
            // length of the searched text. With headerEnd 60 and a length of 5, needed is 60 + 4 +
            // 5 = 69. Without the header the body counts as empty.
            const std::size_t field = lower.find("\r\ncontent-length:");
            if (field != std::string::npos)
                length = std::stoul(lower.substr(field + 17));
            needed = headerEnd + 4 + length;
        }
    }
}

// --- ResetServer, RawResponder -----------------------------------------------------------

void ResetServer::serve(int socket) {
    // Wait for the request, so that the client is reading when the reset comes.
    pollfd fd{socket, POLLIN, 0};
    if (::poll(&fd, 1, ReadTimeoutMs) > 0) {
        char block[4096];
        [[maybe_unused]] const ssize_t n = ::recv(socket, block, sizeof block, 0);
    }
    // Lingering switched on with a time of 0 makes close send a reset instead of the normal end of
    // the connection.
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(socket);
}

void RawResponder::serve(int socket) {
    // An incomplete request gets no reply, only an orderly close. MSG_NOSIGNAL turns writing to a
    // vanished client into an error instead of a SIGPIPE that would end the process.
    if (readRequest(socket)) [[maybe_unused]]
        const ssize_t n = ::send(socket, FReply.constData(), std::size_t(FReply.size()), MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    // Drain until the client closes, so that closing never turns into a reset.
    char block[1024];
    pollfd fd{socket, POLLIN, 0};
    // recv returns 0 once the client has closed; a client that stays silent is given up after the
    // time-out.
    while (::poll(&fd, 1, ReadTimeoutMs) > 0 && ::recv(socket, block, sizeof block, 0) > 0) {
    }
    ::close(socket);
}

} // namespace nux::test
