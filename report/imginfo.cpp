// The IMGINFO report.
#include "report/imginfo.h"

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "image/imgrec.h"
#include "image/tiffread.h"
#include "report/reportfile.h"

namespace {
// The rule that frames the report: one blank and 59 dashes.
const std::string Rule = " " + std::string(59, '-') + "\n";

// Writes one image record; k is its zero-based index, printed from 1. The record is taken
// non-const because debug above 2 may read its pixels in.
void ImageInfo(std::FILE* out, ImgRec& r, int k)
{
    std::fprintf(out, "    Image #%d:\n", k + 1);
    std::fprintf(out, "      File: %s\n", r.name.c_str());
    // Only byte orders 1 and 0 get a TIFF type line; any other value prints none.
    if (r.byteOrder == 1) std::fprintf(out, "      TIFF type: Motorola\n");
    if (r.byteOrder == 0) std::fprintf(out, "      TIFF type: Intel\n");
    std::fprintf(out, "      SamplesPerPixel: %d\n", r.SamplesPerPixel);
    // Only the first entry of BitsPerSample is shown, whatever SamplesPerPixel is.
    std::fprintf(out, "      BitsPerSample: %d\n", r.BitsPerSample[0]);
    // Compression value 1 is reported as No, every other value as Yes.
    std::fprintf(out, "      Compression: %s\n", r.Compression != 1 ? "Yes" : "No");
    std::fprintf(out, "      InUse: %s\n", r.InUse != 0 ? "Yes" : "No");
    std::fprintf(out, "      Dimensions: %ld X %ld pixels\n", r.ImageWidth, r.ImageLength);
    std::fprintf(out, "      PhotoInterpretation: %u\n", r.PhotoInterpretation);
    std::fprintf(out, "      PlanarConfiguration: %d\n", r.PlanarConfiguration);
    // A ResolutionUnit outside 1 to 3 leaves its line out.
    switch (r.ResolutionUnit) {
    case 1: std::fprintf(out, "      ResolutionUnit: None\n"); break;
    case 2: std::fprintf(out, "      ResolutionUnit: Inch\n"); break;
    case 3: std::fprintf(out, "      ResolutionUnit: Centimeter\n"); break;
    default: break;
    }
    std::fprintf(out, "      XResolution (horizontal): %f\n", r.XResolution);
    std::fprintf(out, "      YResolution (vertical): %f\n", r.YResolution);
    std::fprintf(out, "      StripsPerImage: %ld\n", r.StripsPerImage);
    std::fprintf(out, "      Image center (pixels): (%ld;%ld)\n", r.Xc, r.Yc);
    std::fprintf(out, "      Fog value: %f\n", r.fog);
    if (Cfg.debug > 1 && !r.StripOffsets.empty() && r.StripsPerImage > 0) {
        // Rows stop at the shorter of StripOffsets and StripsPerImage; a strip without a byte
        // count shows 0 bytes.
        for (std::size_t s = 0; s < r.StripOffsets.size() && s < static_cast<std::size_t>(r.StripsPerImage); s++)
            std::fprintf(out, "       StripOffset%d = %u  [%u bytes]\n", static_cast<int>(s + 1), r.StripOffsets[s],
                         s < r.StripByteCounts.size() ? r.StripByteCounts[s] : 0u);
    }
    if (Cfg.debug > 2) {
        // The pixels are read only when the record is not yet loaded; if they stay empty no pixel
        // list is printed.
        if (!r.loaded) ImgReadPixels(r);
        if (!r.pixels.empty()) {
            std::fprintf(out, "      Image Points: \n");
            for (const auto& row : r.pixels) {
                // Each row begins with a new line, so the values of one row stand together on one
                // line.
                std::fprintf(out, " \n");
                for (std::uint32_t v : row) std::fprintf(out, " %3u", v);
            }
        }
    }
    std::fprintf(out, " \n");
}
} // namespace

void PrintImageInfo()
{
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " Images:\n");
    std::fputs(Rule.c_str(), out);
    std::fprintf(out, "  Number of files: %d\n", ImgFileNum);
    std::fprintf(out, "  Number of images: %d\n", ImgNum);
    // With no images only the two counts stand between the rules.
    if (ImgNum > 0) {
        std::fprintf(out, " \n");
        // Records go up to ImgNum, but never past the end of ImgRecs.
        for (int k = 0; k < ImgNum && static_cast<std::size_t>(k) < ImgRecs.size(); k++)
            ImageInfo(out, ImgRecs[static_cast<std::size_t>(k)], k);
    }
    std::fputs(Rule.c_str(), out);
    std::fflush(out);
}
