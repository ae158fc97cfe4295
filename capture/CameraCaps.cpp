#include "capture/CameraCaps.h"

#include "capture/FrameSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <gst/gst.h>

namespace kodeon {

namespace {

// The largest int a field holds: the value, a range's maximum or a list's largest; nothing without one.
std::optional<int> largestInt(const GValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (G_VALUE_HOLDS_INT(value)) {
        return g_value_get_int(value);
    }
    if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        return gst_value_get_int_range_max(value);
    }
    if (GST_VALUE_HOLDS_LIST(value)) {
        std::optional<int> best;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            if (const std::optional<int> v = largestInt(gst_value_list_get_value(value, i))) {
                best = std::max(best.value_or(*v), *v);
            }
        }
        return best;
    }
    return std::nullopt;
}

bool isRange(const GValue* value) {
    return value != nullptr && (GST_VALUE_HOLDS_INT_RANGE(value) || GST_VALUE_HOLDS_LIST(value));
}

// Whether a rate field reaches the least rate: a fraction, a range (its maximum) or a list (any).
bool fastEnough(const GValue* rate) {
    if (rate == nullptr) {
        return true;
    }
    if (GST_VALUE_HOLDS_FRACTION(rate)) {
        const std::int64_t n = gst_value_get_fraction_numerator(rate);
        const std::int64_t d = gst_value_get_fraction_denominator(rate);
        return d > 0 && n >= std::int64_t{CameraSize::kLeastRate} * d;
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(rate)) {
        return fastEnough(gst_value_get_fraction_range_max(rate));
    }
    if (GST_VALUE_HOLDS_LIST(rate)) {
        for (guint i = 0; i < gst_value_list_get_size(rate); ++i) {
            if (fastEnough(gst_value_list_get_value(rate, i))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

std::string CameraCaps::request(int width, int height) {
    const std::string size = ",width=" + std::to_string(width) + ",height=" + std::to_string(height);
    std::string caps;
    for (const char* rate : {",framerate=30/1", ",framerate=[15/1,2147483647/1]", ""}) {
        for (const char* media : {"video/x-raw", "image/jpeg"}) {
            caps += std::string(media) + size + rate + ";";
        }
    }
    return caps + "video/x-raw;image/jpeg";
}

std::optional<std::pair<int, int>> CameraCaps::largest(const GstCaps* offered) {
    if (offered == nullptr || gst_caps_is_any(offered)) {
        return std::nullopt;
    }
    std::optional<std::pair<int, int>> best;
    for (guint i = 0; i < gst_caps_get_size(offered); ++i) {
        const GstStructure* s = gst_caps_get_structure(offered, i);
        const char* media = gst_structure_get_name(s);
        if (std::strcmp(media, "video/x-raw") != 0 && std::strcmp(media, "image/jpeg") != 0) {
            continue;
        }
        if (!fastEnough(gst_structure_get_value(s, "framerate"))) {
            continue;
        }
        const GValue* widthValue = gst_structure_get_value(s, "width");
        const GValue* heightValue = gst_structure_get_value(s, "height");
        std::optional<int> width = largestInt(widthValue);
        std::optional<int> height = largestInt(heightValue);
        if (!width || !height || *width < 1 || *height < 1) {
            continue;
        }
        if (isRange(widthValue) || isRange(heightValue)) {
            // A range reaches as far as the limit allows, lying or upright as its largest size.
            const bool upright = *height > *width;
            width = std::min(*width, upright ? FrameSizeLimit::kShortSide : FrameSizeLimit::kLongSide);
            height = std::min(*height, upright ? FrameSizeLimit::kLongSide : FrameSizeLimit::kShortSide);
        }
        if (!FrameSizeLimit::within(*width, *height)) {
            continue;
        }
        const auto pixels = [](const std::pair<int, int>& p) {
            return static_cast<std::int64_t>(p.first) * p.second;
        };
        const std::pair<int, int> size{*width, *height};
        if (!best || pixels(size) > pixels(*best) ||
            (pixels(size) == pixels(*best) && size.first > best->first)) {
            best = size;
        }
    }
    return best;
}

std::string CameraCaps::request(const CameraSize& size, const GstCaps* offered) {
    std::pair<int, int> wanted{size.width, size.height};
    if (size.largest) {
        wanted = largest(offered).value_or(std::pair{640, 480});
    }
    const std::string list = request(wanted.first, wanted.second);
    if (offered == nullptr || gst_caps_is_any(offered)) {
        return list;
    }
    GstCaps* entries = gst_caps_from_string(list.c_str());
    if (entries == nullptr) {
        return list;
    }
    std::string chosen = list;
    for (guint i = 0; i < gst_caps_get_size(entries); ++i) {
        GstCaps* entry = gst_caps_copy_nth(entries, i);
        const bool offeredToo = gst_caps_can_intersect(entry, offered);
        if (offeredToo) {
            gchar* text = gst_caps_to_string(entry);
            chosen = text;
            g_free(text);
        }
        gst_caps_unref(entry);
        if (offeredToo) {
            break;
        }
    }
    gst_caps_unref(entries);
    return chosen;
}

} // namespace kodeon
