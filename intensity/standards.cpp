// The built-in calibration standards and the STDPARAMS command.
//
// The term values are gas-phase electron-diffraction r_a distances and mean
// amplitudes of the four molecules; each term stands for all symmetry-equivalent
// pairs of its kind, so its atom pair only names the element pair and its
// multiplicity counts the pairs.
#include "intensity/standards.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "intensity/intread.h"
#include "intensity/scatblock.h"
#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "intensity/wavelength.h"
#include "molecule/atoms.h"

std::vector<Molecule> GedStdMols;
int GedStdReady = 0;
const char* const GedStdNames[StdCount] = {"StdCCl4", "StdC6H6", "StdCS2", "StdCO2"};

namespace {
// sym holds two characters and the terminator of the literal; only the two characters are copied
// into a molecule.
struct StdAtom {
    char sym[3];
    int Z;
};

struct StdTerm {
    long m;        // multiplicity
    long i, j;     // atoms naming the element pair, from 0
    double ra;     // Angstrom
    double l;      // Angstrom
    double kappa;  // asymmetry constant, Angstrom^3
};

// formula lists each element once; its count is found in BuildStd by counting the atoms with the
// same Z.
struct StdDef {
    std::vector<StdAtom> atoms;
    std::vector<StdAtom> formula;  // symbol and Z; the count is that of the atoms
    std::vector<StdTerm> terms;
};

// code must lie in 0..StdCount-1; the table is in StdType order, the same order as GedStdNames.
const StdDef& Def(int code)
{
    // The table is static, so it is built once, on the first call, and shared by every later
    // build.
    static const StdDef defs[StdCount] = {
        {{{"Cl", 17}, {"C ", 6}, {"Cl", 17}, {"Cl", 17}, {"Cl", 17}},
         {{"C ", 6}, {"Cl", 17}},
         {{4, 0, 1, 1.7665, 0.0502, 0.0}, {6, 0, 2, 2.8828, 0.0721, 0.0}}},
        {{{"C ", 6}, {"C ", 6}, {"C ", 6}, {"C ", 6}, {"C ", 6}, {"C ", 6},
          {"H ", 1}, {"H ", 1}, {"H ", 1}, {"H ", 1}, {"H ", 1}, {"H ", 1}},
         {{"C ", 6}, {"H ", 1}},
         {{6, 0, 1, 1.39766, 0.04635, 0.0},
          {6, 0, 1, 2.4187, 0.05517, 0.0},
          {3, 0, 1, 2.7922, 0.05899, 0.0},
          {6, 0, 6, 1.09557, 0.07705, 0.0},
          {12, 0, 6, 2.1586, 0.09984, 0.0},
          {12, 0, 6, 3.404, 0.09689, 0.0},
          {6, 0, 6, 3.8791, 0.09337, 0.0},
          {6, 6, 7, 2.4832, 0.15798, 0.0},
          {6, 6, 7, 4.3001, 0.13316, 0.0},
          {3, 6, 7, 4.9643, 0.11817, 0.0}}},
        {{{"S ", 16}, {"C ", 6}, {"S ", 16}},
         {{"C ", 6}, {"S ", 16}},
         {{2, 0, 1, 1.5581, 0.0364, 0.0}, {1, 0, 2, 3.1121, 0.0448, 0.0}}},
        {{{"O ", 8}, {"C ", 6}, {"O ", 8}},
         {{"C ", 6}, {"O ", 8}},
         {{2, 0, 1, 1.1641, 0.0358, 5.2e-7}, {1, 0, 2, 2.3241, 0.0473, 4.8e-7}}},
    };
    return defs[code];
}

// Fills m from the table of code: atoms, terms, formula, then the s grid, the scattering factors
// at StdInitLambda and the atom-pair table, in the order the calls are made.
void BuildStd(Molecule& m, int code)
{
    const StdDef& d = Def(code);
    m.role = MolRoleStandard;
    m.kind = MolKindStatic;
    m.name = GedStdNames[code];
    const auto n = static_cast<std::int64_t>(d.atoms.size());
    MolInitAtoms(&m, n);
    m.atoms.realAtomCount = n;
    for (std::size_t a = 0; a < d.atoms.size(); a++) {
        // Symbols keep both characters, so carbon is stored as 'C' followed by a space.
        m.atoms.atomSymbols[a] = {d.atoms[a].sym[0], d.atoms[a].sym[1]};
        m.atoms.atomicNumbers[a] = d.atoms[a].Z;
    }

    FatalOnAllocFail([&] { m.terms.terms.assign(d.terms.size(), GedTerm{}); });
    for (std::size_t t = 0; t < d.terms.size(); t++) {
        GedTerm& g = m.terms.terms[t];
        g.termWord0 = d.terms[t].m;
        g.atomI = d.terms[t].i;
        g.atomJ = d.terms[t].j;
        g.ra = d.terms[t].ra;
        g.ampl = d.terms[t].l;
        // A factor of 1 leaves the table amplitudes as given.
        g.amplFactor = 1.0;
        g.asym = d.terms[t].kappa;
    }
    m.terms.termCount = static_cast<std::int64_t>(d.terms.size());
    // r_a come from the table, not from coordinates: the term update leaves them.
    m.terms.termFlags = TermsMade | TermsRaReady | TermsAmplReady;

    // For CCl4 the formula items come out as C with count 1 and Cl with count 4, counted from the
    // five atoms by matching Z.
    for (const StdAtom& f : d.formula) {
        FormulaItem it;
        it.symbol[0] = f.sym[0];
        it.symbol[1] = f.sym[1];
        it.atomicNumber = f.Z;
        for (const StdAtom& a : d.atoms)
            if (a.Z == f.Z) it.count++;
        FatalOnAllocFail([&] { m.formulaItems.push_back(it); });
    }
    m.scat.scatReady = 0;

    MolInitSgrid(m);
    ElScatCalc(m, Cfg.EDElScatFacMethod, Cfg.EDInelScatFacMethod, LambdaToU(StdInitLambda));
    GfMatrix(&m);
}

// True for a line of white space only.
bool Blank(const char* line)
{
    // An empty line also counts as blank.
    for (const char* p = line; *p; p++)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

// The line without its line end, for messages.
std::string Chomp(const char* line)
{
    // Both line-end characters are stripped from the end, so "C-H 1.09\r\n" becomes "C-H 1.09".
    std::string t(line);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}
} // namespace

int InitStd()
{
    // A rebuild starts from nothing, so that no half-built record is left.
    FreeStd();
    // The records are created first and then built in place, so GedStdMols[code] is the standard
    // of StdType code.
    FatalOnAllocFail([] { GedStdMols.resize(StdCount); });
    for (int code = 0; code < StdCount; code++)
        BuildStd(GedStdMols[static_cast<std::size_t>(code)], code);
    GedStdReady = 1;
    return 0;
}

int EnsureStd()
{
    // Returns 1 without rebuilding, and otherwise returns the 0 of InitStd.
    if (GedStdReady) return 1;
    return InitStd();
}

Molecule* FindStd(const char* name)
{
    // The standards are built even when name is null.
    EnsureStd();
    if (!name) return nullptr;
    // The comparison is exact and case-sensitive: "stdccl4" finds nothing.
    for (Molecule& m : GedStdMols)
        if (m.name == name) return &m;
    return nullptr;
}

const char* StdName(int code)
{
    if (code < 0 || code >= StdCount) return nullptr;
    return GedStdNames[code];
}

void FreeStd()
{
    // Each record is freed before the vector is emptied; on a second call the loop sees an empty
    // vector, so nothing is freed twice.
    for (Molecule& m : GedStdMols) MolFree(&m);
    GedStdMols.clear();
    GedStdMols.shrink_to_fit();
    GedStdReady = 0;
}

int ReadGedTermsData(Molecule* std, const char* path, const char* tag1, const char* tag2)
{
    if (!std) Fatal("ReadGedTermsData> No standard molecule.");
    const char* name = std->name.c_str();
    LogMsg("Reading GED terms data for %s\n", name);
    std::printf("Reading GED terms data for %s....", name);
    std::fflush(stdout);
    char line[CurveLineBuf];
    // Both tags are needed for a tagged field; with either one null, the whole file is read.
    const bool tagged = tag1 && tag2;
    if (ReadBlock(line, sizeof line, tagged ? tag1 : nullptr, tagged ? tag2 : nullptr, path,
                  tagged ? 1 : 2, 1) != 0) {
        std::printf("Err\n");
        std::fflush(stdout);
        return 1;
    }
    std::vector<GedTerm>& terms = std->terms.terms;
    std::size_t next = 0;
    // Reading stops when every term has its values or the field ends; with fewer lines, the
    // remaining terms keep their values, and lines beyond the last term are not read.
    while (next < terms.size() && CurveFieldLine(line)) {
        if (line[0] == '#' || Blank(line)) continue;
        // The name is bounded by the line, which CurveFieldLine keeps within 500.
        char label[CurveLineBuf];
        // The defaults make a number the line lacks count as 0: "C-Cl 1.77" sets r_a = 1.77, l = 0
        // and kappa = 0.
        double ra = 0.0, l = 0.0, kappa = 0.0;
        {
            FpTrapsHeld held;
            // The label is read only to step past it and is not matched against the term.
            std::sscanf(line, "%500s %lf %lf %lf", label, &ra, &l, &kappa);
        }
        if (!std::isfinite(ra) || !std::isfinite(l) || !std::isfinite(kappa)) {
            std::string text = Chomp(line);
            // The line was copied for the message first, because the buffer is handed to this
            // closing call.
            ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, 1, -1);
            Fatal(Msg("ReadGedTermsData> %s: invalid value in line '%s'", name, text.c_str()));
        }
        // Lines are assigned to terms by position alone, so the first data line sets the first
        // term, and so on.
        GedTerm& t = terms[next++];
        t.ra = ra;
        t.ampl = l;
        t.asym = kappa;
    }
    ReadBlock(line, sizeof line, nullptr, nullptr, nullptr, 1, -1);
    LogPrint("...Ok\n");
    std::printf("Ok\n");
    std::fflush(stdout);
    return 0;
}

int StdParamsCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    const int n = line.nword();
    // The words after the command are the standard's name, STDTERMS, and either one file or two
    // tags; three words read a file, four read a tagged field of the input file InpPath.
    if (n != 3 && n != 4) Fatal(Msg("%s: incorrect syntax\n", cmd));
    Molecule* std = FindStd(line.word(0));
    if (!std) Fatal(Msg("%s: invalid name of molecule '%s'", cmd, line.word(0)));
    if (std::strcmp(line.word(1), "STDTERMS") != 0)
        Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(1)));
    if (n == 3) return ReadGedTermsData(std, line.word(2), nullptr, nullptr);
    return ReadGedTermsData(std, InpPath, line.word(2), line.word(3));
}
