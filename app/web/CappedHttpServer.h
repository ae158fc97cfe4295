#pragma once
// The HTTP server of the built-in web service: cpp-httplib's server, with every connection read through
// a stream that caps what a client may send.
//
// The library keeps every header line of a request in memory, however many there are; a local process
// could make it hold gigabytes. Here a connection may send at most kMaxRequestBytes in all (request line
// and headers; the service reads no bodies): past that its reads fail and the connection is closed. Each
// connection carries one request. Waits for a client's bytes are cut into short slices that also watch
// for the server stopping, so stop() never waits for a silent or slow client.
//
// Threads: as httplib::Server; connections are handled on its worker threads.

#include <httplib.h>

namespace kodeon {

class CappedHttpServer : public httplib::Server {
public:
    // Everything a client may send on one connection: the request line (at most 8 KB) and its headers.
    static constexpr std::size_t kMaxRequestBytes = 16 * 1024;
    // How long a client may stay silent before its connection is closed.
    static constexpr int kReadTimeoutMs = 1000;
    static constexpr int kWriteTimeoutMs = 2000;

private:
    // Called by the library for each accepted connection (on a worker thread).
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace kodeon
