// The information field of an image (an 8-bit TIFF file of the test data), then the
// jobs that use its settings.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {
std::vector<std::uint8_t> ReadImage()
{
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(VORN_FUZZ_IMAGE, "rb");
    if (!f) {
        std::perror(VORN_FUZZ_IMAGE);
        std::abort();
    }
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> image = ReadImage();
    std::string text = "BASE READ <base> </base>\nPRINT IMGINFO\nIMAGE HISTOGRAM all\n"
                       "IMAGE SECTOR all\nPRINT SECTOR\nSTOP\n<base>\nimgfiles fz\n</base>\n<fz>\n";
    text.append(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[size - 1] != '\n') text += '\n';
    text += "</fz>\n";
    FuzzRunWithFile(text, "fz", image.data(), image.size());
    return 0;
}
