#pragma once
// Test helper: an Xvfb of one's own (no TCP listener, a free display number chosen by the server, no
// reset when the last client goes), ended when the object goes or by stop().

#include "tests/platform/x11/ChildProcess.h"

#include <memory>
#include <string>
#include <unistd.h>

namespace kodeon::test {

class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten",
                                     "tcp", "-noreset", "-screen", "0", "1280x1024x24"});
        close(fds[1]);
        char number[16] = {};
        const ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (n > 1) {
            display_ = ":" + std::string(number, static_cast<std::size_t>(n - 1));
        }
    }
    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }
    // Ends the server now (as a server that goes away mid-way).
    void stop() { server_.reset(); }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

} // namespace kodeon::test
