/*
 * Mirrors the compositor's windows from Wayland events. added creates a Toplevel and registers it
 * as the data of its handle's listener; title and state then write only pending values, done
 * copies them to the fields that lookups read, and closed drops the entry. Lookups therefore see a
 * window's last complete update, never half of one.
 */
#include "platform/wayland/ToplevelList.h"

#include "platform/WindowTitle.h"

#include <algorithm>
#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>

namespace kodeon {

namespace {

// libwayland aborts when an event meets a null listener slot, so events of no interest still need
// a function.
void ignoreString(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void ignoreOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void ignoreParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

} // namespace

ToplevelList::ToplevelList(zwlr_foreign_toplevel_manager_v1* manager) {
    // Static because libwayland keeps the pointer and does not copy the table.
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kListener{&ToplevelList::added,
                                                                         &ToplevelList::finished};
    zwlr_foreign_toplevel_manager_v1_add_listener(manager, &kListener, this);
}

ToplevelList::~ToplevelList() {
    for (const auto& t : toplevels_) {
        zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
    }
}

WindowId ToplevelList::active() const {
    for (const auto& t : toplevels_) {
        if (t->activated) {
            return t->id;
        }
    }
    return kNoWindow;
}

// When several windows match, the one announced first wins.
WindowId ToplevelList::find(std::string_view wanted) const {
    for (const auto& t : toplevels_) {
        if (WindowTitle::sameTitle(t->title, wanted)) {
            return t->id;
        }
    }
    return kNoWindow;
}

// Null once the window has closed, so an id kept from earlier has to be checked.
zwlr_foreign_toplevel_handle_v1* ToplevelList::handle(WindowId window) const {
    for (const auto& t : toplevels_) {
        if (t->id == window) {
            return t->handle;
        }
    }
    return nullptr;
}

void ToplevelList::added(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kListener{
        &ToplevelList::title, &ignoreString,       &ignoreOutput,         &ignoreOutput,
        &ToplevelList::state, &ToplevelList::done, &ToplevelList::closed, &ignoreParent};
    auto* list = static_cast<ToplevelList*>(data);
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->list = list;
    toplevel->handle = handle;
    // The bit is masked out of the serial before it is set, so every id carries it, whatever the
    // serial.
    toplevel->id = kNativeWindowBit | (list->nextSerial_++ & ~kNativeWindowBit);
    // The address stays good when the vector grows, since only the unique_ptrs move.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kListener, toplevel.get());
    list->toplevels_.push_back(std::move(toplevel));
}

void ToplevelList::finished(void*, zwlr_foreign_toplevel_manager_v1*) {}

void ToplevelList::title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    static_cast<Toplevel*>(data)->pendingTitle = title ? title : "";
}

void ToplevelList::state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
    auto* toplevel = static_cast<Toplevel*>(data);
    // The event carries the full set of states, so "activated" missing from it means it was lost.
    toplevel->pendingActivated = false;
    const auto* values = static_cast<const std::uint32_t*>(state->data);
    for (std::size_t i = 0; i < state->size / sizeof(std::uint32_t); ++i) {
        if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) {
            toplevel->pendingActivated = true;
        }
    }
}

void ToplevelList::done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->title = toplevel->pendingTitle;
    // Only a real change counts, not a repeated done. Focus going from one window to another adds
    // two, one at each window's done.
    if (toplevel->activated != toplevel->pendingActivated) {
        toplevel->activated = toplevel->pendingActivated;
        ++toplevel->list->activations_;
    }
}

void ToplevelList::closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->list->remove(toplevel);
}

// Closing the active window counts as losing the state. The handle goes first, while toplevel
// still exists; erase_if frees toplevel, so nothing may use it afterwards.
void ToplevelList::remove(Toplevel* toplevel) {
    if (toplevel->activated) {
        ++activations_;
    }
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    std::erase_if(toplevels_, [toplevel](const auto& t) { return t.get() == toplevel; });
}

} // namespace kodeon
