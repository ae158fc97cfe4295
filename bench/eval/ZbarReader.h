#pragma once
// ZBar's image scanner with only QR Code enabled, reading grey pictures. Kept apart from zxing-cpp's
// headers, whose macros ZBar's C++ wrapper does not survive.
//
// One scanner per instance; not thread-safe.

namespace kodeon {

class ZbarReader {
public:
    ZbarReader();
    ~ZbarReader();
    ZbarReader(const ZbarReader&) = delete;
    ZbarReader& operator=(const ZbarReader&) = delete;

    // Scans the grey picture (8 bits, top-down, width bytes a row): the number of symbols decoded.
    int read(const unsigned char* grey, int width, int height);

private:
    void* scanner; // zbar_image_scanner_t
};

} // namespace kodeon
