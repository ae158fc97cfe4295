#pragma once
// The files the pages link (style sheet, script, icon), compiled in from app/web/assets/ by the build
// (cmake/EmbedFiles.cmake writes their definition).

#include <string_view>

namespace kodeon {

struct WebAsset {
    std::string_view name;        // file name, e.g. "kodeon.css"
    std::string_view contentType; // e.g. "text/css; charset=utf-8"
    std::string_view data;
};

// The asset of that file name, or nullptr.
const WebAsset* findWebAsset(std::string_view name);

} // namespace kodeon
