// Test support for the image subsystem: TIFF files built byte by byte (independent of
// vorn's writer), a fresh run in a temporary working directory, and the set-up of
// image records from file names and an input text.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/fatal.h"
#include "image/imgrec.h"
#include "image/imgsetup.h"
#include "image/wedge.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/support/process.h"

// The folder of the TIFF samples.
inline std::string TiffSample(const std::string& name)
{
    return std::string(VORN_TEST_DATA) + "/data/tiff/" + name;
}

// A little-endian TIFF file assembled from blocks and directories.
class TiffBytes {
public:
    struct Entry {
        std::uint32_t tag, type, count, value;
    };

    TiffBytes() : b_{'I', 'I', 42, 0, 0, 0, 0, 0} {}

    // Appends data at an even offset and returns the offset.
    std::uint32_t Put(const std::vector<unsigned char>& data)
    {
        if (b_.size() % 2) b_.push_back(0);
        std::uint32_t at = static_cast<std::uint32_t>(b_.size());
        b_.insert(b_.end(), data.begin(), data.end());
        return at;
    }
    std::uint32_t Put16(const std::vector<std::uint32_t>& v)
    {
        std::vector<unsigned char> d;
        for (std::uint32_t x : v) Le(d, x, 2);
        return Put(d);
    }
    std::uint32_t Put32(const std::vector<std::uint32_t>& v)
    {
        std::vector<unsigned char> d;
        for (std::uint32_t x : v) Le(d, x, 4);
        return Put(d);
    }
    // Appends a directory with its next-directory offset; returns its offset.
    std::uint32_t Dir(const std::vector<Entry>& entries, std::uint32_t next = 0)
    {
        std::vector<unsigned char> d;
        Le(d, static_cast<std::uint32_t>(entries.size()), 2);
        for (const Entry& e : entries) {
            Le(d, e.tag, 2);
            Le(d, e.type, 2);
            Le(d, e.count, 4);
            Le(d, e.value, 4);
        }
        Le(d, next, 4);
        return Put(d);
    }
    void First(std::uint32_t offset) { Patch32(4, offset); }
    void Patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; i++) b_[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    std::vector<unsigned char>& bytes() { return b_; }
    void Write(const std::string& path) const
    {
        WriteFile(path, std::string(b_.begin(), b_.end()));
    }

    static void Le(std::vector<unsigned char>& d, std::uint32_t v, int n)
    {
        for (int i = 0; i < n; i++) d.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }

private:
    std::vector<unsigned char> b_;
};

// The directory entries of a one-sample image of the given depth, photometric value
// and strip tables (an entry's value field as given).
inline std::vector<TiffBytes::Entry> GrayEntries(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                                 std::uint32_t photometric)
{
    return {{256, 3, 1, width}, {257, 3, 1, height}, {258, 3, 1, bits},
            {259, 3, 1, 1},     {262, 3, 1, photometric}, {277, 3, 1, 1}};
}

// An 8-bit grey image of rows x cols whose pixel (i, j) is f(i, j), in strips of
// rowsPerStrip rows with LONG offsets and SHORT byte counts stored at offsets.
template <class F>
TiffBytes Gray8(std::uint32_t cols, std::uint32_t rows, std::uint32_t rowsPerStrip, std::uint32_t photometric, F f)
{
    TiffBytes t;
    std::vector<std::uint32_t> offs, counts;
    for (std::uint32_t r0 = 0; r0 < rows; r0 += rowsPerStrip) {
        std::vector<unsigned char> d;
        for (std::uint32_t i = r0; i < rows && i < r0 + rowsPerStrip; i++)
            for (std::uint32_t j = 0; j < cols; j++) d.push_back(static_cast<unsigned char>(f(i, j)));
        offs.push_back(t.Put(d));
        counts.push_back(static_cast<std::uint32_t>(d.size()));
    }
    auto e = GrayEntries(cols, rows, 8, photometric);
    if (offs.size() == 1) {
        e.push_back({273, 4, 1, offs[0]});
        e.push_back({279, 4, 1, counts[0]});
    } else {
        e.push_back({273, 4, static_cast<std::uint32_t>(offs.size()), t.Put32(offs)});
        e.push_back({279, 3, static_cast<std::uint32_t>(counts.size()), t.Put16(counts)});
    }
    t.First(t.Dir(e));
    return t;
}

// A fresh run whose working directory is a new temporary folder, with no image
// records and no wedge calibration.
class ImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        ImgFreeAll();
        ImgFileNum = 0;
        WedgeFree();
        WedgeByCentre = WedgeByCorners = 0;
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : ".";
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override
    {
        ImgFreeAll();
        WedgeFree();
        if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_;
    }
    // Image records for the files, with the fields of text as the input file.
    void MakeRecords(const std::vector<std::string>& files, const std::string& text = "")
    {
        UseInput(text);
        ImgSetup(files);
    }
    std::string File(const std::string& name) const { return dir_.file(name); }

    TempDir dir_;
    std::string old_;
};
