#pragma once
// The video window: a child of the owner window that the video sink draws into, where the graph places it.
// Its size is set here, not read back from the owner, whose own X window may lag behind what its toolkit has
// laid out. It takes no input (the owner gets every event) and is black where no picture is.
//
// Created, resized and destroyed on the user-interface thread, over a display connection of its own.

#include <cstdint>

namespace kodeon {

class VideoWindow {
public:
    // A child of `owner` with the owner's present size, mapped; valid() is false when the display cannot
    // be opened or the owner is not a window.
    explicit VideoWindow(std::uintptr_t owner);
    ~VideoWindow();
    VideoWindow(const VideoWindow&) = delete;
    VideoWindow& operator=(const VideoWindow&) = delete;

    bool valid() const { return window_ != 0; }
    std::uintptr_t id() const { return window_; }
    // Places the window at (x, y) of the owner with this size.
    void place(int x, int y, int width, int height);

private:
    void* display_ = nullptr; // Display*
    std::uintptr_t window_ = 0;
};

} // namespace kodeon
