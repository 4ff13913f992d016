// The small TIFF images of the image harnesses, written once by the program's own
// TIFF writer.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/tempname.h"
#include "image/imgrec.h"
#include "image/tiffwrite.h"

// The bytes of an 8-bit image of width x height pixels whose value at column x, row y
// is pixel(x, y), as stored (BlackIsZero: larger values are darker).
template <typename Pixel>
std::vector<std::uint8_t> FuzzTiff(long width, long height, Pixel pixel)
{
    ImgRec img;
    img.ImageLength = height;
    img.ImageWidth = width;
    img.BitsPerSample[0] = 8;
    img.PhotoInterpretation = 1;
    img.pixels.assign(static_cast<std::size_t>(height), std::vector<std::uint32_t>(static_cast<std::size_t>(width), 0));
    for (long y = 0; y < height; y++)
        for (long x = 0; x < width; x++)
            img.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = pixel(x, y);
    std::string path = FuzzTempName("vorn-fuzz-image-XXXXXX");
    const int fd = mkstemp(path.data());
    std::vector<std::uint8_t> bytes;
    std::FILE* f = nullptr;
    if (fd >= 0 && ImgWriteTiff(img, path.c_str()) == 0) f = std::fopen(path.c_str(), "rb");
    for (int ch; f && (ch = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(ch));
    if (f) std::fclose(f);
    if (fd >= 0) {
        close(fd);
        std::remove(path.c_str());
    }
    if (bytes.empty()) {
        std::perror("vorn fuzz: image");
        std::abort();
    }
    return bytes;
}

// A 64 x 64 diffraction pattern: a smooth fall from the centre (cx, cy) with rings on
// it, its darkness times scale.
inline std::vector<std::uint8_t> FuzzPattern(double cx, double cy, double scale)
{
    return FuzzTiff(64, 64, [=](long x, long y) -> std::uint32_t {
        const double r = std::hypot(static_cast<double>(x) - cx, static_cast<double>(y) - cy);
        const double v = 40.0 + scale * 180.0 * std::exp(-r / 14.0) * (1.0 + 0.3 * std::sin(0.8 * r));
        return static_cast<std::uint32_t>(std::lround(std::fmin(v, 255.0)));
    });
}

// A 120 x 40 wedge of five bands of mean 190, 150, 110, 70 and 30 with a little noise:
// the densities grow from the left edge to the right, as a scan needs them.
inline std::vector<std::uint8_t> FuzzWedge()
{
    std::uint32_t state = 12345;
    return FuzzTiff(120, 40, [&state](long x, long) -> std::uint32_t {
        state = (state * 1103515245u + 12345u) & 0x7fffffffu;
        const std::uint32_t noise = (state >> 16) % 9;
        return static_cast<std::uint32_t>(190 - 40 * (x / 24)) + noise - 4;
    });
}
