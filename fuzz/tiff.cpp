// A TIFF file as the one image of BASE: its directories at set-up, its information
// printed, and its pixels read by the histogram and the sector jobs.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzRunWithFile("BASE READ <base> </base>\nPRINT IMGINFO\nIMAGE HISTOGRAM all\n"
                    "IMAGE SECTOR all\nSTOP\n<base>\nimgfiles fz.tif\n</base>\n"
                    "<fz.tif>\nXResolution 254.0\nYResolution 254.0\n</fz.tif>\n",
                    "fz.tif", data, size);
    return 0;
}
