#pragma once
// Test helper: an Xvfb of one's own (no TCP listener, a free display number, no
// reset when the last client goes), ended when the object goes or by stop().

#include "tests/platform/x11/ChildProcess.h"

#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

namespace kodeon::test {

class PrivateXServer {
public:
    // screen: Xvfb's screen, WIDTHxHEIGHTxDEPTH.
    explicit PrivateXServer(std::string screen = "1280x1024x24") : screen_(std::move(screen)) {
        // A few tries on display numbers drawn at random from a range the shared servers leave alone: where
        // other X servers start at the same moment (and their sockets are seen across containers), a server
        // can find the number it chose taken and end without telling it. The display is ours once the
        // server told its number (it does when it is ready) and a client is accepted on it.
        std::random_device seed;
        std::uniform_int_distribution<int> numbers(2000, 30000);
        for (int attempt = 0; attempt < 10 && display_.empty(); ++attempt) {
            start(numbers(seed));
        }
    }
    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }
    // Ends the server now (as a server that goes away mid-way).
    void stop() { server_.reset(); }

private:
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]), "-nolisten",
            "tcp", "-noreset", "-screen", "0", screen_});
        close(fds[1]);
        char told[16] = {};
        const ssize_t n = read(fds[0], told, sizeof told - 1);
        close(fds[0]);
        if (n <= 1) {
            server_.reset();
            return;
        }
        const std::string display = ":" + std::string(told, static_cast<std::size_t>(n - 1));
        xcb_connection_t* probe = xcb_connect(display.c_str(), nullptr);
        const bool accepted = xcb_connection_has_error(probe) == 0;
        xcb_disconnect(probe);
        if (accepted) {
            display_ = display;
        } else {
            server_.reset();
        }
    }

    std::string screen_;
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

} // namespace kodeon::test
