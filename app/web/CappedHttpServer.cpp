#include "app/web/CappedHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kodeon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 50;
// Descriptors left to the rest of the program (camera, display, browser, files) below the limit.
constexpr std::size_t kReservedDescriptors = 128;
// After the process ran out of descriptors, accepting pauses this long.
constexpr int kAcceptPauseMs = 20;
// Connections accepted in one round of the loop, so that reading heads never starves.
constexpr int kAcceptsPerRound = 64;

void closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// One connection's request head, handed to the library: reads come from the head already received (and
// end there), writes go to the socket with a bounded wait that also watches for the server stopping.
class HeadStream final : public httplib::Stream {
public:
    HeadStream(int socket, std::string head, const std::atomic<bool>& stopping)
        : sock(socket), head(std::move(head)), stopping(stopping) {}

    bool is_readable() const override { return offset < head.size(); }
    bool is_writable() const override { return waitWritable(); }

    ssize_t read(char* ptr, size_t size) override {
        const std::size_t count = std::min(size, head.size() - offset);
        std::copy_n(head.data() + offset, count, ptr);
        offset += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitWritable()) {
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

private:
    // Waits up to kWriteTimeoutMs for room in the socket's buffer, in slices, giving up on stop.
    bool waitWritable() const {
        for (int waited = 0; waited < CappedHttpServer::kWriteTimeoutMs; waited += kSliceMs) {
            if (stopping.load()) {
                return false;
            }
            pollfd entry{sock, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, kSliceMs);
            if (ready > 0) {
                return (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }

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

    int sock;
    std::string head;
    std::size_t offset = 0;
    const std::atomic<bool>& stopping;
};

// A connection with its complete head, waiting for a worker.
struct Ready {
    int fd;
    std::string head;
};

} // namespace

// The accept and head-reading loop and the workers' queue, for one run().
class CappedHttpServer::Loop {
public:
    explicit Loop(CappedHttpServer& server) : server(server) {}

    void run() {
        std::vector<std::thread> workers;
        try {
            for (std::size_t i = 0; i < kWorkers; ++i) {
                workers.emplace_back([this] { work(); });
            }
            readHeads();
        } catch (...) { // out of memory or threads: the service ends, the program goes on
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            closed = true;
            for (auto* queue : {&first, &rest}) {
                for (const Ready& entry : *queue) {
                    closeSocket(entry.fd);
                }
                queue->clear();
            }
        }
        wake.notify_all();
        for (std::thread& worker : workers) {
            worker.join();
        }
        for (const Reading& entry : reading) {
            closeSocket(entry.fd);
        }
        reading.clear();
    }

private:
    struct Reading {
        int fd;
        Clock::time_point deadline;
        std::string head;
    };

    std::size_t held() const { return reading.size() + handedOff.load(); }

    void readHeads() {
        const int listening = server.svr_sock_.load();
        Clock::time_point acceptAgain{};
        std::vector<pollfd> fds;
        while (!server.stopping.load()) {
            const Clock::time_point now = Clock::now();
            const bool accepting = now >= acceptAgain;
            fds.clear();
            fds.push_back({server.wakeFd, POLLIN, 0});
            fds.push_back({accepting ? listening : -1, POLLIN, 0});
            Clock::time_point next = accepting ? now + std::chrono::seconds(1) : acceptAgain;
            for (const Reading& entry : reading) {
                fds.push_back({entry.fd, POLLIN, 0});
                next = std::min(next, entry.deadline);
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
            const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0)));
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (server.stopping.load()) {
                return;
            }
            // Heads first (the entries polled are the first fds.size() - 2 of `reading`), then new ones.
            readReady(fds);
            dropExpired();
            if (fds[1].revents & POLLIN) {
                if (!acceptNew()) {
                    acceptAgain = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
                }
            }
        }
    }

    void readReady(const std::vector<pollfd>& fds) {
        std::size_t kept = 0;
        const std::size_t polled = fds.size() - 2;
        for (std::size_t i = 0; i < reading.size(); ++i) {
            Reading& entry = reading[i];
            bool keep = true;
            if (i < polled && fds[i + 2].revents != 0) {
                keep = receive(entry);
            }
            if (keep) {
                if (kept != i) {
                    reading[kept] = std::move(entry);
                }
                ++kept;
            }
        }
        reading.resize(kept);
    }

    // Takes what the client sent; false when the connection left `reading` (closed or handed on).
    bool receive(Reading& entry) {
        char buffer[4096];
        const std::size_t room = kMaxRequestBytes - entry.head.size();
        const ssize_t n = ::recv(entry.fd, buffer, std::min(sizeof buffer, room), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return true;
        }
        if (n <= 0) {
            closeSocket(entry.fd);
            return false;
        }
        const std::size_t searchFrom = entry.head.size() < 3 ? 0 : entry.head.size() - 3;
        entry.head.append(buffer, static_cast<std::size_t>(n));
        if (entry.head.find("\r\n\r\n", searchFrom) == std::string::npos &&
            entry.head.size() < kMaxRequestBytes) {
            return true;
        }
        handOn(entry.fd, std::move(entry.head));
        return false;
    }

    void dropExpired() {
        const Clock::time_point now = Clock::now();
        std::erase_if(reading, [now](const Reading& entry) {
            if (entry.deadline > now) {
                return false;
            }
            closeSocket(entry.fd);
            return true;
        });
    }

    // Accepts what is waiting; false when the process is out of descriptors.
    bool acceptNew() {
        for (int i = 0; i < kAcceptsPerRound; ++i) {
            const int fd = ::accept4(server.svr_sock_.load(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    dropOldest();
                    return false;
                }
                return true; // EAGAIN: nothing more waiting; anything else: a connection that went away
            }
            if (held() >= server.maxHeld && !dropOldest()) {
                closeSocket(fd); // every connection held is the pane's or with a worker
                continue;
            }
            reading.push_back({fd, Clock::now() + std::chrono::milliseconds(kHeadDeadlineMs), {}});
        }
        return true;
    }

    // Makes room for one connection: closes the one that has been reading its head longest, else the
    // oldest complete request without the priority header still waiting for a worker; false when every
    // connection held is the pane's or with a worker.
    bool dropOldest() {
        if (!reading.empty()) {
            closeSocket(reading.front().fd);
            reading.erase(reading.begin());
            return true;
        }
        std::lock_guard<std::mutex> guard(lock);
        if (rest.empty()) {
            return false;
        }
        closeSocket(rest.front().fd);
        rest.pop_front();
        handedOff.fetch_sub(1);
        return true;
    }

    void handOn(int fd, std::string head) {
        const bool priority =
            !server.priorityName.empty() && headHasHeader(head, server.priorityName, server.priorityValue);
        {
            std::lock_guard<std::mutex> guard(lock);
            (priority ? first : rest).push_back({fd, std::move(head)});
            handedOff.fetch_add(1);
        }
        wake.notify_one();
    }

    void work() {
        for (;;) {
            Ready entry;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return closed || !first.empty() || !rest.empty(); });
                if (closed) {
                    return;
                }
                std::deque<Ready>& queue = first.empty() ? rest : first;
                entry = std::move(queue.front());
                queue.pop_front();
            }
            try {
                HeadStream stream(entry.fd, std::move(entry.head), server.stopping);
                bool connectionClosed = false;
                server.process_request(stream, true, connectionClosed, nullptr);
            } catch (...) { // a request that fails only loses its own connection
            }
            closeSocket(entry.fd);
            handedOff.fetch_sub(1);
        }
    }

    CappedHttpServer& server;
    std::vector<Reading> reading; // the loop's thread only, oldest first
    std::atomic<std::size_t> handedOff{0};
    std::mutex lock;
    std::condition_variable wake;
    bool closed = false;
    std::deque<Ready> first; // the priority header's requests
    std::deque<Ready> rest;
};

CappedHttpServer::CappedHttpServer() {
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto available = static_cast<std::size_t>(limit.rlim_cur);
        maxHeld = available > 2 * kReservedDescriptors
                      ? std::min(kMaxConnections, available - kReservedDescriptors)
                      : std::max<std::size_t>(available / 2, 1);
    }
}

CappedHttpServer::~CappedHttpServer() {
    const int listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        ::close(listening);
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
    }
}

int CappedHttpServer::bind(const std::string& host) {
    const int port = bind_to_any_port(host);
    const int listening = svr_sock_.load();
    if (port <= 0 || listening == INVALID_SOCKET || wakeFd < 0) {
        return -1;
    }
    // The library listens with a backlog of 5: a burst of connections would wait a second for SYN
    // retransmission. Listening again sets the backlog the accept loop can take.
    ::listen(listening, kBacklog);
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
    return port;
}

void CappedHttpServer::setPriorityHeader(std::string name, std::string value) {
    priorityName = std::move(name);
    priorityValue = std::move(value);
}

void CappedHttpServer::run() {
    if (stopping.load() || svr_sock_.load() == INVALID_SOCKET) {
        return;
    }
    Loop loop(*this);
    loop.run();
    const int listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        ::close(listening);
    }
}

void CappedHttpServer::stop() {
    stopping.store(true);
    if (wakeFd >= 0) {
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }
}

bool CappedHttpServer::sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

bool CappedHttpServer::headHasHeader(std::string_view head, std::string_view name, std::string_view value) {
    bool found = false;
    std::size_t start = head.find("\r\n");
    while (start != std::string_view::npos && start + 2 < head.size()) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end == std::string_view::npos ? end : end - start);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(),
                                               [](char a, char b) { return lower(a) == lower(b); })) {
            found = sameSecret(trimmed(line.substr(colon + 1)), value) || found;
        }
        start = end;
    }
    return found;
}

} // namespace kodeon
