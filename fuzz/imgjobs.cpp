// The image jobs that fit a model or a calibration, on small images: a whole input
// (BASE with its image settings, the images' information fields, WEDGE, IMAGE INTSCAN
// and IMAGE COMPARE lines) run with three images in its directory:
//   p.tif  a 64 x 64 diffraction pattern: a smooth fall from the centre (32, 30) with
//          rings on it;
//   q.tif  the same pattern a pixel to the right and a little darker, to compare with;
//   w.tif  a 100 x 20 wedge of five bands of mean 30, 70, 110, 150 and 190 with a
//          little noise, for the wedge calibration.
#include <cmath>
#include <string>

#include "fuzz/harness.h"
#include "fuzz/imagefiles.h"

namespace {
std::vector<std::uint8_t> Pattern(double cx, double cy, double scale)
{
    return FuzzTiff(64, 64, [=](long x, long y) -> std::uint32_t {
        const double r = std::hypot(static_cast<double>(x) - cx, static_cast<double>(y) - cy);
        const double v = 40.0 + scale * 180.0 * std::exp(-r / 14.0) * (1.0 + 0.3 * std::sin(0.8 * r));
        return static_cast<std::uint32_t>(std::lround(std::fmin(v, 255.0)));
    });
}

std::vector<std::uint8_t> Wedge()
{
    std::uint32_t state = 12345;
    return FuzzTiff(100, 20, [&state](long x, long) -> std::uint32_t {
        state = (state * 1103515245u + 12345u) & 0x7fffffffu;
        const std::uint32_t noise = (state >> 16) % 9;
        return static_cast<std::uint32_t>(30 + 40 * (x / 20)) + noise - 4;
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<FuzzFile> files = {
        {"p.tif", Pattern(32.0, 30.0, 1.0)}, {"q.tif", Pattern(33.0, 30.0, 0.9)}, {"w.tif", Wedge()}};
    FuzzRunWithFiles(std::string(reinterpret_cast<const char*>(data), size), files);
    return 0;
}
