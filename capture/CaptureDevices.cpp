#include "capture/CaptureDevices.h"

#include "platform/gstreamer/GstRuntime.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <gst/gst.h>

namespace kodeon {

namespace {

// One caps structure as "FORMAT WxH RATE", e.g. "YUY2 640x480 30/1".
std::string describeFormat(const GstStructure* s) {
    std::string out;
    const char* media = gst_structure_get_name(s);
    if (std::strcmp(media, "image/jpeg") == 0) {
        out = "MJPG";
    } else if (const char* format = gst_structure_get_string(s, "format")) {
        out = format;
    } else {
        out = media;
    }
    int width = 0, height = 0;
    if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height)) {
        out += " " + std::to_string(width) + "x" + std::to_string(height);
    }
    if (const GValue* rate = gst_structure_get_value(s, "framerate")) {
        if (gchar* text = gst_value_serialize(rate)) {
            out += " ";
            out += text;
            g_free(text);
        }
    }
    return out;
}

std::string stringProperty(GstStructure* props, const char* key) {
    const char* value = props != nullptr ? gst_structure_get_string(props, key) : nullptr;
    return value != nullptr ? value : "";
}

// Natural order: runs of digits compare by value, everything else byte by byte.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
                ++ei;
            }
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
                ++ej;
            }
            std::string_view na(a.data() + i, ei - i), nb(b.data() + j, ej - j);
            while (na.size() > 1 && na.front() == '0') {
                na.remove_prefix(1);
            }
            while (nb.size() > 1 && nb.front() == '0') {
                nb.remove_prefix(1);
            }
            if (na.size() != nb.size()) {
                return na.size() < nb.size();
            }
            if (na != nb) {
                return na < nb;
            }
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            }
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::vector<CaptureDevice> CaptureDevices::list() {
    std::vector<CaptureDevice> devices;
    if (!GstRuntime::ensure()) {
        return devices;
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    if (!gst_device_monitor_start(monitor)) {
        gst_object_unref(monitor);
        return devices;
    }
    GList* found = gst_device_monitor_get_devices(monitor);
    for (GList* item = found; item != nullptr; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        // The V4L2 provider's own devices; other providers (PipeWire, libcamera) show the same cameras again.
        if (std::strcmp(G_OBJECT_TYPE_NAME(device), "GstV4l2Device") != 0) {
            continue;
        }
        CaptureDevice entry;
        GstStructure* props = gst_device_get_properties(device);
        entry.path = stringProperty(props, "api.v4l2.path");
        if (entry.path.empty()) {
            entry.path = stringProperty(props, "device.path");
        }
        if (props != nullptr) {
            gst_structure_free(props);
        }
        if (gchar* name = gst_device_get_display_name(device)) {
            entry.name = name;
            entry.hasName = true;
            g_free(name);
        }
        if (GstCaps* caps = gst_device_get_caps(device)) {
            for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
                std::string format = describeFormat(gst_caps_get_structure(caps, i));
                if (std::find(entry.formats.begin(), entry.formats.end(), format) == entry.formats.end()) {
                    entry.formats.push_back(std::move(format));
                }
            }
            gst_caps_unref(caps);
        }
        if (!entry.path.empty()) {
            devices.push_back(std::move(entry));
        }
    }
    g_list_free_full(found, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    sort(devices);
    return devices;
}

void CaptureDevices::sort(std::vector<CaptureDevice>& devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const CaptureDevice& a, const CaptureDevice& b) {
        return naturalLess(a.path, b.path);
    });
}

std::optional<std::size_t> CaptureDevices::select(const std::vector<CaptureDevice>& devices,
                                                  const CaptureSource& source) {
    std::optional<std::size_t> at;
    switch (source.kind) {
    case CaptureSource::Kind::FirstCamera:
        at = 0;
        break;
    case CaptureSource::Kind::CameraIndex:
        if (source.index >= 0) {
            at = static_cast<std::size_t>(source.index);
        }
        break;
    case CaptureSource::Kind::CameraName:
        for (std::size_t i = 0; i < devices.size() && !at; ++i) {
            if (devices[i].hasName && devices[i].name == source.text) {
                at = i;
            }
        }
        for (std::size_t i = 0; i < devices.size() && !at && !source.text.empty(); ++i) {
            if (devices[i].hasName && startsWithIgnoringCase(devices[i].name, source.text)) {
                at = i;
            }
        }
        break;
    case CaptureSource::Kind::Pipeline:
    case CaptureSource::Kind::File:
        break;
    }
    if (!at || *at >= devices.size() || !devices[*at].hasName) {
        return std::nullopt;
    }
    return at;
}

} // namespace kodeon
