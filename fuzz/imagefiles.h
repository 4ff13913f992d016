// The small TIFF images of the image harnesses, written once by the program's own
// TIFF writer.
#pragma once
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
