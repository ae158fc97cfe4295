#include "app/web/CappedHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kodeon {

namespace {

constexpr int kSliceMs = 50;

// One connection's socket with a budget of bytes it may still receive. Reads are buffered (the library
// reads request lines a byte at a time).
class CappedStream final : public httplib::Stream {
public:
    CappedStream(socket_t socket, const std::atomic<socket_t>& listening)
        : sock(socket), listening(listening) {}

    bool is_readable() const override { return wait(POLLIN, CappedHttpServer::kReadTimeoutMs); }
    bool is_writable() const override { return wait(POLLOUT, CappedHttpServer::kWriteTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (offset == filled) {
            if (budget == 0 || !is_readable()) {
                return -1;
            }
            ssize_t n;
            do {
                n = ::recv(sock, buffer, std::min(sizeof buffer, budget), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                return n;
            }
            budget -= static_cast<std::size_t>(n);
            offset = 0;
            filled = static_cast<std::size_t>(n);
        }
        const std::size_t count = std::min(size, filled - offset);
        std::copy_n(buffer + offset, count, ptr);
        offset += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        ssize_t n;
        do {
            n = ::send(sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return sock; }

    // Waits up to `timeoutMs` for the socket to become ready, in slices, giving up when the server stops.
    bool wait(short events, int timeoutMs) const {
        if (offset < filled && events == POLLIN) {
            return true;
        }
        for (int waited = 0; waited < timeoutMs; waited += kSliceMs) {
            if (listening.load() == INVALID_SOCKET) {
                return false;
            }
            pollfd entry{sock, events, 0};
            const int ready = ::poll(&entry, 1, std::min(kSliceMs, timeoutMs - waited));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }

private:
    void address(bool local, std::string& ip, int& port) const {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        auto* raw = reinterpret_cast<sockaddr*>(&storage);
        ip.clear();
        port = 0;
        if ((local ? ::getsockname(sock, raw, &length) : ::getpeername(sock, raw, &length)) != 0 ||
            storage.ss_family != AF_INET) {
            return;
        }
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(v4->sin_port);
    }

    socket_t sock;
    const std::atomic<socket_t>& listening;
    std::size_t budget = CappedHttpServer::kMaxRequestBytes;
    char buffer[4096];
    std::size_t offset = 0;
    std::size_t filled = 0;
};

} // namespace

bool CappedHttpServer::process_and_close_socket(socket_t sock) {
    CappedStream stream(sock, svr_sock_);
    bool served = false;
    if (stream.is_readable()) {
        bool closed = false;
        served = process_request(stream, true, closed, nullptr);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

} // namespace kodeon
