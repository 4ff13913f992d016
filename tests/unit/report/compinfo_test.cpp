// PRINT COMPINFO: the identification of processors given as tables of leaves (every
// vendor row, Intel's and AMD's details and feature lists), and the report of this
// machine against uname, getconf and the kernel's processor table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "report/compinfo.h"
#include "tests/unit/inputfile.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
// The processor the fake query describes: its leaves; a missing leaf answers 0s.
std::map<std::uint32_t, CpuIdRegs> Leaves;
bool NoInstruction = false;

int FakeCpuId(std::uint32_t leaf, CpuIdRegs& regs)
{
    regs = CpuIdRegs{};
    if (NoInstruction) return 1;
    auto it = Leaves.find(leaf);
    if (it != Leaves.end()) regs = it->second;
    return 0;
}

std::uint32_t Word(const char* four)
{
    std::uint32_t w = 0;
    for (int i = 0; i < 4; i++) w |= static_cast<std::uint32_t>(static_cast<unsigned char>(four[i])) << (8 * i);
    return w;
}

// Leaf 0 of a vendor: its twelve characters in EBX, EDX, ECX.
void Vendor(const char* id)
{
    Leaves[0] = CpuIdRegs{1, Word(id), Word(id + 8), Word(id + 4)};
}

// The brand text in leaves 0x80000002-4.
void Brand(const char* text)
{
    char b[48] = {};
    std::memcpy(b, text, std::min(std::strlen(text), sizeof b));
    for (std::uint32_t k = 0; k < 3; k++)
        Leaves[0x80000002u + k] = CpuIdRegs{Word(b + 16 * k), Word(b + 16 * k + 4), Word(b + 16 * k + 8),
                                            Word(b + 16 * k + 12)};
}

class CompInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        Leaves.clear();
        NoInstruction = false;
        CpuRecord = CpuInfo{};
    }
    static std::string Report()
    {
        TakeLog();
        PrintMachineInfo(FakeCpuId);
        return TakeLog();
    }
};

std::string Shell(const char* cmd)
{
    std::string out;
    if (std::FILE* p = popen(cmd, "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}
} // namespace

TEST_F(CompInfo, VendorsWithoutDetails)
{
    const struct {
        const char* id;
        int code;
        const char* brand;
    } rows[] = {
        {"GenuineTMx86", CpuTransmeta, "Transmeta Processor"},
        {"SiS SiS SiS ", CpuSis, "SiS Processor"},
        {"RiseRiseRise", CpuRise, "Rise Processor"},
        {"CentaurHauls", CpuCentaur, "Centaur Processor"},
        {"NexGenDriven", CpuNexGen, "NexGen Nx586 Processor"},
        {"UMC UMC UMC ", CpuUmc, "UMC 80486 Processor"},
        {"CyrixInstead", CpuCyrix, "Cyrix Processor"},
        {"Geode by NSC", CpuNsc, "National Semiconductor Processor"},
        {"SomeOtherCPU", CpuUnknown, "Unknown Processor"},
        {"GenuineIntem", CpuUnknown, "Unknown Processor"},  // all twelve characters count
    };
    for (const auto& r : rows) {
        SetUp();
        Vendor(r.id);
        Leaves[1] = CpuIdRegs{0x0F41, 0, 0, 0xFFFFFFFFu};  // not read for these vendors
        const std::string log = Report();
        EXPECT_EQ(CpuRecord.CpuVendor, r.code) << r.id;
        EXPECT_STREQ(CpuRecord.vendorId, r.id);
        const std::string cpu = std::string("   Brand string: ") + r.brand +
                                "\n   Signature: 0\n   Family: 0\n   Model: 0\n   Stepping: 0\n"
                                "   CPU features:\n \n Math. info:\n";
        EXPECT_NE(log.find(cpu), std::string::npos) << r.id << "\n" << log;
    }
    // No identification instruction (not x86): nothing is known of the processor.
    SetUp();
    NoInstruction = true;
    CpuIdentify(FakeCpuId);
    EXPECT_EQ(CpuRecord.CpuVendor, CpuUnknown);
    EXPECT_STREQ(CpuRecord.brand, "Unknown Processor");
    EXPECT_STREQ(CpuRecord.vendorId, "");
}

TEST_F(CompInfo, IntelDetailsAndFeatures)
{
    Vendor("GenuineIntel");
    // Family 6, model 0xC, stepping 3; FPU, SSE, SSE2 in EDX, SSE3 and MONITOR in ECX.
    Leaves[1] = CpuIdRegs{0x000306C3, 0, (1u << 0) | (1u << 3), (1u << 0) | (1u << 25) | (1u << 26)};
    Leaves[0x80000000u] = CpuIdRegs{0x80000003u, 0, 0, 0};
    Brand("  Test Intel(R) CPU @ 1.00GHz");
    std::string log = Report();
    // The brand leaves are not there: the text stays empty.
    EXPECT_NE(log.find("   Brand string: \n   Signature: 198339\n   Family: 6\n   Model: 12\n"
                       "   Stepping: 3\n   CPU features:\n    (FPU):    Yes\n    (VME):     No\n"),
              std::string::npos)
        << log;
    for (const char* yes : {"    (SSE):    Yes\n", "    (SSE2):   Yes\n", "    (SSE3):   Yes\n",
                            "    (MONITOR):Yes\n"})
        EXPECT_NE(log.find(yes), std::string::npos) << yes;
    EXPECT_NE(log.find("    (DS-CPL):  No\n    (TM2):     No\n    (EST):     No\n    (CNX-ID):  No\n \n"),
              std::string::npos);
    EXPECT_EQ(log.find("Extended"), std::string::npos);

    // With the brand leaves the text comes from the processor; flags once set stay set.
    Leaves[0x80000000u] = CpuIdRegs{0x80000004u, 0, 0, 0};
    Leaves[1].edx = 0;
    log = Report();
    EXPECT_NE(log.find("   Brand string:   Test Intel(R) CPU @ 1.00GHz\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    (FPU):    Yes\n"), std::string::npos);
}

TEST_F(CompInfo, AmdDetailsAndFeatures)
{
    Vendor("AuthenticAMD");
    Leaves[1] = CpuIdRegs{0x00A50F00, 0, 0, 1u << 25};
    Leaves[0x80000000u] = CpuIdRegs{0x80000008u, 0, 0, 0};
    Leaves[0x80000001u] = CpuIdRegs{0x00A50F01, 0, 0, (1u << 0) | (1u << 29) | (1u << 31)};
    Leaves[0x80000007u] = CpuIdRegs{0, 0, 0, 1u << 0};
    Brand("AMD Test Processor");
    const std::string log = Report();
    EXPECT_NE(log.find("   Brand string: AMD Test Processor\n   Signature: 10817280\n   Family: 15\n"
                       "   Model: 0\n    Extended signature: 10817281\n    Extended family: 15\n"
                       "    Extended model: 0\n   Stepping: 0\n   CPU features:\n    (FPU):    Yes\n"),
              std::string::npos)
        << log;
    for (const char* line : {"    (SSE):    Yes\n    (SSE2):    No\n    (LM):     Yes\n"
                             "    (3DNow!): Yes\n    (3DNow!+): No\n    (TS):     Yes\n    (FID):     No\n"})
        EXPECT_NE(log.find(line), std::string::npos) << log;

    // A largest extended leaf of 0x80000000: no flags at all.
    SetUp();
    Vendor("AuthenticAMD");
    Leaves[1] = CpuIdRegs{0x00A50F00, 0, 0, 1u << 25};
    Leaves[0x80000000u] = CpuIdRegs{0x80000000u, 0, 0, 0};
    Leaves[0x80000001u] = CpuIdRegs{0, 0, 0, 1u};
    CpuIdentify(FakeCpuId);
    for (int f : CpuRecord.amdFlags) EXPECT_EQ(f, 0);
}

// The report of the machine the test runs on, against the system's own tools.
TEST_F(CompInfo, ThisMachine)
{
    TakeLog();
    PrintMachineInfo();
    const std::string log = TakeLog();
    EXPECT_EQ(log.rfind(" \n Hardware & operating system:\n --------------------------------------------------\n"
                        " Report from the operating system:\n", 0),
              0u)
        << log;
    EXPECT_NE(log.find("   System: " + Trim(Shell("uname -s")) + "\n   Version: " + Trim(Shell("uname -v")) +
                       "\n   Release: " + Trim(Shell("uname -r")) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("   Processors number (total): " + Trim(Shell("getconf _NPROCESSORS_CONF")) + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("   Processors number (online): " + Trim(Shell("getconf _NPROCESSORS_ONLN")) + "\n"),
              std::string::npos);
    EXPECT_NE(log.find(" \n Math. info:\n   ibeta:  2\n   it:     53\n   machep: -52\n   eps:    2.22e-16\n"
                       "   negep:  -53\n   epsneg: 1.11e-16\n   iexp:   11\n   minexp: -1022\n"
                       "   xmin:   2.23e-308\n   maxexp: 1024\n   xmax:   1.80e+308\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" -------------------------------------------------- \n"), std::string::npos);

#if defined(__x86_64__) || defined(__i386__)
    // The kernel's table: vendor, family (the base field is 15 for every extended
    // family), model (its low four bits), stepping and three flags.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::map<std::string, std::string> info;
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) info[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    const std::string vendor = info["vendor_id"];
    if (vendor != "GenuineIntel" && vendor != "AuthenticAMD") GTEST_SKIP() << vendor;
    const int family = std::stoi(info["cpu family"]);
    EXPECT_EQ(CpuRecord.family, family > 15 ? 15 : family);
    EXPECT_EQ(CpuRecord.model, std::stoi(info["model"]) & 0xF);
    EXPECT_EQ(CpuRecord.stepping, std::stoi(info["stepping"]));
    const std::string f = " " + info["flags"] + " ";
    const int* set = vendor == "GenuineIntel" ? CpuRecord.intelFlags : CpuRecord.amdFlags;
    // FPU is the first line of both lists; SSE and SSE2 are lines 24, 25 of both.
    EXPECT_EQ(set[0], f.find(" fpu ") != std::string::npos);
    EXPECT_EQ(set[23], f.find(" sse ") != std::string::npos);
    EXPECT_EQ(set[24], f.find(" sse2 ") != std::string::npos);
    // The brand text as the processor's leaves spell it (a hypervisor may give the
    // kernel's table another name).
    unsigned r[12] = {};
    for (unsigned k = 0; k < 3; k++) __get_cpuid(0x80000002u + k, &r[4 * k], &r[4 * k + 1], &r[4 * k + 2], &r[4 * k + 3]);
    char brand[49] = {};
    std::memcpy(brand, r, 48);
    EXPECT_NE(log.find(std::string("   Brand string: ") + brand + "\n"), std::string::npos) << log;
#endif
}
