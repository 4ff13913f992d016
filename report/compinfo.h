// PRINT COMPINFO: the operating system, the processor as it identifies itself, and
// the machine constants of double arithmetic.
#pragma once
#include <cstdint>

#include "core/platform.h"

// Number of feature flags of each vendor's list.
inline constexpr int CpuFeatureCount = 35;

// Vendor codes of the identification.
enum CpuVendorCode : int {
    CpuUnknown = -1, CpuIntel = 0, CpuAmd = 1, CpuTransmeta = 2, CpuSis = 3, CpuRise = 4,
    CpuCentaur = 5, CpuNexGen = 6, CpuUmc = 7, CpuCyrix = 8, CpuNsc = 9,
};

// What the processor reported at the last identification. Fields and flags are set,
// never cleared: a vendor without details leaves the numbers of an earlier run.
struct CpuInfo {
    char vendorId[80] = {};
    int CpuVendor = CpuUnknown;
    char brand[80] = {};
    int signature = 0;
    int family = 0, model = 0, stepping = 0;
    int extSignature = 0;
    int extFamily = 0, extModel = 0;
    int intelFlags[CpuFeatureCount] = {};
    int amdFlags[CpuFeatureCount] = {};
};

// The process-wide record of the report.
extern CpuInfo CpuRecord;

// Runs the identification through query for a leaf; the four registers into a..d
// (all 0 when the processor has no identification instruction).
void CpuIdQuery(CpuIdFn query, std::uint32_t leaf, std::uint32_t* a, std::uint32_t* b,
                std::uint32_t* c, std::uint32_t* d);
// Bit (0..31) of word: 0 or 1.
int CpuIdBit(int bit, std::uint32_t word);
// Identifies the processor into CpuRecord; the vendor routines fill the details of
// Intel and AMD processors. A processor without the instruction is unknown.
void CpuIdentify(CpuIdFn query = PlatformCpuId);
void CpuIdIntel(CpuIdFn query);
void CpuIdAmd(CpuIdFn query);

// The report (report code 16) through the given queries.
void PrintMachineInfo(CpuIdFn query = PlatformCpuId);
