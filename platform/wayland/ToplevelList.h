#pragma once
// The compositor's top-level windows as its zwlr_foreign_toplevel_manager_v1 lists them: each handle's
// title and "activated" state as of its last "done" event, and a count of the changes of the active
// window (so that typing can tell the focus moved, even away and back). Window ids are
// kNativeWindowBit | a serial number, never reused while the list lives.
//
// Not thread-safe: WaylandKeyboard calls it under its lock, on the thread that reads the connection.

#include "platform/NativeWindows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
struct wl_array;

namespace kodeon {

class ToplevelList {
public:
    // Listens to `manager` (not owned; it must outlive this list, which destroys the handles it holds).
    explicit ToplevelList(zwlr_foreign_toplevel_manager_v1* manager);
    ~ToplevelList();
    ToplevelList(const ToplevelList&) = delete;
    ToplevelList& operator=(const ToplevelList&) = delete;

    WindowId active() const;
    WindowId find(std::string_view title) const;
    zwlr_foreign_toplevel_handle_v1* handle(WindowId window) const;
    bool isActive(WindowId window) const { return window != kNoWindow && active() == window; }
    // Grows by one each time a window gains or loses the "activated" state.
    std::uint64_t activations() const { return activations_; }

private:
    struct Toplevel {
        ToplevelList* list = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        WindowId id = kNoWindow;
        std::string title, pendingTitle;
        bool activated = false, pendingActivated = false;
    };
    static void added(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                      zwlr_foreign_toplevel_handle_v1* handle);
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager);
    static void title(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title);
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, ::wl_array* state);
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    void remove(Toplevel* toplevel);

    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    std::uint32_t nextSerial_ = 1;
    std::uint64_t activations_ = 0;
};

} // namespace kodeon
