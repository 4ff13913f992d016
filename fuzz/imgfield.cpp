// The information field of an image, then the jobs that use its settings: the
// histogram, the sector job and the intensity scan. The image is a sector mask, as
// IMAGE SECTOR expects: white in a wedge of a disc, black elsewhere, with one grey
// row whose pixels the sector job warns about; the scan fits its rings of the disc's
// edge. It is small, so that an input spends its time on the field and not on the
// pixels.
#include <string>

#include "fuzz/harness.h"
#include "fuzz/imagefiles.h"

namespace {
constexpr long Side = 96;

std::vector<std::uint8_t> MaskImage()
{
    const long c = Side / 2;
    return FuzzTiff(Side, Side, [c](long x, long y) -> std::uint32_t {
        const long dx = x - c, dy = y - c;
        if (y == 10) return 128;
        return dx * dx + dy * dy <= 40 * 40 && dy >= 0 && dx >= -dy ? 255 : 0;
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<FuzzFile> files = {{"fz", MaskImage()}};
    std::string text = "BASE READ <base> </base>\nPRINT IMGINFO\nIMAGE HISTOGRAM all\n"
                       "IMAGE SECTOR all\nPRINT SECTOR\nIMAGE INTSCAN all\nSTOP\n<base>\nimgfiles fz\n"
                       "</base>\n<fz>\n";
    text.append(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[size - 1] != '\n') text += '\n';
    text += "</fz>\n";
    FuzzRunWithFiles(text, files);
    return 0;
}
