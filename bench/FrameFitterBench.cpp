// Fitting a camera frame or a still of another size into the 640 x 480 frame: whole factors (a camera at
// 1280 x 720 or 1920 x 1080), another factor, and the Y'CbCr pictures decoders give (I420 from JPEG, YUY2
// from raw cameras), converted to colour and fitted. The median of the repetitions is the figure to compare.

#include "scan/FrameFitter.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace kodeon {
namespace {

// The generator is seeded with a constant, so each run measures the same bytes and figures stay
// comparable. Values run from 16 to 235 (16 + 0 up to 16 + 219).
std::vector<unsigned char> noise(std::size_t n) {
    std::mt19937 random(20261219);
    std::vector<unsigned char> out(n);
    for (unsigned char& v : out) {
        v = static_cast<unsigned char>(16 + random() % 220);
    }
    return out;
}

// Rows are packed without padding, so the stride is exactly width times the bytes per pixel.
// Picture, frame and fitter are made before the timed loop, which leaves only the fit in the
// figure.
void packed(benchmark::State& state, int width, int height, PixelLayout layout) {
    const std::size_t stride = static_cast<std::size_t>(width) * FrameFitter::bytesPerPixel(layout);
    const std::vector<unsigned char> picture = noise(stride * height);
    std::vector<unsigned char> frame(FrameFitter::kBytes);
    FrameFitter fitter;
    for (auto _ : state) {
        fitter.fitInto(picture.data(), width, height, stride, layout, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}

void yuv(benchmark::State& state, int width, int height, YuvPicture::Layout layout) {
    // Chroma is halved both ways, rounding up so that an odd last column or row keeps its sample:
    // 640 x 360 = 230400 for 1280 x 720.
    const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
    const std::vector<unsigned char> samples =
        noise(static_cast<std::size_t>(width) * height * 2 + chroma * 2);
    // The picture only points into samples, which must therefore stay alive and unresized until
    // the loop ends.
    YuvPicture picture;
    picture.layout = layout;
    picture.width = width;
    picture.height = height;
    if (layout == YuvPicture::Layout::YUY2) {
        // YUY2 packs two pixels into four bytes in a single plane, so a 1280-pixel row takes 640 x
        // 4 = 2560 bytes.
        picture.planes[0] = samples.data();
        picture.strides[0] = static_cast<std::size_t>((width + 1) / 2) * 4;
    } else {
        picture.planes[0] = samples.data();
        picture.strides[0] = static_cast<std::size_t>(width);
        picture.planes[1] = samples.data() + static_cast<std::size_t>(width) * height;
        picture.strides[1] =
            static_cast<std::size_t>((width + 1) / 2) * (layout == YuvPicture::Layout::NV12 ? 2 : 1);
        picture.planes[2] = picture.planes[1] + chroma;
        picture.strides[2] = static_cast<std::size_t>((width + 1) / 2);
    }
    std::vector<unsigned char> frame(FrameFitter::kBytes);
    FrameFitter fitter;
    for (auto _ : state) {
        fitter.fitInto(picture, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}

// Initialising this constant registers the cases before main runs; its value is not used.
const bool registered = [] {
    const auto add = [](const std::string& name, auto&& f) {
        benchmark::RegisterBenchmark(("FrameFitter/" + name).c_str(), f)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    };
    add("bgr_1280x720", [](benchmark::State& s) { packed(s, 1280, 720, PixelLayout::Bgr); });
    add("rgb_1280x720", [](benchmark::State& s) { packed(s, 1280, 720, PixelLayout::Rgb); });
    add("bgr_1920x1080", [](benchmark::State& s) { packed(s, 1920, 1080, PixelLayout::Bgr); });
    // 1283 / 640 is slightly over 2, so this width has no whole factor, unlike 1280.
    add("rgb_1283x721", [](benchmark::State& s) { packed(s, 1283, 721, PixelLayout::Rgb); });
    add("i420_1280x720", [](benchmark::State& s) { yuv(s, 1280, 720, YuvPicture::Layout::I420); });
    add("i420_1920x1080", [](benchmark::State& s) { yuv(s, 1920, 1080, YuvPicture::Layout::I420); });
    add("yuy2_1280x720", [](benchmark::State& s) { yuv(s, 1280, 720, YuvPicture::Layout::YUY2); });
    // Already the frame's size, so conversion is timed without any shrinking.
    add("i420_640x480", [](benchmark::State& s) { yuv(s, 640, 480, YuvPicture::Layout::I420); });
    return true;
}();

} // namespace
} // namespace kodeon
