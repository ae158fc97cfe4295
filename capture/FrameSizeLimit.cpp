/*
 * Cuts the answers to caps queries on a pad down to the permitted frame sizes. install() hangs
 * onQuery() on the pad as a probe, which passes an answer through cut() and puts the result in its
 * place. The callback hears of it on the way, with the line from refusal() when the cut left
 * nothing. cut() itself narrows each width and height with clampField().
 */
#include "capture/FrameSizeLimit.h"

#include <gst/gst.h>

namespace kodeon {

namespace {

// Intersects the field with [1, max]; false when nothing is left. A missing field stands for any value.
bool clampField(GstStructure* structure, const char* field, int max) {
    GValue range = G_VALUE_INIT;
    g_value_init(&range, GST_TYPE_INT_RANGE);
    gst_value_set_int_range(&range, 1, max);
    const GValue* value = gst_structure_get_value(structure, field);
    if (value == nullptr) {
        // The structure takes over the contents of range here, so this path must not unset it.
        gst_structure_take_value(structure, field, &range);
        return true;
    }
    GValue cut = G_VALUE_INIT;
    // With max 8192, a range of 1 to 16384 becomes 1 to 8192, while a fixed 10000 leaves nothing
    // and cut stays unset.
    const bool left = gst_value_intersect(&cut, value, &range) != FALSE;
    g_value_unset(&range);
    if (left) {
        gst_structure_take_value(structure, field, &cut);
    }
    return left;
}

using Refused = std::function<void(const std::string&)>;

GstPadProbeReturn onQuery(GstPad*, GstPadProbeInfo* info, gpointer data) {
    // After the pad has answered: its answer is cut to the limit.
    if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PULL) == 0) {
        return GST_PAD_PROBE_OK;
    }
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (query == nullptr || GST_QUERY_TYPE(query) != GST_QUERY_CAPS) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* answer = nullptr;
    gst_query_parse_caps_result(query, &answer);
    if (answer == nullptr || gst_caps_is_any(answer) || gst_caps_is_empty(answer)) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* limited = FrameSizeLimit::cut(answer);
    (*static_cast<Refused*>(data))(gst_caps_is_empty(limited) ? FrameSizeLimit::refusal(answer)
                                                              : std::string());
    // The query owns answer and drops it here, so refusal() has to read it before this call. The
    // query takes its own reference to limited, which is why ours is released next.
    gst_query_set_caps_result(query, limited);
    gst_caps_unref(limited);
    return GST_PAD_PROBE_OK;
}

} // namespace

bool FrameSizeLimit::within(int width, int height) {
    // The sides are checked, not the area: 5000 x 5000 has fewer pixels than kMaxPixels but fits
    // neither rectangle.
    return width >= 1 && height >= 1 &&
           ((width <= kLongSide && height <= kShortSide) || (width <= kShortSide && height <= kLongSide));
}

GstCaps* FrameSizeLimit::cut(const GstCaps* caps) {
    if (gst_caps_is_any(caps)) {
        return gst_caps_copy(caps);
    }
    GstCaps* limited = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstCapsFeatures* features = gst_caps_get_features(caps, i);
        // Lying and upright: two rectangles, so that no size within either is lost.
        for (const auto& [maxWidth, maxHeight] :
             {std::pair{kLongSide, kShortSide}, {kShortSide, kLongSide}}) {
            // clampField() changes the structure, and each one is tried against both rectangles,
            // so every try needs a fresh copy.
            GstStructure* structure = gst_structure_copy(gst_caps_get_structure(caps, i));
            if (!clampField(structure, "width", maxWidth) || !clampField(structure, "height", maxHeight)) {
                gst_structure_free(structure);
                continue;
            }
            // The merge takes ownership of the structure and the features; the features still
            // belong to caps and are therefore copied. A size that fits both rectangles, such as
            // 640 x 480, is not added twice.
            limited = gst_caps_merge_structure_full(
                limited, structure, features != nullptr ? gst_caps_features_copy(features) : nullptr);
        }
    }
    return limited;
}

std::string FrameSizeLimit::refusal(const GstCaps* offered) {
    std::string size = "the source's frames";
    if (gst_caps_get_size(offered) > 0) {
        const GstStructure* first = gst_caps_get_structure(offered, 0);
        int width = 0;
        int height = 0;
        // Only fixed integers can be read this way; with a range in either field the general
        // wording stays.
        if (gst_structure_get_int(first, "width", &width) &&
            gst_structure_get_int(first, "height", &height)) {
            size = "frames of " + std::to_string(width) + " x " + std::to_string(height);
        }
    }
    return size + " are larger than the largest taken (" + std::to_string(kLongSide) + " x " +
           std::to_string(kShortSide) + ", or " + std::to_string(kShortSide) + " x " +
           std::to_string(kLongSide) + " upright)";
}

void FrameSizeLimit::install(GstPad* pad, std::function<void(const std::string&)> refused) {
    // The probe owns the heap copy of the callback, and the notifier deletes it when the probe
    // goes.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &onQuery, new Refused(std::move(refused)),
                      [](gpointer data) { delete static_cast<Refused*>(data); });
}

} // namespace kodeon
