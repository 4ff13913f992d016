// The image records of a BASE field.
#include "image/imgsetup.h"

#include "core/fatal.h"
#include "core/log.h"
#include "image/imgfield.h"
#include "image/imgrec.h"
#include "image/tiffread.h"

void ImgSetup(const std::vector<std::string>& files)
{
    // The records of an earlier list are never reached again: they go at once. Its
    // files stay images of the run, which no derived image replaces.
    ImgFreeRecords();
    ImgFileNum = 0;
    FatalOnAllocFail([&] { ImgRunFiles.insert(ImgRunFiles.end(), files.begin(), files.end()); });
    if (files.empty()) return;
    long total = 0;
    for (const std::string& f : files) {
        std::string notTiff;
        const long n = ImgCountTiff(f.c_str(), &notTiff);
        if (n > 1) LogMsg("Warning: file %s has %ld images! Only first image will be used.\n", f.c_str(), n);
        if (n == 0) {
            // The run ends here, and the console shows only the fatal message: it gets
            // the reason too, as it does when the check drops every image.
            if (!notTiff.empty()) StdoutText(notTiff.c_str());
            Fatal(Msg("Error: file %s has no images!\n", f.c_str()));
        }
        total += n;
    }
    ImgNum = static_cast<int>(total);
    ImgFileNum = static_cast<int>(files.size());
    ImgInitAll(ImgFileNum);
    for (int k = 0; k < ImgFileNum; k++) ImgReadTiffDir(files[static_cast<std::size_t>(k)].c_str(), k);
    for (ImgRec& r : ImgRecs) ImgReadField(r);
    ImgCheckAll();
}
