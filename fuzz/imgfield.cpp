// The information field of an image, then the jobs that use its settings. The image
// is a sector mask, as IMAGE SECTOR expects: white in a wedge of a disc, black
// elsewhere, with one grey row whose pixels the sector job warns about. It is small,
// so that an input spends its time on the field and not on the pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {
constexpr std::uint32_t Side = 96;

void Le(std::vector<std::uint8_t>& b, std::uint32_t v, int n)
{
    for (int i = 0; i < n; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A little-endian 8-bit BlackIsZero TIFF file of one strip.
std::vector<std::uint8_t> MaskImage()
{
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
    const std::uint32_t pixelsAt = 8, dirAt = pixelsAt + Side * Side;
    Le(b, dirAt, 4);
    const long c = Side / 2;
    for (long y = 0; y < static_cast<long>(Side); y++)
        for (long x = 0; x < static_cast<long>(Side); x++) {
            const long dx = x - c, dy = y - c;
            std::uint8_t v = dx * dx + dy * dy <= 40 * 40 && dy >= 0 && dx >= -dy ? 255 : 0;
            if (y == 10) v = 128;
            b.push_back(v);
        }
    const std::uint32_t entries[][4] = {{256, 3, 1, Side}, {257, 3, 1, Side}, {258, 3, 1, 8},
                                        {259, 3, 1, 1},    {262, 3, 1, 1},    {273, 4, 1, pixelsAt},
                                        {277, 3, 1, 1},    {278, 3, 1, Side}, {279, 4, 1, Side * Side}};
    Le(b, sizeof entries / sizeof entries[0], 2);
    for (const auto& e : entries) {
        Le(b, e[0], 2);
        Le(b, e[1], 2);
        Le(b, e[2], 4);
        Le(b, e[3], 4);
    }
    Le(b, 0, 4);
    return b;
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
