#include "app/web/WebService.h"

#include "app/web/CappedHttpServer.h"
#include "app/web/HeldTexts.h"
#include "app/web/ScannedTexts.h"
#include "app/web/QueryString.h"
#include "app/web/RecentScans.h"
#include "app/web/WebSite.h"
#include "scan/Version.h"

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/random.h>
#include <thread>

namespace kodeon {

namespace {

constexpr const char* kLookupQuery = "/zt300/qrRouterAction.do?lan=en&ver=P131E&input=";

// 32 bytes from the system's random source as 64 hex digits.
std::string randomKey() {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno != EINTR) {
            throw std::runtime_error("no random source");
        }
        filled += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 0x0f];
    }
    return key;
}

} // namespace

struct WebService::Impl {
    // State shared by the user-interface thread and the workers waiting for a status answer.
    struct Shared {
        std::mutex lock;
        std::condition_variable answered;
        bool stopping = false;
    };
    struct Pending {
        bool done = false;
        WebSiteStatus status;
    };

    CappedHttpServer server;
    std::thread thread;
    const std::string paneKey = randomKey();
    const std::shared_ptr<RecentScans> recent = std::make_shared<RecentScans>();
    int port = 0;
    HeldTexts heldTexts;       // outlives the site that reads it
    ScannedTexts scannedTexts; // likewise
    std::unique_ptr<WebSite> site;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // Lives on the user-interface thread; the workers queue the status calls to it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::function<StartPageStatus()> provider; // used on the user-interface thread only
    std::atomic<bool> hasProvider{false};

    // On a worker: asks the user-interface thread for the status and waits for the answer.
    WebSiteStatus askStatus() {
        if (!hasProvider.load()) {
            return {};
        }
        auto pending = std::make_shared<Pending>();
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->stopping) {
                return {};
            }
        }
        std::shared_ptr<Shared> state = shared;
        QMetaObject::invokeMethod(
            context.get(),
            [this, state, pending] {
                WebSiteStatus answer;
                try {
                    if (provider) {
                        const StartPageStatus status = provider();
                        answer.known = true;
                        answer.camera = status.camera.toStdString();
                        answer.cameraRunning = status.cameraRunning;
                        answer.scanning = status.scanning;
                        answer.deliveryMode = status.deliveryMode.toStdString();
                        answer.receivingWindow = status.receivingWindow.toStdString();
                    }
                } catch (...) {
                    answer = WebSiteStatus(); // the page says the state is not available
                }
                std::lock_guard<std::mutex> guard(state->lock);
                pending->status = std::move(answer);
                pending->done = true;
                state->answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> guard(shared->lock);
        shared->answered.wait_for(guard, std::chrono::milliseconds(kStatusTimeoutMs),
                                  [&] { return pending->done || shared->stopping; });
        return pending->done ? pending->status : WebSiteStatus();
    }

    // The pages never read a request body, so one is refused before anything else: 413 past
    // WebSite::kMaxBodyLength or with a length not given in advance (chunked), 400 when the length is not
    // one decimal number.
    static std::optional<WebResponse> refuseBody(const httplib::Request& request) {
        const auto refusal = [](int status) {
            return WebResponse{status, "text/plain; charset=utf-8", "Request refused\n", {}};
        };
        if (request.has_header("Transfer-Encoding")) {
            return refusal(413);
        }
        if (request.get_header_value_count("Content-Length") > 1) {
            return refusal(400);
        }
        const std::string length = request.get_header_value("Content-Length");
        if (length.empty()) {
            return std::nullopt;
        }
        if (length.size() > 9 || length.find_first_not_of("0123456789") != std::string::npos) {
            return refusal(length.find_first_not_of("0123456789") != std::string::npos ? 400 : 413);
        }
        if (std::stoul(length) > WebSite::kMaxBodyLength) {
            return refusal(413);
        }
        return std::nullopt;
    }

    // Whether the request carries the pane's key: exactly one such header, compared in constant time.
    bool fromPane(const httplib::Request& request) const {
        return request.get_header_value_count(kPaneKeyHeader) == 1 &&
               CappedHttpServer::sameSecret(request.get_header_value(kPaneKeyHeader), paneKey);
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        std::vector<std::string> hosts;
        const auto [first, last] = request.headers.equal_range("Host");
        for (auto it = first; it != last; ++it) {
            hosts.push_back(it->second);
        }
        WebResponse page;
        try {
            std::optional<WebResponse> refused = refuseBody(request);
            WebRequestContext context;
            context.fromPane = fromPane(request);
            if (request.get_header_value_count("Origin") == 1) {
                context.origin = request.get_header_value("Origin");
            }
            if (request.get_header_value_count("Sec-Fetch-Site") == 1) {
                context.fetchSite = request.get_header_value("Sec-Fetch-Site");
            }
            page =
                refused ? std::move(*refused) : site->handle(request.method, request.target, hosts, context);
        } catch (...) { // never let a page take the server down
            page = {500, "text/plain; charset=utf-8", "Internal error\n", {}};
        }
        response.status = page.status;
        for (const auto& [name, value] : page.headers) {
            response.set_header(name, value);
        }
        response.set_content(std::move(page.body), page.contentType);
    }
};

WebService::WebService() : impl(std::make_unique<Impl>()) {}

WebService::~WebService() {
    {
        std::lock_guard<std::mutex> guard(impl->shared->lock);
        impl->shared->stopping = true;
        impl->shared->answered.notify_all();
    }
    impl->server.stop();
    if (impl->thread.joinable()) {
        impl->thread.join();
    }
    impl->context.reset(); // drops status calls still queued
}

bool WebService::start() {
    if (impl->port != 0) {
        return false;
    }
    CappedHttpServer& server = impl->server;
    server.set_payload_max_length(WebSite::kMaxBodyLength);
    // One request per connection (CappedHttpServer), so no worker waits on a kept-alive idle connection.
    server.set_keep_alive_max_count(1);
    server.setPriorityHeader(kPaneKeyHeader, impl->paneKey);
    server.set_default_headers(
        httplib::Headers(WebSite::securityHeaders().begin(), WebSite::securityHeaders().end()));
    // Every request goes to the pages before the library's own routing (which would match paths with
    // regular expressions): the pages decide on method, host and path themselves.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        impl->answer(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Answers the library makes itself (malformed request, 413, 414) get a short text body.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            response.set_content("Request refused (" + std::to_string(response.status) + ")\n",
                                 "text/plain; charset=utf-8");
        }
    });

    const int port = server.bind("127.0.0.1");
    if (port <= 0) {
        return false;
    }
    impl->port = port;
    impl->site = std::make_unique<WebSite>(
        host().toStdString(), [this] { return impl->askStatus(); }, engineVersion());
    impl->site->setHeldTexts(&impl->heldTexts);
    impl->site->setScannedTexts(&impl->scannedTexts);
    impl->site->setRecentScans(impl->recent);
    impl->thread = std::thread([&server] { server.run(); });
    return true;
}

quint16 WebService::port() const {
    return static_cast<quint16>(impl->port);
}

QString WebService::host() const {
    return impl->port == 0 ? QString() : QStringLiteral("127.0.0.1:%1").arg(impl->port);
}

QString WebService::startPageUrl() const {
    return startPageUrlFor(host());
}

QString WebService::lookupUrl(const QByteArray& bytes) const {
    return lookupUrlFor(host(), bytes);
}

QString WebService::startPageUrlFor(const QString& host) {
    return QStringLiteral("http://") + host + QStringLiteral("/app/weben/");
}

QString WebService::lookupUrlFor(const QString& host, const QByteArray& bytes) {
    const std::string encoded = QueryString::encode(std::string_view(bytes.constData(), bytes.size()));
    return QStringLiteral("http://") + host + QLatin1String(kLookupQuery) + QString::fromLatin1(encoded);
}

HeldTexts& WebService::heldTexts() {
    return impl->heldTexts;
}

ScannedTexts& WebService::scannedTexts() {
    return impl->scannedTexts;
}

QByteArray WebService::paneKey() const {
    return QByteArray::fromStdString(impl->paneKey);
}

void WebService::addRecentScan(const QString& time, const QByteArray& bytes, const QString& text) {
    impl->recent->add({time.toStdString(), bytes.toStdString(), text.toStdString()});
}

void WebService::setStatusProvider(std::function<StartPageStatus()> provider) {
    impl->provider = std::move(provider);
    impl->hasProvider.store(static_cast<bool>(impl->provider));
}

} // namespace kodeon
