#include "bench/eval/ZbarReader.h"

#include <algorithm>
#include <cstddef>
#include <zbar.h>

namespace kodeon {

using namespace zbar;

ZbarReader::ZbarReader() : scanner(zbar_image_scanner_create()) {
    auto* s = static_cast<zbar_image_scanner_t*>(scanner);
    zbar_image_scanner_set_config(s, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(s, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
}

ZbarReader::~ZbarReader() {
    zbar_image_scanner_destroy(static_cast<zbar_image_scanner_t*>(scanner));
}

int ZbarReader::read(const unsigned char* grey, int width, int height) {
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    zbar_image_set_data(image, grey, static_cast<unsigned long>(width) * static_cast<unsigned long>(height),
                        nullptr);
    const int found = zbar_scan_image(static_cast<zbar_image_scanner_t*>(scanner), image);
    zbar_image_destroy(image);
    return std::max(found, 0);
}

} // namespace kodeon
