// The information field of an image, then the jobs that use its settings. The image
// is a sector mask, as IMAGE SECTOR expects: white in a wedge of a disc, black
// elsewhere, with one grey row whose pixels the sector job warns about. It is small,
// so that an input spends its time on the field and not on the pixels, and it is
// written once by the program's own TIFF writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/tempname.h"
#include "image/imgrec.h"
#include "image/tiffwrite.h"

namespace {
constexpr long Side = 96;

std::vector<std::uint8_t> MaskImage()
{
    ImgRec img;
    img.ImageLength = img.ImageWidth = Side;
    img.BitsPerSample[0] = 8;
    img.PhotoInterpretation = 1;
    const long c = Side / 2;
    img.pixels.assign(Side, std::vector<std::uint32_t>(Side, 0));
    for (long y = 0; y < Side; y++)
        for (long x = 0; x < Side; x++) {
            const long dx = x - c, dy = y - c;
            if (dx * dx + dy * dy <= 40 * 40 && dy >= 0 && dx >= -dy) img.pixels[y][x] = 255;
            if (y == 10) img.pixels[y][x] = 128;
        }
    std::string path = FuzzTempName("vorn-fuzz-mask-XXXXXX");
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
        std::perror("vorn fuzz: sector mask");
        std::abort();
    }
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> image = MaskImage();
    std::string text = "BASE READ <base> </base>\nPRINT IMGINFO\nIMAGE HISTOGRAM all\n"
                       "IMAGE SECTOR all\nPRINT SECTOR\nSTOP\n<base>\nimgfiles fz\n</base>\n<fz>\n";
    text.append(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[size - 1] != '\n') text += '\n';
    text += "</fz>\n";
    FuzzRunWithFile(text, "fz", image.data(), image.size());
    return 0;
}
