#pragma once
// The HTTP server of the built-in web service: cpp-httplib's request handling behind an accept and
// head-reading loop of its own, so that slow or silent clients cannot hold the workers.
//
// One thread (run()) accepts connections and reads their request heads, all of them at once through one
// poll() over the accepted sockets; no worker waits for a client's bytes. A connection is handed to the
// workers only when its head is complete (the blank line after the headers) or has filled
// kMaxRequestBytes (the library then refuses it). A connection whose head is not complete kHeadDeadlineMs
// after it was accepted is closed without an answer, whatever it sent meanwhile. Each connection carries
// one request; the service reads no bodies, so nothing past the head is ever read.
//
// At most maxConnections() connections are held at once (heads being read, waiting for a worker, being
// answered): the smaller of kMaxConnections and the process's descriptor limit less a reserve for the
// rest of the program. A connection accepted beyond that pushes out the oldest one whose head is still
// being read (or, when there is none, the oldest complete request without the priority header that is
// still waiting for a worker), so a flood of connections cannot shut out a client that sends its request
// at once.
//
// Requests that carry the priority header (a name and a secret value, compared in constant time) are
// answered before every other waiting request: the program's own browser pane goes first.
//
// Threads: configure, bind() and setPriorityHeader() before run(); run() on one thread of its own;
// stop() from any thread, also before run() started. The workers are threads of this object, started
// and joined by run().

#include <atomic>
#include <httplib.h>
#include <string>
#include <string_view>

namespace kodeon {

class CappedHttpServer : public httplib::Server {
public:
    // Everything a client may send on one connection: the request line (at most 8 KB) and its headers.
    static constexpr std::size_t kMaxRequestBytes = 16 * 1024;
    // How long after being accepted a connection may take to send its whole request head.
    static constexpr int kHeadDeadlineMs = 2000;
    // How long a client may leave the answer unread before its connection is closed.
    static constexpr int kWriteTimeoutMs = 2000;
    // Pending connections the system queues for the accept loop (the system caps it at its somaxconn): as
    // many as the connections held, so that a flood that reconnects whatever is closed past the cap
    // overflows no queue and costs no one a second's wait for SYN retransmission.
    static constexpr int kBacklog = 1024;
    // Connections held at once, at most.
    static constexpr std::size_t kMaxConnections = 1000;
    // Worker threads answering complete requests; the pages are small, so a few are plenty.
    static constexpr std::size_t kWorkers = 4;

    CappedHttpServer();
    ~CappedHttpServer() override;

    // Opens a listening socket on `host` with a port the system picks; the port, or -1.
    int bind(const std::string& host);
    // Requests whose head holds this header with exactly this value go first.
    void setPriorityHeader(std::string name, std::string value);

    // Accepts and answers until stop(); returns at once when stop() came first or bind() failed.
    void run();
    void stop();

    std::size_t maxConnections() const { return maxHeld; }

    // Whether a request head (request line and header lines, CRLF-separated) holds the header `name`
    // (any case) with exactly `value`, blanks around it ignored. The value is compared in constant time.
    static bool headHasHeader(std::string_view head, std::string_view name, std::string_view value);
    // Constant-time comparison of two strings of the same length (false for different lengths).
    static bool sameSecret(std::string_view a, std::string_view b);

private:
    class Loop;

    std::atomic<bool> stopping{false};
    int wakeFd = -1; // eventfd: stop() wakes the loop
    std::size_t maxHeld = kMaxConnections;
    std::string priorityName;
    std::string priorityValue;
};

} // namespace kodeon
