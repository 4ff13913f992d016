// Speed of the image reader and the 16-bit histogram on a 2000 x 2000 scan: the
// pixels are read strip by strip through a buffer, and the histogram counts every
// pixel and writes 65536 level lines into the log.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/log.h"
#include "image/histogram.h"
#include "image/imgrec.h"
#include "image/tiffread.h"
#include "image/tiffwrite.h"

namespace {
constexpr long Side = 2000;

// A 16-bit BlackIsZero image written once into the temporary folder, read back as a
// record with its strip table (one strip, as vorn writes it).
struct Scan {
    std::string path;
    ImgRec rec;

    Scan()
    {
        path = (std::filesystem::temp_directory_path() / ("vorn_bench_" + std::to_string(getpid()) + ".tif")).string();
        ImgRec img;
        ImgAlloc(img, Side, Side);
        img.BitsPerSample[0] = 16;
        img.PhotoInterpretation = 1;
        for (long i = 0; i < Side; i++)
            for (long j = 0; j < Side; j++)
                img.pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                    static_cast<std::uint32_t>((i * 7919 + j * 104729) % 65536);
        ImgWriteTiff(img, path.c_str());
        ImgRecs.assign(1, ImgRec{});
        ImgNum = 1;
        ImgReadTiffDir(path.c_str(), 0);
        rec = ImgRecs[0];
        ImgFreeAll();
    }
    ~Scan() { std::remove(path.c_str()); }
};

Scan& TheScan()
{
    static Scan s;
    return s;
}

void BM_ImgReadPixels16(benchmark::State& state)
{
    ImgRec r = TheScan().rec;
    for (auto _ : state) {
        r.PhotoInterpretation = 1;
        ImgReadPixels(r);
        benchmark::DoNotOptimize(r.pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * Side * Side * 2);
}
BENCHMARK(BM_ImgReadPixels16)->Unit(benchmark::kMillisecond);

void BM_ImgHistogram16(benchmark::State& state)
{
    ImgRec r = TheScan().rec;
    // The log lines go to /dev/null, and so do the job's console lines meanwhile.
    std::FILE* saved = LogFile;
    LogFile = std::fopen("/dev/null", "w");
    std::fflush(stdout);
    const int console = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) {
        state.PauseTiming();
        ImgReadPixels(r);
        state.ResumeTiming();
        ImgHistogram(r);
    }
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
    close(null);
    std::fclose(LogFile);
    LogFile = saved;
}
BENCHMARK(BM_ImgHistogram16)->Unit(benchmark::kMillisecond);
} // namespace
