// The image jobs that fit a model or a calibration, on small images: a whole input
// (BASE with its image settings, the images' information fields, WEDGE, IMAGE INTSCAN
// and IMAGE COMPARE lines) run with three images in its directory:
//   p.tif  a 64 x 64 diffraction pattern: a smooth fall from the centre (32, 30) with
//          rings on it;
//   q.tif  the same pattern a pixel to the right and a little darker, to compare with;
//   w.tif  a 120 x 40 wedge of five bands of mean 190, 150, 110, 70 and 30 with a
//          little noise, for the wedge calibration (the five areas of WEDGE AUTO fit
//          in it, and their densities grow to the right, as a scan needs).
#include <string>

#include "fuzz/harness.h"
#include "fuzz/imagefiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<FuzzFile> files = {
        {"p.tif", FuzzPattern(32.0, 30.0, 1.0)}, {"q.tif", FuzzPattern(33.0, 30.0, 0.9)}, {"w.tif", FuzzWedge()}};
    FuzzRunWithFiles(std::string(reinterpret_cast<const char*>(data), size), files);
    return 0;
}
