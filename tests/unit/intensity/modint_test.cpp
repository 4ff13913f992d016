// Model intensities: the molecular intensity of the term formula against an
// independent computation, the mixture sM(s), the model total intensities, the
// scale factor and t-factor, the faults of the worker-safe term sum and the
// messages of bad input.
//
// Reference numbers: tests/fixtures/modint_reference.py (numpy, from the formula,
// Born1Pot1 scattering factors at lambda 0.05 Angstrom without the inelastic part).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/threads.h"
#include "intensity/modint.h"
#include "intensity/scatfac.h"
#include "intensity/sector.h"
#include "intensity/sgrid.h"
#include "intensity/standards.h"
#include "intensity/wavelength.h"
#include "tests/unit/intensity/modref.h"
#include "tests/unit/intensity/scat_fixture.h"

namespace {
struct TermDef {
    long m, i, j;
    double r, l, factor, kappa;
};
} // namespace

class ModIntTest : public ScatTest {
protected:
    void SetUp() override
    {
        ScatTest::SetUp();
        FreeStd();
        Cfg.EDElScatFacMethod = ElMethodBorn1Pot1;
        Cfg.EDInelScatFacMethod = InelMethodNone;
    }
    void TearDown() override
    {
        FreeStd();
        ScatTest::TearDown();
    }

    // Atoms with their atomic numbers, terms ready, scattering factors at 0.05 A.
    static void Build(Molecule& m, const std::vector<std::string>& symbols, const std::vector<int>& Z,
                      const std::vector<TermDef>& terms)
    {
        SetAtoms(m, symbols);
        m.atoms.atomicNumbers = Z;
        m.atoms.realAtomCount = static_cast<long>(Z.size());
        m.terms.terms.assign(terms.size(), GedTerm{});
        for (std::size_t t = 0; t < terms.size(); t++) {
            GedTerm& g = m.terms.terms[t];
            g.termWord0 = terms[t].m;
            g.atomI = terms[t].i;
            g.atomJ = terms[t].j;
            g.ra = terms[t].r;
            g.ampl = terms[t].l;
            g.amplFactor = terms[t].factor;
            g.asym = terms[t].kappa;
        }
        m.terms.termCount = static_cast<long>(terms.size());
        m.terms.termFlags = TermsMade | TermsRaReady | TermsAmplReady;
        MolInitSgrid(m);
        ElScatCalc(m, ElMethodBorn1Pot1, InelMethodNone, LambdaToU(0.05));
        MolCheckGf(m);
    }
    // CCl4 with every pair as a term of its own (C first).
    static void Ccl4(Molecule& m)
    {
        std::vector<TermDef> t;
        for (long j = 1; j <= 4; j++) t.push_back({1, 0, j, 1.7665, 0.0502, 1.0, 0.0});
        for (long i = 1; i <= 4; i++)
            for (long j = i + 1; j <= 4; j++) t.push_back({1, i, j, 2.8828, 0.0721, 1.0, 0.0});
        Build(m, {"C ", "Cl", "Cl", "Cl", "Cl"}, {6, 17, 17, 17, 17}, t);
    }
    static void Cs2(Molecule& m)
    {
        Build(m, {"S ", "C ", "S "}, {16, 6, 16},
              {{1, 0, 1, 1.5581, 0.0364, 1.0, 0.0}, {1, 2, 1, 1.5581, 0.0364, 1.0, 0.0},
               {1, 0, 2, 3.1121, 0.0448, 1.0, 0.0}});
    }
    // A chain of n carbon atoms 1.5 A apart with every pair as a term: n(n-1)/2 terms,
    // several pieces of the preparation of a curve's model.
    static void Chain(Molecule& m, long n)
    {
        std::vector<TermDef> t;
        for (long i = 0; i < n; i++)
            for (long j = i + 1; j < n; j++) t.push_back({1, i, j, 1.5 * static_cast<double>(j - i), 0.05, 1.0, 0.0});
        Build(m, std::vector<std::string>(static_cast<std::size_t>(n), "C "), std::vector<int>(static_cast<std::size_t>(n), 6), t);
    }
    // CCl4 and CS2 of mole fractions 0.7 and 0.3, a curve of three points.
    void Ccl4AndCs2()
    {
        Molecules({{"ccl4", "CCl4"}, {"cs2", "CS2"}});
        Mol(0).molx = 0.7;
        Mol(1).molx = 0.3;
        AddCurve(0, {3.0, 7.5, 15.0});
        Ccl4(Mol(0));
        Cs2(Mol(1));
    }
    static GedCurve& C(int cat, int k) { return GedCurveSets[cat].curves[k]; }
};

// The acceptance case: the CCl4 standard at lambda 0.05 A; the scale of a curve whose
// experiment is twice the model.
TEST_F(ModIntTest, StandardCcl4AgainstReference)
{
    AddCurve(0, {2.0, 5.0, 10.0, 20.0});
    GedCurve& c = C(0, 0);
    c.Std = StdCCl4;
    c.Lam = 0.05;
    IntCalcModSms(0, 0);
    const double ref[] = {-0.70741796, 1.16055621, -0.75406638, 0.15084652};
    for (int j = 0; j < 4; j++) EXPECT_NEAR(c.smsMod[j], ref[j], 5e-9) << "s=" << c.s[j];

    Molecule& std = GedStdMols[StdCCl4];
    EXPECT_NEAR(GintMolInt(&std, 10.0) * 10.0 / GintMolIat(&std, 10.0), ref[2], 5e-9);
    IntCalcIat(0, 0);
    for (int j = 0; j < 4; j++) EXPECT_EQ(c.iat[j], MolGetIat(&std, c.s[j]));

    for (int j = 0; j < 4; j++) c.smsExp[j] = 2.0 * c.smsMod[j];
    EXPECT_EQ(IntCalcScale(0, 0), 2.0);
    IntSetScale(0, 0);
    EXPECT_EQ(c.Scale, 2.0);
}

// The standard takes the voltage of each curve's wavelength: with Born1Pot1 every
// amplitude carries the relativistic factor gamma, so Iat scales with gamma^2 and
// sM(s) does not change.
TEST_F(ModIntTest, StandardFollowsTheCurveWavelength)
{
    AddCurve(0, {3.0, 8.0});
    AddCurve(0, {3.0, 8.0});
    C(0, 0).Std = C(0, 1).Std = StdCS2;
    C(0, 0).Lam = 0.05;
    C(0, 1).Lam = 0.06;
    for (int k = 0; k < 2; k++) {
        IntCalcModSms(0, k);
        IntCalcIat(0, k);
    }
    EXPECT_EQ(GedStdMols[StdCS2].scat.scatVoltage, LambdaToU(0.06));
    const double ratio = RelGamma(LambdaToU(0.06)) / RelGamma(LambdaToU(0.05));
    for (int j = 0; j < 2; j++) {
        EXPECT_NEAR(C(0, 1).iat[j] / C(0, 0).iat[j], ratio * ratio, 1e-13);
        EXPECT_NEAR(C(0, 1).smsMod[j], C(0, 0).smsMod[j], 1e-13);
    }
}

// Two molecules of mole fractions 0.7 and 0.3: both sums are weighted before the
// division, which differs from the weighted sum of the two sM(s).
TEST_F(ModIntTest, MixtureWeightsIntensitiesNotSms)
{
    Ccl4AndCs2();
    IntCalcModSms(0, 0);
    const double ref[] = {4.2367724781e-02, 3.6841492102e-01, -1.1472879521e-01};
    const double weighted[] = {-5.2903193143e-02, 2.0835967141e-01, -1.4345316414e-01};
    for (int j = 0; j < 3; j++) {
        EXPECT_NEAR(C(0, 0).smsMod[j], ref[j], 1e-10) << j;
        EXPECT_GT(std::fabs(C(0, 0).smsMod[j] - weighted[j]), 0.02) << j;
        EXPECT_EQ(sMs(C(0, 0).s[j]), C(0, 0).smsMod[j]);
    }
    // The terms prepared once for many points: the same bits, 0 at s = 0.
    const double s[] = {0.0, 3.0, 7.5, 15.0, 0.0};
    double out[5];
    sMsPoints(s, 5, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[4], 0.0);
    for (int j = 0; j < 3; j++) EXPECT_EQ(out[j + 1], C(0, 0).smsMod[j]) << j;
    IntCalcIat(0, 0);
    EXPECT_NEAR(C(0, 0).iat[1], 0.7 * MolGetIat(&Mol(0), 7.5) + 0.3 * MolGetIat(&Mol(1), 7.5), 1e-12);
}

// The curve keeps the model's look-ups for the next model: after the mole fractions
// (the mixture's Iat) and then the points (every grid index) changed, the model is
// still the one that the sums point by point give.
TEST_F(ModIntTest, NextModelAfterTheMixtureAndThePointsChanged)
{
    Ccl4AndCs2();
    IntCalcModSms(0, 0);
    GedCurve& c = C(0, 0);
    const std::vector<double> before = c.smsMod;
    Mol(0).molx = 0.2;
    Mol(1).molx = 0.8;
    IntCalcModSms(0, 0);
    for (int j = 0; j < 3; j++) {
        EXPECT_NE(c.smsMod[j], before[j]) << j;
        EXPECT_EQ(c.smsMod[j], sMs(c.s[j])) << j;
    }
    IntAllocPoints(0, 0, 4);
    c.s = {2.95, 3.0, 7.55, 15.05};
    Ccl4(Mol(0));
    Cs2(Mol(1));
    IntCalcModSms(0, 0);
    for (int j = 0; j < 4; j++) EXPECT_EQ(c.smsMod[j], sMs(c.s[j])) << j;
}

// One Cl-Cl pair with u = l * factor = 0.06: the asymmetry constant and the Morse
// constant shift the phase by kappa s^2 and a u^4 s^2 / 6.
TEST_F(ModIntTest, AsymmetryAndMorseShift)
{
    Molecules({{"cl2", "Cl2"}});
    Molecule& m = Mol(0);
    Build(m, {"Cl", "Cl"}, {17, 17}, {{1, 0, 1, 1.99, 0.05, 1.2, 2e-5}});
    const double s[] = {4.0, 12.0, 25.0};
    const double asym[] = {7.892286852659e-01, -1.126487857830e-02, -1.165446389951e-04};
    const double morse[] = {7.891450297139e-01, -1.117183054451e-02, -8.710626663148e-05};
    for (int j = 0; j < 3; j++) EXPECT_NEAR(GintMolInt(&m, s[j]), asym[j], 1e-12 * std::fabs(asym[j]));
    Cfg.ImolAnhTermModel = 2;
    m.terms.terms[0].asym = 2.0;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(GintMolInt(&m, s[j]), morse[j], 1e-12 * std::fabs(morse[j]));
}

// A molecule without terms has no molecular intensity; s = 0 gives 0 everywhere.
TEST_F(ModIntTest, NoTermsAndZeroS)
{
    Molecules({{"ar", "Ar"}});
    AddCurve(0, {1.0, 2.0});
    Build(Mol(0), {"Ar"}, {18}, {});
    EXPECT_EQ(GintMolInt(&Mol(0), 2.0), 0.0);
    EXPECT_EQ(sMs(2.0), 0.0);
    EXPECT_EQ(sMs(0.0), 0.0);
    EXPECT_EQ(GintMolIat(&Mol(0), 0.0), 0.0);
    IntCalcModSms(0, 0);
    EXPECT_EQ(C(0, 0).smsMod, (std::vector<double>{0.0, 0.0}));
    IntCalcIat(0, 0);
    EXPECT_EQ(C(0, 0).iat[1], MolGetIat(&Mol(0), 2.0));
    EXPECT_GT(C(0, 0).iat[1], 0.0);
}

// The three total-intensity models on hand-computed points (s 2 and 4; smsMod 1, -2;
// iat 10, 20; sec 0.5, 2; bgl 3, 0.25; Scale 1.5; Tfac 2); the first set bit wins.
TEST_F(ModIntTest, IntensityModels)
{
    AddCurve(0, {2.0, 4.0});
    GedCurve& c = C(0, 0);
    c.smsMod = {1.0, -2.0};
    c.iat = {10.0, 20.0};
    c.sec = {0.5, 2.0};
    c.bgl = {3.0, 0.25};
    c.Scale = 1.5;
    c.Tfac = 2.0;
    struct {
        int model;
        double i1, i2;
    } cases[] = {
        {ImodelMbgl, 5.25, 0.0625},  // bgl (1 + Scale sM/s)
        {ImodelA1bgl, 45.0, 60.0},   // Tfac sec iat (1 + sM/s + bgl)
        {ImodelA2bgl, 18.0, 40.25},  // Tfac sec iat (1 + sM/s) + bgl
        {ImodelMbgl | ImodelA1bgl, 5.25, 0.0625},
        {ImodelA1bgl | ImodelA2bgl, 45.0, 60.0},
    };
    for (const auto& k : cases) {
        c.IModel = k.model;
        IntCalcModInt(0, 0);
        EXPECT_EQ(c.Imod, (std::vector<double>{k.i1, k.i2})) << k.model;
    }
}

// The radius on the detector and the sector function there: at s Lam / 4 pi =
// sin(pi/8) the scattering angle is pi/4, so r = NtoP tan(pi/4) = NtoP; the default
// sector model is 2 pi (r/100)^3.
TEST_F(ModIntTest, SectorValues)
{
    const double s45 = 12.566370614359172 * std::sin(M_PI / 8.0) / 0.05;
    AddCurve(0, {s45});
    GedCurve& c = C(0, 0);
    c.NtoP = 50.0;
    c.Lam = 0.05;
    IntCalcSec(0, 0);
    EXPECT_NEAR(c.sec[0], 2.0 * M_PI * 0.125, 1e-14);
    c.StoP = 25.0;  // r (NtoP - StoP) / NtoP halves the radius
    IntCalcSec(0, 0);
    EXPECT_NEAR(c.sec[0], 2.0 * M_PI / 64.0, 1e-14);
    GedSector.model = 3;  // const A
    IntCalcSec(0, 0);
    EXPECT_EQ(c.sec[0], 2.0 * M_PI);
}

// Closed forms of the least-squares factors: t = sum I Imod / sum Imod^2 minimises
// sum (I - t Imod)^2; the scale likewise for sM(s).
TEST_F(ModIntTest, ScaleAndTfactor)
{
    AddCurve(0, {1.0, 2.0});
    GedCurve& c = C(0, 0);
    c.Imod = {1.0, 2.0};
    c.I = {3.0, 4.0};
    EXPECT_DOUBLE_EQ(IntCalcTfac(0, 0), 11.0 / 5.0);
    IntSetTfac(0, 0);
    EXPECT_DOUBLE_EQ(c.Tfac, 2.2);
    c.smsMod = {1.0, -1.0};
    c.smsExp = {0.5, -2.5};
    EXPECT_DOUBLE_EQ(IntCalcScale(0, 0), 1.5);
}

// The term sum is safe in worker threads: several threads evaluating every grid
// point agree with the main thread, and every fault comes back as a code.
TEST_F(ModIntTest, WorkerSafeTermSum)
{
    Molecules({{"ccl4", "CCl4"}});
    Molecule& m = Mol(0);
    Ccl4(m);
    const long n = m.scat.sGridCount;
    std::vector<double> main(n);
    for (long k = 1; k < n; k++) main[k] = GintMolInt(&m, m.scat.sGrid[k]);
    std::vector<int> bad(4, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; w++)
        workers.emplace_back([&, w] {
            for (long k = 1; k < n; k++) {
                double v = 0.0;
                ModFault f;
                if (GintMolIntGrid(m, k, m.scat.sGrid[k], v, f) != ModOk || v != main[k]) bad[w]++;
            }
        });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(bad, (std::vector<int>{0, 0, 0, 0}));

    auto code = [&](long k, double s, std::int64_t* term = nullptr) {
        double v = 1.0;
        ModFault f;
        int rc = GintMolIntGrid(m, k, s, v, f);
        EXPECT_EQ(rc, f.code);
        if (term) *term = f.term;
        return rc;
    };
    const long k20 = GridIndex(m, 2.0);
    EXPECT_EQ(code(-1, 2.0), ModNoGridPoint);
    EXPECT_EQ(code(n, 2.0), ModNoGridPoint);
    EXPECT_EQ(code(k20, 1e11), ModBadS);
    EXPECT_EQ(code(k20, 1e-101), ModBadS);
    EXPECT_EQ(code(k20, 0.0), ModOk);
    std::int64_t term = -1;
    m.terms.terms[3].ra = 0.0;
    EXPECT_EQ(code(k20, 2.0, &term), ModBadTerm);
    EXPECT_EQ(term, 3);
    m.terms.terms[3].ra = 1.7665;
    m.terms.terms[5].ampl = std::nan("");
    EXPECT_EQ(code(k20, 2.0, &term), ModBadTerm);
    EXPECT_EQ(term, 5);
    m.terms.terms[5].ampl = 0.0721;
    m.terms.terms[2].atomJ = 0;  // the pair C-C has no g-function
    EXPECT_EQ(code(k20, 2.0, &term), ModNoPair);
    EXPECT_EQ(term, 2);
    m.terms.terms[2].atomJ = 9;
    EXPECT_EQ(code(k20, 2.0), ModNoPair);
    m.terms.terms[2].atomJ = 3;
    Cfg.ImolAnhTermModel = 3;
    EXPECT_EQ(code(k20, 2.0), ModBadAnhModel);
    Cfg.ImolAnhTermModel = 1;
    m.kind = MolKindDynamic;
    EXPECT_EQ(code(k20, 2.0), ModNoPotential);
    m.pot.potReady = 1;  // a dynamic molecule has no one grid point
    EXPECT_EQ(code(k20, 2.0), ModDynamic);
    m.kind = static_cast<MolKind>(5);
    EXPECT_EQ(code(k20, 2.0), ModBadKind);
    m.kind = MolKindStatic;
    std::vector<std::int32_t> table = m.scat.Ngfi;
    m.scat.Ngfi.clear();
    EXPECT_EQ(code(k20, 2.0), ModNoPairTable);
    m.scat.Ngfi = table;
    EXPECT_EQ(code(k20, 2.0), ModOk);
    const double g = m.scat.gfFuncs[1].f[k20];
    m.scat.gfFuncs[1].f[k20] = 1e11;  // the Cl-Cl g-function, first read by the fifth term
    EXPECT_EQ(code(k20, 2.0, &term), ModBadGf);
    EXPECT_EQ(term, 4);
    m.scat.gfFuncs[1].f[k20] = g;

    // The Iat look-up of the workers reports a missing point instead of ending the run.
    double iat = -1.0, best = 0.0;
    EXPECT_EQ(MolIatAt(&m, 2.05, iat, best), 1);
    EXPECT_NEAR(best, 0.05, 1e-12);
    EXPECT_EQ(MolIatAt(&m, 2.0, iat, best), 0);
    EXPECT_EQ(iat, m.scat.Iat[k20]);
}

// The block sums on the vector unit against the plain scalar formula on random
// molecules (both anharmonic models, shifts up to well beyond real ones): the same
// bits as the sums of whole arrays of vector exponentials and sines, every point
// within 1e-13 of the sum of the magnitudes of its terms, and the model of a curve the
// same bits on 1, 2, 3 and 8 workers.
TEST_F(ModIntTest, BlockSumsAgainstTheScalarFormula)
{
    std::mt19937 gen(2027);
    auto uni = [&](double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(gen()) / 4294967296.0); };
    const std::vector<std::string> symbols = {"H ", "C ", "N ", "O ", "S ", "Cl"};
    const std::vector<int> numbers = {1, 6, 7, 8, 16, 17};
    for (int trial = 0; trial < 6; trial++) {
        const int anh = 1 + trial % 2;
        Cfg.ImolAnhTermModel = anh;
        const int atoms = 8 + 4 * trial;
        std::vector<std::string> sym;
        std::vector<int> Z;
        std::vector<int> count(symbols.size(), 0);
        for (int a = 0; a < atoms; a++) {
            const std::size_t e = gen() % symbols.size();
            sym.push_back(symbols[e]);
            Z.push_back(numbers[e]);
            count[e]++;
        }
        std::string formula;
        for (std::size_t e = 0; e < symbols.size(); e++)
            if (count[e]) formula += symbols[e].substr(0, symbols[e][1] == ' ' ? 1 : 2) + std::to_string(count[e]);
        Molecules({{"rnd", formula}});
        Molecule& m = Mol(0);
        std::vector<TermDef> terms;
        for (long i = 0; i < atoms; i++)
            for (long j = i + 1; j < atoms; j++) {
                const double kappa = anh == 1 ? uni(-5e-5, 5e-5) : uni(0.0, 4.0);
                terms.push_back({1 + static_cast<long>(gen() % 4), (i + j) % 2 ? i : j, (i + j) % 2 ? j : i,
                                 uni(0.9, 9.0), uni(0.03, 0.3), uni(0.8, 1.2), kappa});
            }
        Build(m, sym, Z, terms);
        ModTerms prep;
        ModFault f;
        ASSERT_EQ(GintMolPrepare(m, prep, f), ModOk);
        const long n = m.scat.sGridCount;
        std::vector<std::int64_t> k(static_cast<std::size_t>(n));
        for (long g = 0; g < n; g++) k[static_cast<std::size_t>(g)] = g;
        std::vector<double> fast(static_cast<std::size_t>(n), -1.0);
        auto work = std::make_unique<ModBlockWork>();
        ASSERT_EQ(GintPreparedBlock(prep, k.data(), m.scat.sGrid.data(), static_cast<std::size_t>(n), fast.data(), f,
                                    *work),
                  ModOk);
        // The same bits as the sums of the vector exponential and sine of whole arrays.
        const std::vector<double> arrays = ModReferenceSum(prep.terms, k.data(), m.scat.sGrid.data(), k.size());
        for (std::size_t g = 0; g < k.size(); g++) {
            const double sg = m.scat.sGrid[g], want = sg == 0.0 ? 0.0 : arrays[g] / sg;
            ASSERT_EQ(std::memcmp(&fast[g], &want, sizeof want), 0) << "trial " << trial << " s " << sg;
        }
        double worst = 0.0;
        for (long g = 1; g < n; g++) {
            const double s = m.scat.sGrid[static_cast<std::size_t>(g)];
            double sum = 0.0, mag = 0.0;
            for (const GedTerm& t : m.terms.terms) {
                const double gf = MolGetGf(&m, t.atomI, t.atomJ, s);
                const double u = t.ampl * t.amplFactor;
                const double delta = anh == 1 ? t.asym * s * s : t.asym * u * u * u * u * s * s / 6.0;
                const double v = static_cast<double>(t.termWord0) * gf * std::exp(-s * s * u * u / 2.0) *
                                 std::sin(s * (t.ra - delta)) / (t.ra * s);
                sum += v;
                mag += std::fabs(v);
            }
            const double dev = std::fabs(fast[static_cast<std::size_t>(g)] - sum) / mag;
            worst = std::max(worst, dev);
            ASSERT_LE(dev, 1e-13) << "trial " << trial << " s " << s;
        }
        EXPECT_GT(worst, 0.0);  // the vector routines are not the C library's

        AddCurve(0, std::vector<double>(m.scat.sGrid.begin() + 1, m.scat.sGrid.end()));
        std::vector<double> ref;
        for (int workers : {1, 2, 3, 8}) {
            CpuNum = workers;
            IntCalcModSms(0, 0);
            EXPECT_EQ(CpuNum, workers);
            if (workers == 1) ref = C(0, 0).smsMod;
            EXPECT_EQ(std::memcmp(C(0, 0).smsMod.data(), ref.data(), ref.size() * sizeof(double)), 0) << workers;
        }
        CpuNum = 1;
        TearDown();
        SetUp();
    }
}

// The workers of a curve's model meet faults in any order; the run ends with the one
// a single pass meets first: the molecules' terms in order, then the look-ups of
// every point, then the points in order. Each case runs on one and on eight workers.
TEST_F(ModIntTest, WorkersReportTheFaultOfOnePass)
{
    // 276 terms of a chain and the 10 of CCl4 on the first 300 points of the grid.
    auto mixture = [this](bool offGrid) {
        Molecules({{"chain", "C24"}, {"ccl4", "CCl4"}});
        Chain(Mol(0), 24);
        Ccl4(Mol(1));
        const std::vector<double>& g = Mol(0).scat.sGrid;
        std::vector<double> s(g.begin() + 1, g.begin() + 301);
        if (offGrid) s.push_back(s.back() + 0.5 * (g[301] - g[300]));
        AddCurve(0, s);
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool offGrid;
        std::string message;  // a regular expression
    };
    const Case cases[] = {
        {"a late piece of the first molecule before an unknown kind",
         [this] { Mol(0).terms.terms[200].ra = 0.0; Mol(1).kind = static_cast<MolKind>(5); }, false,
         "GintMolInt> Invalid GED term 201 \\(atoms [0-9]+,[0-9]+\\) of 'chain'"},
        {"the earlier of two bad pieces",
         [this] { Mol(0).terms.terms[250].ra = 0.0; Mol(0).terms.terms[70].ra = 0.0; }, false,
         "GintMolInt> Invalid GED term 71 \\(atoms [0-9]+,[0-9]+\\) of 'chain'"},
        {"the second molecule's term before a failed look-up and a bad g-function of the first",
         [this] { Mol(1).terms.terms[3].ra = 0.0; Mol(0).scat.gfFuncs[0].f[5] = std::nan(""); }, true,
         "GintMolInt> Invalid GED term 4 \\(atoms 1,5\\) of 'ccl4'"},
        {"the look-up of the last point before a bad g-function of the first",
         [this] { Mol(0).scat.gfFuncs[0].f[5] = std::nan(""); }, true, "chain> Not found valid Iat for s="},
        {"no atomic intensity at the first point before a bad g-function at the last",
         [this] {
             Mol(0).molx = Mol(1).molx = 0.0;
             Mol(0).scat.gfFuncs[0].f[290] = std::nan("");
         },
         false, "IntCalcModSms> 1-1: No finite model sM\\(s\\) for point 1 "},
        {"a bad g-function at point 50 before no atomic intensity from point 200",
         [this] {
             Mol(0).scat.gfFuncs[0].f[50] = std::nan("");
             for (std::size_t k = 200; k < Mol(0).scat.Iat.size(); k++)
                 Mol(0).scat.Iat[k] = Mol(1).scat.Iat[k] = 0.0;
         },
         false, "GintMolInt> Invalid g-function value \\(nan\\) of term 1 \\(atoms 1,2\\) of 'chain'"},
    };
    for (const Case& k : cases)
        for (int workers : {1, 8})
            EXPECT_EXIT(
                {
                    mixture(k.offGrid);
                    k.spoil();
                    CpuNum = workers;
                    IntCalcModSms(0, 0);
                },
                testing::ExitedWithCode(1), k.message)
                << k.what << ", " << workers << " workers";
}

// Bad input ends the run with the message of the case, never with a signal.
TEST_F(ModIntTest, BadInput)
{
    auto ccl4 = [this] {
        Molecules({{"ccl4", "CCl4"}});
        AddCurve(0, {3.0, 6.0});
        Ccl4(Mol(0));
    };
    auto dynamic = [this] {
        Molecules({{"dyn", "CCl4"}});
        AddCurve(0, {3.0});
        Molecule& d = Mol(0);
        d.kind = MolKindDynamic;
        d.children.resize(1);
        d.children[0].name = "psc";
        d.children[0].parent = &d;
        MolParseFormula(d.children[0], "CCl4");
        Ccl4(d.children[0]);
    };
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string message;  // a regular expression
    };
    const Case cases[] = {
        {"no molecules", [] { AddCurve(0, {1.0}); IntCalcModSms(0, 0); },
         Literal("sMs: No molecules to calc sMs!")},
        {"sMs without molecules", [] { sMs(1.0); }, Literal("sMs> No molecules to calc sMs!")},
        {"curve missing", [] { IntCalcModSms(5, 0); }, Literal("IntCalcModSms> Data set 6-1 does not exist.")},
        {"standard without wavelength",
         [] { AddCurve(0, {1.0}); C(0, 0).Std = StdCCl4; IntCalcModSms(0, 0); },
         Literal("Invalid Lambda=0.00000000")},
        {"standard Iat without wavelength",
         [] { AddCurve(0, {1.0}); C(0, 0).Std = StdCO2; IntCalcIat(0, 0); },
         Literal("Invalid Lambda=0.00000000")},
        {"no such standard",
         [] { AddCurve(0, {1.0}); C(0, 0).Std = 7; C(0, 0).Lam = 0.05; IntCalcModSms(0, 0); },
         Literal("IntCalcModSms> 1-1: Invalid calibration standard (7).")},
        {"zero distance",
         [&] { ccl4(); Mol(0).terms.terms[0].ra = 0.0; IntCalcModSms(0, 0); },
         Literal("GintMolInt> Invalid GED term 1 (atoms 1,2) of 'ccl4': m=1, r_a=0.000000e+00, "
                 "l=5.020000e-02, factor=1.000000e+00, a=0.000000e+00.")},
        {"g-function out of range",
         [&] { ccl4(); Mol(0).scat.gfFuncs[0].f[60] = -2e10; GintMolInt(&Mol(0), 6.0); },
         Literal("GintMolInt> Invalid g-function value (-2.000000e+10) of term 1 (atoms 1,2) of 'ccl4' "
                 "at s=6.000000e+00.")},
        {"amplitudes not ready",
         [&] { ccl4(); Mol(0).terms.termFlags = TermsMade | TermsRaReady; IntCalcModSms(0, 0); },
         Literal("TermChk> Amplitudes for 'ccl4' are not ready.")},
        {"unknown anharmonic model",
         [&] { ccl4(); Cfg.ImolAnhTermModel = 0; IntCalcModSms(0, 0); },
         Literal("Unknown ImolAnhTermModel")},
        {"g-function not a number, met by the last of four workers",
         [&] {
             Molecules({{"ccl4", "CCl4"}});
             Ccl4(Mol(0));
             const std::vector<double>& grid = Mol(0).scat.sGrid;
             AddCurve(0, std::vector<double>(grid.begin() + 1, grid.begin() + 301));
             Mol(0).scat.gfFuncs[0].f[290] = std::nan("");
             CpuNum = 4;
             IntCalcModSms(0, 0);
         },
         "GintMolInt> Invalid g-function value \\(nan\\) of term 1 \\(atoms 1,2\\) of 'ccl4' at s=2\\.9"},
        {"point not in the grid",
         [&] { ccl4(); GintMolInt(&Mol(0), 3.05); },
         Literal("GF>ccl4> Not found g-function (atomic pair 1,2) for s=3.050000e+00")},
        {"curve read after the scattering factors",
         [&] { ccl4(); AddCurve(0, {3.05}); IntCalcModSms(0, 1); },
         Literal("ccl4> Not found valid Iat for s=3.0500000000e+00")},
        {"s out of range", [&] { ccl4(); GintMolInt(&Mol(0), 1e11); },
         Literal("GintMolInt> Invalid s value (1.000000e+11) for 'ccl4'.")},
        {"no atomic intensity", [&] { ccl4(); Mol(0).molx = 0.0; IntCalcModSms(0, 0); },
         Literal("IntCalcModSms> 1-1: No finite model sM(s) for point 1 (s=3.000000, Iat=0.000000e+00).")},
        {"no atomic intensity in sMs", [&] { ccl4(); Mol(0).molx = 0.0; sMs(3.0); },
         Literal("sMs> No finite model sM(s) at s=3.000000 (Iat=0.000000e+00).")},
        {"dynamic molecule without potential in the model", [&] { dynamic(); sMs(3.0); },
         Literal("Potential function has not been defined for 'dyn'")},
        {"dynamic molecule without potential", [&] { dynamic(); IntCalcIat(0, 0); },
         Literal("Potential function has not been defined for 'dyn'")},
        {"unknown kind",
         [&] { ccl4(); Mol(0).kind = static_cast<MolKind>(5); GintMolInt(&Mol(0), 3.0); },
         Literal("GintMolInt> Invalid ED model for 'ccl4'")},
        {"unknown kind Iat",
         [&] { ccl4(); Mol(0).kind = static_cast<MolKind>(5); IntCalcModSms(0, 0); },
         Literal("GintMolIat> Invalid ED model for 'ccl4'")},
        {"no intensity model", [] { AddCurve(0, {1.0}); IntCalcModInt(0, 0); },
         Literal("Invalid model for the total intensity 1-1")},
        {"unknown intensity model", [] { AddCurve(0, {1.0}); C(0, 0).IModel = 8; IntCalcModInt(0, 0); },
         Literal("Invalid model for the total intensity 1-1")},
        {"model intensity overflow",
         [] {
             AddCurve(0, {2.0});
             C(0, 0).IModel = ImodelA2bgl;
             C(0, 0).Tfac = 1e300;
             C(0, 0).sec = {1e300};
             C(0, 0).iat = {1.0};
             IntCalcModInt(0, 0);
         },
         Literal("IntCalcModInt> 1-1: No finite model intensity for point 1 (s=2.000000).")},
        {"scale of a zero model", [] { AddCurve(0, {1.0}); C(0, 0).smsExp = {1.0}; IntCalcScale(0, 0); },
         Literal("Cannot calculate scale factor for 1-1 sM(s)")},
        {"scale without points",
         [] { AddCurve(0, {1.0}); GedCurveSets[0].curves.emplace_back(); IntSetScale(0, 1); },
         Literal("Cannot calculate scale factor for 1-2 sM(s)")},
        {"t-factor of a zero model", [] { AddCurve(0, {1.0}); IntCalcTfac(0, 0); },
         Literal("Cannot calculate t-factor for 1-1 intensity.")},
        {"sector without nozzle distance", [] { AddCurve(0, {1.0}); C(0, 0).Lam = 0.05; IntCalcSec(0, 0); },
         Literal("1-1: Cannot calculate sector function, nozzle-to-detector distance is not defined.")},
        {"sector without wavelength", [] { AddCurve(0, {1.0}); C(0, 0).NtoP = 500.0; IntCalcSec(0, 0); },
         Literal("1-1: Cannot calculate sector function, electron wavelength is not defined.")},
        {"no scattering angle",
         [] {
             AddCurve(0, {300.0});
             C(0, 0).NtoP = 500.0;
             C(0, 0).Lam = 0.05;
             IntCalcSec(0, 0);
         },
         Literal("IntCalcSec> 1-1: No scattering angle for point 1 (s=300.000000, s*Lam/4pi=1.193662).")},
        {"wavelength overflow",
         [] {
             AddCurve(0, {1e10});
             C(0, 0).NtoP = 500.0;
             C(0, 0).Lam = 1e300;
             IntCalcSec(0, 0);
         },
         Literal("IntCalcSec> 1-1: No scattering angle for point 1 (s=10000000000.000000, s*Lam/4pi=inf).")},
        {"radius overflow",
         [] {
             AddCurve(0, {4.0 * M_PI / 0.1});  // 60 degrees
             C(0, 0).NtoP = 1.5e308;
             C(0, 0).Lam = 0.05;
             IntCalcSec(0, 0);
         },
         Literal("IntCalcSec> 1-1: No finite detector radius for point 1 (s=125.663706).")},
    };
    for (const Case& k : cases)
        EXPECT_EXIT(k.run(), testing::ExitedWithCode(1), k.message) << k.what;
}
