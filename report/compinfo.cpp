// PRINT COMPINFO: operating-system facts, the processor's identification (vendor,
// brand, signature, feature flags; Intel's and AMD's documented leaves 0, 1,
// 0x80000000-0x80000004 and 0x80000007) and MathInfo.
#include "report/compinfo.h"

#include <cstdio>
#include <cstring>

#include "core/fields.h"
#include "numerics/machar.h"
#include "report/reportfile.h"

// CpuIdentify and the vendor routines write this record, and PrintMachineInfo reads it straight
// after its own call to CpuIdentify, so the printed CPU section always comes from an
// identification made in the same call.
CpuInfo CpuRecord;

namespace {
// Only ECX and EDX are named because SetFlags chooses between just these two words; no entry of
// either list reads EAX or EBX.
enum CpuReg { RegEcx, RegEdx };

// One line of a feature list: its label, the leaf and register it reads and the bit.
struct CpuFeature {
    const char* label;
    // Compared with the leaf handed to SetFlags, so an entry is set only by the query of that
    // exact leaf.
    std::uint32_t leaf;
    CpuReg reg;
    // Bit position 0..31 within the chosen register, passed on to CpuIdBit.
    int bit;
};

constexpr std::uint32_t Leaf1 = 1;
constexpr std::uint32_t LeafExtMax = 0x80000000u;
constexpr std::uint32_t LeafExt1 = 0x80000001u;
constexpr std::uint32_t LeafBrand1 = 0x80000002u;
constexpr std::uint32_t LeafBrand2 = 0x80000003u;
constexpr std::uint32_t LeafBrand3 = 0x80000004u;
constexpr std::uint32_t LeafPower = 0x80000007u;

// Position k here is also position k in CpuRecord.intelFlags, and FeatureLines prints in list
// order, so the rows follow report order rather than bit order (SSE3 from ECX sits between SSE2
// and SS); reordering rows moves their flags with them. Every entry reads leaf 1, the one leaf
// CpuIdIntel applies.
constexpr CpuFeature IntelFeatures[CpuFeatureCount] = {
    {"FPU", Leaf1, RegEdx, 0},     {"VME", Leaf1, RegEdx, 1},      {"DE", Leaf1, RegEdx, 2},
    {"PSE", Leaf1, RegEdx, 3},     {"TSC", Leaf1, RegEdx, 4},      {"MSR", Leaf1, RegEdx, 5},
    {"PAE", Leaf1, RegEdx, 6},     {"MCE", Leaf1, RegEdx, 7},      {"CX8", Leaf1, RegEdx, 8},
    {"APIC", Leaf1, RegEdx, 9},    {"SEP", Leaf1, RegEdx, 11},     {"MTRR", Leaf1, RegEdx, 12},
    {"PGE", Leaf1, RegEdx, 13},    {"MCA", Leaf1, RegEdx, 14},     {"CMOV", Leaf1, RegEdx, 15},
    {"PAT", Leaf1, RegEdx, 16},    {"PSE-36", Leaf1, RegEdx, 17},  {"PSN", Leaf1, RegEdx, 18},
    {"CLFLSH", Leaf1, RegEdx, 19}, {"DS", Leaf1, RegEdx, 21},      {"ACPI", Leaf1, RegEdx, 22},
    {"MMX", Leaf1, RegEdx, 23},    {"FXSR", Leaf1, RegEdx, 24},    {"SSE", Leaf1, RegEdx, 25},
    {"SSE2", Leaf1, RegEdx, 26},   {"SSE3", Leaf1, RegEcx, 0},     {"SS", Leaf1, RegEdx, 27},
    {"HTT", Leaf1, RegEdx, 28},    {"TM", Leaf1, RegEdx, 29},      {"SBF", Leaf1, RegEdx, 31},
    {"MONITOR", Leaf1, RegEcx, 3}, {"DS-CPL", Leaf1, RegEcx, 4},   {"TM2", Leaf1, RegEcx, 8},
    {"EST", Leaf1, RegEcx, 7},     {"CNX-ID", Leaf1, RegEcx, 10},
};

// Paired the same way with CpuRecord.amdFlags, but this list mixes three leaves, so CpuIdAmd calls
// SetFlags once per leaf: SSE and SSE2 come from leaf 1, TS to STC from 0x80000007 and the rest
// from 0x80000001.
constexpr CpuFeature AmdFeatures[CpuFeatureCount] = {
    {"FPU", LeafExt1, RegEdx, 0},     {"VME", LeafExt1, RegEdx, 1},    {"DE", LeafExt1, RegEdx, 2},
    {"PSE", LeafExt1, RegEdx, 3},     {"TSC", LeafExt1, RegEdx, 4},    {"MSR", LeafExt1, RegEdx, 5},
    {"PAE", LeafExt1, RegEdx, 6},     {"MCE", LeafExt1, RegEdx, 7},    {"CX8", LeafExt1, RegEdx, 8},
    {"APIC", LeafExt1, RegEdx, 9},    {"SEP", LeafExt1, RegEdx, 11},   {"MTRR", LeafExt1, RegEdx, 12},
    {"PGE", LeafExt1, RegEdx, 13},    {"MCA", LeafExt1, RegEdx, 14},   {"CMOV", LeafExt1, RegEdx, 15},
    {"PAT", LeafExt1, RegEdx, 16},    {"PSE-36", LeafExt1, RegEdx, 17}, {"PSN", LeafExt1, RegEdx, 18},
    {"MP", LeafExt1, RegEdx, 19},     {"NX", LeafExt1, RegEdx, 20},    {"DS", LeafExt1, RegEdx, 21},
    {"MMX", LeafExt1, RegEdx, 23},    {"MMX+", LeafExt1, RegEdx, 22},  {"FXSR", LeafExt1, RegEdx, 24},
    {"SSE", Leaf1, RegEdx, 25},       {"SSE2", Leaf1, RegEdx, 26},     {"LM", LeafExt1, RegEdx, 29},
    {"3DNow!", LeafExt1, RegEdx, 31}, {"3DNow!+", LeafExt1, RegEdx, 30}, {"TS", LeafPower, RegEdx, 0},
    {"FID", LeafPower, RegEdx, 1},    {"VID", LeafPower, RegEdx, 2},   {"TTP", LeafPower, RegEdx, 3},
    {"TM", LeafPower, RegEdx, 4},     {"STC", LeafPower, RegEdx, 5},
};

// The vendors without a detail routine and the brand text each gets.
struct CpuVendorRow {
    const char* id;
    int code;
    const char* brand;  // null: the vendor routine reads it from the processor
};
// CpuIdentify compares the first 12 bytes of each id with the vendor string of leaf 0 and stops at
// the first match; AMD and Intel are the only rows with a null brand, the two that get a detail
// routine.
constexpr CpuVendorRow CpuVendors[] = {
    {"AuthenticAMD", CpuAmd, nullptr},
    {"GenuineIntel", CpuIntel, nullptr},
    {"GenuineTMx86", CpuTransmeta, "Transmeta Processor"},
    {"SiS SiS SiS ", CpuSis, "SiS Processor"},
    {"RiseRiseRise", CpuRise, "Rise Processor"},
    {"CentaurHauls", CpuCentaur, "Centaur Processor"},
    {"NexGenDriven", CpuNexGen, "NexGen Nx586 Processor"},
    {"UMC UMC UMC ", CpuUmc, "UMC 80486 Processor"},
    {"CyrixInstead", CpuCyrix, "Cyrix Processor"},
    {"Geode by NSC", CpuNsc, "National Semiconductor Processor"},
};
// Brand text for a vendor string that matches no row, or for a processor without the
// identification instruction.
const char* const UnknownBrand = "Unknown Processor";

const char* const Rule50 = " --------------------------------------------------";

// Writes the four bytes of w at at, low byte first and with no terminator: 0x11223344 gives 0x44,
// 0x33, 0x22, 0x11. Callers pass buffers that are already zeroed past the written bytes.
void PutWord(char* at, std::uint32_t w)
{
    for (int i = 0; i < 4; i++) at[i] = static_cast<char>((w >> (8 * i)) & 0xFF);
}

// Signature, family, model and stepping from leaf 1.
void ReadSignature(CpuIdFn query)
{
    std::uint32_t a, b, c, d;
    CpuIdQuery(query, Leaf1, &a, &b, &c, &d);
    // The whole of EAX is kept as the signature and printed in decimal.
    CpuRecord.signature = static_cast<int>(a);
    // Only the low 4 bits of each field are kept; the extended family and model bits of EAX are
    // not added in. Example: EAX = 0x673 gives family 6, model 7, stepping 3.
    CpuRecord.family = static_cast<int>((a >> 8) & 0xF);
    CpuRecord.model = static_cast<int>((a >> 4) & 0xF);
    CpuRecord.stepping = static_cast<int>(a & 0xF);
}

// The 48-byte brand text of leaves 0x80000002-4, up to its first zero byte.
void ReadBrand(CpuIdFn query)
{
    // 48 bytes from three leaves plus one zero byte, so the text is terminated even when the
    // processor fills all 48.
    char text[49] = {};
    for (std::uint32_t leaf = LeafBrand1; leaf <= LeafBrand3; leaf++) {
        std::uint32_t r[4];
        CpuIdQuery(query, leaf, &r[0], &r[1], &r[2], &r[3]);
        // Leaf offset times 16 plus register index times 4, EAX to EDX in order; leaf 0x80000003
        // with k = 2 (ECX) lands at byte 24.
        for (int k = 0; k < 4; k++) PutWord(text + 16 * (leaf - LeafBrand1) + 4 * k, r[k]);
    }
    StrLCpy(CpuRecord.brand, text, sizeof CpuRecord.brand);
}

// Sets (never clears) the flags of the list that read this leaf.
void SetFlags(const CpuFeature* list, int* flags, std::uint32_t leaf, std::uint32_t ecx,
              std::uint32_t edx)
{
    // flags must have CpuFeatureCount slots indexed like list; entries of other leaves are
    // skipped, so calls with different leaves can fill one array.
    for (int k = 0; k < CpuFeatureCount; k++) {
        if (list[k].leaf != leaf) continue;
        // A clear bit leaves the slot alone, so a flag set by an earlier identification stays set.
        if (CpuIdBit(list[k].bit, list[k].reg == RegEcx ? ecx : edx)) flags[k] = 1;
    }
}

void FeatureLines(std::FILE* out, const CpuFeature* list, const int* flags)
{
    for (int k = 0; k < CpuFeatureCount; k++) {
        // The longest label, 3DNow!+, becomes "(3DNow!+):", 10 characters, which fits both the
        // buffer and the %-10s column.
        char label[16];
        std::snprintf(label, sizeof label, "(%s):", list[k].label);
        std::fprintf(out, "    %-10s%3s\n", label, flags[k] ? "Yes" : "No");
    }
}
} // namespace

void CpuIdQuery(CpuIdFn query, std::uint32_t leaf, std::uint32_t* a, std::uint32_t* b,
                std::uint32_t* c, std::uint32_t* d)
{
    CpuIdRegs r;
    // A failed query yields four zero registers, so no flag is ever set from a leaf that could not
    // be read.
    if (query(leaf, r) != 0) r = CpuIdRegs{};
    *a = r.eax;
    *b = r.ebx;
    *c = r.ecx;
    *d = r.edx;
}

int CpuIdBit(int bit, std::uint32_t word)
{
    // Shifts the bit down to position 0 and masks it; bit 25 of 0x02000000 gives 1. bit must stay
    // within 0..31, since a shift by 32 or more is undefined.
    return static_cast<int>((word >> bit) & 1u);
}

void CpuIdIntel(CpuIdFn query)
{
    ReadSignature(query);
    std::uint32_t a, b, c, d;
    // EAX of leaf 0x80000000 is the highest extended leaf; the brand is read only when it exceeds
    // 0x80000003, that is, when it reaches 0x80000004, and otherwise brand keeps whatever it held
    // before.
    CpuIdQuery(query, LeafExtMax, &a, &b, &c, &d);
    if (a > LeafBrand2) ReadBrand(query);
    // Leaf 1 is queried again because the extended-range query overwrote a..d.
    CpuIdQuery(query, Leaf1, &a, &b, &c, &d);
    SetFlags(IntelFeatures, CpuRecord.intelFlags, Leaf1, c, d);
}

void CpuIdAmd(CpuIdFn query)
{
    ReadSignature(query);
    std::uint32_t last, b, c, d;
    // last keeps the highest extended leaf for the range tests below, because a is reused for the
    // other queries.
    CpuIdQuery(query, LeafExtMax, &last, &b, &c, &d);
    std::uint32_t a;
    CpuIdQuery(query, LeafExt1, &a, &b, &c, &d);
    // Same 4-bit split as the leaf 1 signature, taken from EAX of 0x80000001; this is read before
    // last has been checked against that leaf.
    CpuRecord.extSignature = static_cast<int>(a);
    CpuRecord.extFamily = static_cast<int>((a >> 8) & 0xF);
    CpuRecord.extModel = static_cast<int>((a >> 4) & 0xF);
    // Queried again only to put the maximum back into a for the brand test, which uses the same
    // rule as CpuIdIntel.
    CpuIdQuery(query, LeafExtMax, &a, &b, &c, &d);
    if (a > LeafBrand2) ReadBrand(query);
    // A maximum of exactly 0x80000000 means there is no extended leaf to read, so no flags are
    // set.
    if (last == LeafExtMax) return;
    // Only two extended leaves carry flags of the report; the others add nothing.
    if (last >= LeafExt1) {
        CpuIdQuery(query, LeafExt1, &a, &b, &c, &d);
        SetFlags(AmdFeatures, CpuRecord.amdFlags, LeafExt1, c, d);
        // SSE and SSE2 in the AMD list read leaf 1, so leaf 1 is applied as well, but only when
        // the extended leaf exists.
        CpuIdQuery(query, Leaf1, &a, &b, &c, &d);
        SetFlags(AmdFeatures, CpuRecord.amdFlags, Leaf1, c, d);
    }
    // TS through STC are read only when leaf 0x80000007 is within the reported range.
    if (last >= LeafPower) {
        CpuIdQuery(query, LeafPower, &a, &b, &c, &d);
        SetFlags(AmdFeatures, CpuRecord.amdFlags, LeafPower, c, d);
    }
}

void CpuIdentify(CpuIdFn query)
{
    CpuIdRegs r;
    // Leaf 0 doubles as the test for the instruction: a nonzero return from query means it could
    // not run.
    if (query(0, r) != 0) {
        // No identification instruction: nothing is known of the processor.
        CpuRecord.vendorId[0] = '\0';
        CpuRecord.CpuVendor = CpuUnknown;
        StrLCpy(CpuRecord.brand, UnknownBrand, sizeof CpuRecord.brand);
        return;
    }
    // Twelve vendor bytes plus a zero terminator.
    char id[13] = {};
    // The vendor string is laid out in EBX, EDX, ECX in that order, not in register order.
    PutWord(id, r.ebx);
    PutWord(id + 4, r.edx);
    PutWord(id + 8, r.ecx);
    StrLCpy(CpuRecord.vendorId, id, sizeof CpuRecord.vendorId);
    for (const CpuVendorRow& v : CpuVendors) {
        // Exactly 12 bytes are compared, so the ids that contain spaces match only with their
        // trailing space.
        if (std::memcmp(id, v.id, 12) != 0) continue;
        CpuRecord.CpuVendor = v.code;
        // Vendors with fixed brand text get no signature or flags, so those fields keep the values
        // of an earlier identification.
        if (v.brand) {
            StrLCpy(CpuRecord.brand, v.brand, sizeof CpuRecord.brand);
        } else if (v.code == CpuAmd) {
            CpuIdAmd(query);
        } else {
            // Only the Intel row reaches this branch, because AMD is caught above and every other
            // row carries a brand.
            CpuIdIntel(query);
        }
        return;
    }
    // No row matched: vendorId still holds the reported string, but the vendor code is unknown.
    CpuRecord.CpuVendor = CpuUnknown;
    StrLCpy(CpuRecord.brand, UnknownBrand, sizeof CpuRecord.brand);
}

void PrintMachineInfo(CpuIdFn query)
{
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n Hardware & operating system:\n%s\n", Rule50);
    std::fprintf(out, " Report from the operating system:\n");
    OsInfo os;
    PlatformOsInfo(os);
    // One flag gates all three name lines together.
    if (os.named) {
        std::fprintf(out, "   System: %s\n", os.sysname.c_str());
        std::fprintf(out, "   Version: %s\n", os.version.c_str());
        std::fprintf(out, "   Release: %s\n", os.release.c_str());
    }
    // -1 marks a count the platform did not supply, and that line is left out.
    if (os.cpusConf != -1) std::fprintf(out, "   Processors number (total): %d\n", static_cast<int>(os.cpusConf));
    if (os.cpusOnline != -1)
        std::fprintf(out, "   Processors number (online): %d\n", static_cast<int>(os.cpusOnline));

    // Identification runs on every report, so the section always reflects the query function
    // passed in.
    CpuIdentify(query);
    const CpuInfo& c = CpuRecord;
    std::fprintf(out, " \n CPU info:\n");
    std::fprintf(out, "   Brand string: %s\n", c.brand);
    std::fprintf(out, "   Signature: %d\n", c.signature);
    std::fprintf(out, "   Family: %d\n", c.family);
    std::fprintf(out, "   Model: %d\n", c.model);
    // The extended lines appear only for AMD, the only vendor whose routine fills them.
    if (c.CpuVendor == CpuAmd) {
        std::fprintf(out, "    Extended signature: %d\n", c.extSignature);
        std::fprintf(out, "    Extended family: %d\n", c.extFamily);
        std::fprintf(out, "    Extended model: %d\n", c.extModel);
    }
    std::fprintf(out, "   Stepping: %d\n", c.stepping);
    std::fprintf(out, "   CPU features:\n");
    // Feature lists are printed only for Intel and AMD; any other vendor gets the heading with no
    // lines under it.
    if (c.CpuVendor == CpuIntel) FeatureLines(out, IntelFeatures, c.intelFlags);
    if (c.CpuVendor == CpuAmd) FeatureLines(out, AmdFeatures, c.amdFlags);

    const MachineInfo& m = MathInfo;
    std::fprintf(out, " \n Math. info:\n");
    std::fprintf(out, "   ibeta:  %d\n", m.ibeta);
    std::fprintf(out, "   it:     %d\n", m.it);
    std::fprintf(out, "   machep: %d\n", m.machep);
    std::fprintf(out, "   eps:    %.2e\n", m.eps);
    std::fprintf(out, "   negep:  %d\n", m.negep);
    std::fprintf(out, "   epsneg: %.2e\n", m.epsneg);
    std::fprintf(out, "   iexp:   %d\n", m.iexp);
    std::fprintf(out, "   minexp: %d\n", m.minexp);
    std::fprintf(out, "   xmin:   %.2e\n", m.xmin);
    std::fprintf(out, "   maxexp: %d\n", m.maxexp);
    std::fprintf(out, "   xmax:   %.2e\n", m.xmax);
    std::fprintf(out, "   irnd:   %d\n", m.irnd);
    std::fprintf(out, "   ngrd:   %d\n", m.ngrd);
    // Closes the report with the same rule as its head, and flushes so the text is on file before
    // the caller continues.
    std::fprintf(out, "%s \n", Rule50);
    std::fflush(out);
}
