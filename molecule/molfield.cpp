// The molecule field and the child molecules it creates.
#include "molecule/molfield.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "numerics/machar.h"

namespace {
// MHz per cm^-1: rotational constants are kept in MHz.
constexpr double MHzPerWavenumber = 29979.2458;
// Separators of the name lists psconfs and isotopologues.
constexpr const char* NameSeps = ", \r\n\t";
// Most pseudoconformers one dynamic molecule may have.
constexpr unsigned long MaxPsconfs = 10000;
// Deepest nesting of pseudoconformers and isotopologues. A child that names its own
// field (or an ancestor's) would otherwise nest without end.
constexpr int MaxTreeDepth = 32;

// Reads one molecule's keyword field, bounded by the tags <name> and </name>, into a Molecule
// record, then builds child records from it and has each child read its own field the same way.
// The keyword table ties each name to a kind of value and to an accessor that returns the field it
// sets. ApplyMolKey checks the value for that kind, turns rotational inputs from cm^-1 into MHz
// where the row asks, and stores it. MolReadField calls MolExpand, which calls ReadChildFields,
// which calls MolReadField for each child, so the tree grows depth-first; parent links cap its
// depth. MolNormMoleFractions clamps the listed molecules' mole fractions and gives the last
// molecule the remainder.
struct WordCode {
    const char* word;
    std::int32_t code;
};

// Both "static" and "semi-rigid" give code 0. Each table ends in an empty entry whose null word
// stops the search in ApplyMolKey.
constexpr WordCode GedModelWords[] = {{"static", 0}, {"semi-rigid", 0}, {"dynamic", 1}, {}};
// The spellings in each Fur/Cos pair share a code, so either one stores the same PotType.
constexpr WordCode PotTypeWords[] = {{"Fur1", 1}, {"Cos1", 1}, {"Fur2", 2}, {"Cos2", 2},
                                     {"Spline", 3}, {"Gauss", 4}, {"Polynom", 5}, {}};
constexpr WordCode DynImolWords[] = {{"sum", 1}, {"integ", 2}, {}};
constexpr WordCode RotModelWords[] = {
    {"rrpatm", 1}, {"rrpatm-vibc", 2}, {"rrpatm-elc1-vibc", 3}, {}};
constexpr WordCode PdfTypeWords[] = {{"snormal", 1}, {}};
constexpr WordCode ThermoWords[] = {{"sRRHO", 1}, {"msRRHO-1", 2}, {"msRRHO-2", 3}, {}};

// What a keyword of the field takes.
enum class MolKeyKind {
    Formula,     // the first word replaces the formula
    Names,       // every word appended to a name list
    Word,        // the first word, one of the row's words
    IntPos,      // the first integer, > 0
    IntNonNeg,   // the first integer, >= 0
    Pcnum,       // the number of pseudoconformers, > 0
    Fraction,    // the first real, >= 0 and at most 1
    Real,        // the first real
    RealNonNeg,  // the first real, >= 0
    RealPos,     // the first real, > 0
    GenBonds,    // pairs of atom numbers
};

// Unit conversion of a rotational-constant input while RotConstUnits is cm.
enum class RotConv {
    // The value is stored as read.
    None,
    // The value is converted whenever RotValue's unit test holds.
    Always,
    IfSnormal,  // only while the axis's distribution is snormal
};

// One row of the keyword table. A row sets only the accessor its kind uses. Formula, Pcnum and
// GenBonds rows set none, because those kinds write fixed fields directly.
struct MolKey {
    const char* name;
    MolKeyKind kind;
    std::int32_t* (*ip)(Molecule&) = nullptr;
    double* (*dp)(Molecule&) = nullptr;
    std::string* (*sp)(Molecule&) = nullptr;
    const WordCode* words = nullptr;
    RotConv conv = RotConv::None;
    // ApplyMolKey calls this without a null check on IfSnormal rows, so every such row must set
    // it.
    std::int32_t* (*pdf)(Molecule&) = nullptr;  // the axis's distribution type
};

// Pointer-to-member template parameters give a plain function pointer that fits MolKey::dp. This
// makes one accessor for each axis and field without a lambda in each row. m.rot.*Axis picks the
// axis record, and .*Field picks the double inside it.
template <RotConstAxis MolRotation::*Axis, double RotConstAxis::*Field>
double* RotField(Molecule& m)
{
    return &(m.rot.*Axis.*Field);
}
template <RotConstAxis MolRotation::*Axis>
std::int32_t* RotPdf(Molecule& m)
{
    return &(m.rot.*Axis).pdfType;
}

// The rows of one axis: A, B or C in the keyword names.
template <RotConstAxis MolRotation::*Axis>
struct AxisKeys {
    // Gathers one axis's accessors so table rows can name them as AxA::value, AxB::p1 and so on.
    static constexpr auto value = RotField<Axis, &RotConstAxis::expValue>;
    static constexpr auto stdev = RotField<Axis, &RotConstAxis::expStdev>;
    static constexpr auto vibc = RotField<Axis, &RotConstAxis::vibCorr>;
    static constexpr auto p1 = RotField<Axis, &RotConstAxis::pdfP1>;
    static constexpr auto p2 = RotField<Axis, &RotConstAxis::pdfP2>;
    static constexpr auto g = RotField<Axis, &RotConstAxis::gValue>;
    static constexpr auto gShift = RotField<Axis, &RotConstAxis::gShift>;
    static constexpr auto pdf = RotPdf<Axis>;
};
using AxA = AxisKeys<&MolRotation::rotA>;
using AxB = AxisKeys<&MolRotation::rotB>;
using AxC = AxisKeys<&MolRotation::rotC>;

// molx and amount both write m.molx, so whichever of the two lines comes later in the field wins.
// Row order matters only for FindMolKey's first match and for the order MolFieldKeywords returns.
const MolKey MolKeys[] = {
    {.name = "formula", .kind = MolKeyKind::Formula},
    {.name = "gedmodel", .kind = MolKeyKind::Word, .words = GedModelWords},
    {.name = "psconfs", .kind = MolKeyKind::Names,
     .sp = [](Molecule& m) { return &m.psconfs; }},
    {.name = "isotopologues", .kind = MolKeyKind::Names,
     .sp = [](Molecule& m) { return &m.isotopologues; }},
    {.name = "pcnum", .kind = MolKeyKind::Pcnum},
    {.name = "molx", .kind = MolKeyKind::Fraction, .dp = [](Molecule& m) { return &m.molx; }},
    {.name = "amount", .kind = MolKeyKind::Fraction, .dp = [](Molecule& m) { return &m.molx; }},
    {.name = "varx", .kind = MolKeyKind::IntNonNeg, .ip = [](Molecule& m) { return &m.varx; }},
    {.name = "sing", .kind = MolKeyKind::IntPos, .ip = [](Molecule& m) { return &m.sing; }},
    {.name = "allsing", .kind = MolKeyKind::IntPos, .ip = [](Molecule& m) { return &m.allsing; }},
    {.name = "DynRelaxPln", .kind = MolKeyKind::IntPos,
     .ip = [](Molecule& m) { return &m.pot.DynRelaxPln; }},
    {.name = "PotCoefNum", .kind = MolKeyKind::IntPos,
     .ip = [](Molecule& m) { return &m.pot.PotCoefNum; }},
    {.name = "PotType", .kind = MolKeyKind::Word, .ip = [](Molecule& m) { return &m.pot.PotType; },
     .words = PotTypeWords},
    {.name = "SpinMult", .kind = MolKeyKind::IntPos, .ip = [](Molecule& m) { return &m.SpinMult; }},
    {.name = "MCvarx", .kind = MolKeyKind::IntNonNeg, .ip = [](Molecule& m) { return &m.MCvarx; }},
    {.name = "MCxMin", .kind = MolKeyKind::Fraction, .dp = [](Molecule& m) { return &m.MCxMin; }},
    {.name = "MCxMax", .kind = MolKeyKind::Fraction, .dp = [](Molecule& m) { return &m.MCxMax; }},
    {.name = "MCwriteXYZ", .kind = MolKeyKind::IntNonNeg,
     .ip = [](Molecule& m) { return &m.MCwriteXYZ; }},
    {.name = "DynImolModel", .kind = MolKeyKind::Word,
     .ip = [](Molecule& m) { return &m.pot.DynImolModel; }, .words = DynImolWords},
    {.name = "GenBondsInclude", .kind = MolKeyKind::GenBonds},
    {.name = "ElEnergy", .kind = MolKeyKind::Real, .dp = [](Molecule& m) { return &m.ElEnergy; }},
    {.name = "RotConstModel", .kind = MolKeyKind::Word,
     .ip = [](Molecule& m) { return &m.rot.RotConstModel; }, .words = RotModelWords},
    {.name = "RotA_exp_value", .kind = MolKeyKind::RealPos, .dp = AxA::value,
     .conv = RotConv::Always},
    {.name = "RotB_exp_value", .kind = MolKeyKind::RealPos, .dp = AxB::value,
     .conv = RotConv::Always},
    {.name = "RotC_exp_value", .kind = MolKeyKind::RealPos, .dp = AxC::value,
     .conv = RotConv::Always},
    {.name = "RotA_exp_stdev", .kind = MolKeyKind::RealPos, .dp = AxA::stdev,
     .conv = RotConv::Always},
    {.name = "RotB_exp_stdev", .kind = MolKeyKind::RealPos, .dp = AxB::stdev,
     .conv = RotConv::Always},
    {.name = "RotC_exp_stdev", .kind = MolKeyKind::RealPos, .dp = AxC::stdev,
     .conv = RotConv::Always},
    {.name = "RotA_vibc_value", .kind = MolKeyKind::Real, .dp = AxA::vibc, .conv = RotConv::Always},
    {.name = "RotB_vibc_value", .kind = MolKeyKind::Real, .dp = AxB::vibc, .conv = RotConv::Always},
    {.name = "RotC_vibc_value", .kind = MolKeyKind::Real, .dp = AxC::vibc, .conv = RotConv::Always},
    {.name = "RotA_exp_pdf_type", .kind = MolKeyKind::Word, .ip = AxA::pdf, .words = PdfTypeWords},
    {.name = "RotB_exp_pdf_type", .kind = MolKeyKind::Word, .ip = AxB::pdf, .words = PdfTypeWords},
    {.name = "RotC_exp_pdf_type", .kind = MolKeyKind::Word, .ip = AxC::pdf, .words = PdfTypeWords},
    {.name = "RotA_exp_pdf_p1", .kind = MolKeyKind::RealPos, .dp = AxA::p1,
     .conv = RotConv::IfSnormal, .pdf = AxA::pdf},
    {.name = "RotA_exp_pdf_p2", .kind = MolKeyKind::RealPos, .dp = AxA::p2,
     .conv = RotConv::IfSnormal, .pdf = AxA::pdf},
    {.name = "RotB_exp_pdf_p1", .kind = MolKeyKind::RealPos, .dp = AxB::p1,
     .conv = RotConv::IfSnormal, .pdf = AxB::pdf},
    {.name = "RotB_exp_pdf_p2", .kind = MolKeyKind::RealPos, .dp = AxB::p2,
     .conv = RotConv::IfSnormal, .pdf = AxB::pdf},
    {.name = "RotC_exp_pdf_p1", .kind = MolKeyKind::RealPos, .dp = AxC::p1,
     .conv = RotConv::IfSnormal, .pdf = AxC::pdf},
    {.name = "RotC_exp_pdf_p2", .kind = MolKeyKind::RealPos, .dp = AxC::p2,
     .conv = RotConv::IfSnormal, .pdf = AxC::pdf},
    {.name = "RotG_gaa_value", .kind = MolKeyKind::Real, .dp = AxA::g},
    {.name = "RotG_gbb_value", .kind = MolKeyKind::Real, .dp = AxB::g},
    {.name = "RotG_gcc_value", .kind = MolKeyKind::Real, .dp = AxC::g},
    {.name = "RotG_gaa_rshift", .kind = MolKeyKind::Real, .dp = AxA::gShift},
    {.name = "RotG_gbb_rshift", .kind = MolKeyKind::Real, .dp = AxB::gShift},
    {.name = "RotG_gcc_rshift", .kind = MolKeyKind::Real, .dp = AxC::gShift},
    {.name = "ThermoModel", .kind = MolKeyKind::Word,
     .ip = [](Molecule& m) { return &m.thermo.ThermoModel; }, .words = ThermoWords},
    {.name = "ThermoFreqCutoff", .kind = MolKeyKind::RealNonNeg,
     .dp = [](Molecule& m) { return &m.thermo.ThermoFreqCutoff; }},
    {.name = "ThermoFreqScale", .kind = MolKeyKind::RealNonNeg,
     .dp = [](Molecule& m) { return &m.thermo.ThermoFreqScale; }},
    {.name = "ThermoMSRRHOWcutoff1", .kind = MolKeyKind::RealNonNeg,
     .dp = [](Molecule& m) { return &m.thermo.ThermoMSRRHOWcutoff1; }},
    {.name = "ThermoMSRRHOWalpha1", .kind = MolKeyKind::RealNonNeg,
     .dp = [](Molecule& m) { return &m.thermo.ThermoMSRRHOWalpha1; }},
    {.name = "ThermoMSRRHOWcutoff2", .kind = MolKeyKind::RealNonNeg,
     .dp = [](Molecule& m) { return &m.thermo.ThermoMSRRHOWcutoff2; }},
    {.name = "ThermoMSRRHOWalpha2", .kind = MolKeyKind::RealNonNeg,
     .dp = [](Molecule& m) { return &m.thermo.ThermoMSRRHOWalpha2; }},
};

// Linear search by exact, case-sensitive comparison. It returns null for an unknown name, which
// MolReadField logs.
const MolKey* FindMolKey(const std::string& word)
{
    for (const MolKey& k : MolKeys)
        if (word == k.name) return &k;
    return nullptr;
}

// An accepted integer that must also fit the record's 32-bit field.
std::int32_t Int32Value(const InpLine& line, long v)
{
    // KeyIntPos and KeyIntNonNeg return a long, which can exceed 32 bits. For example, 3000000000
    // passes the sign check but is refused here.
    if (v > INT32_MAX || v < INT32_MIN) KeyInvalidInt(line);
    return static_cast<std::int32_t>(v);
}

// A rotational-constant input in MHz; a value that would overflow on conversion
// from cm^-1 is an invalid value.
double RotValue(const InpLine& line, double v, bool convert)
{
    // The value is returned untouched unless the row asks for conversion and the unit setting is
    // 2.
    if (!convert || Cfg.RotConstUnits != 2) return v;
    // Capping the magnitude at xmax / 29979.2458 keeps the product below xmax, so it stays finite.
    if (std::fabs(v) > MathInfo.xmax / MHzPerWavenumber) KeyInvalidReal(line);
    // For example, 1.5 cm^-1 becomes 44968.8687 MHz.
    return v * MHzPerWavenumber;
}

// A comma goes in front of each word only when the list is not empty, so repeated lines add up.
// For example, "a b" followed by "c" gives "a,b,c", which SplitWords later breaks apart on
// NameSeps.
void AppendNames(std::string& list, const InpLine& line)
{
    for (const std::string& w : line.words) {
        if (!list.empty()) list += ',';
        list += w;
    }
}

// Applies one keyword line. Returns 0, or 1 after the log line of a format error;
// a faulty number ends the run with the keyword's message.
int ApplyMolKey(Molecule& mol, const MolKey& key, const InpLine& line)
{
    const char* kw = line.name.c_str();
    // A case that breaks falls through to the "no value(s)" message after the switch.
    switch (key.kind) {
    case MolKeyKind::Formula:
        if (line.words.empty()) break;
        mol.formula = line.words[0];
        return 0;
    case MolKeyKind::Names:
        if (line.words.empty()) break;
        AppendNames(*key.sp(mol), line);
        return 0;
    case MolKeyKind::Word: {
        if (line.words.empty()) break;
        // Scans the table up to its null terminator and stops at the first exact match of the
        // line's first word.
        for (const WordCode* w = key.words; w->word; w++) {
            if (line.words[0] != w->word) continue;
            // The gedmodel row has no ip, so it is recognised by its table's address and its code
            // is cast to MolKind.
            if (key.words == GedModelWords)
                mol.kind = static_cast<MolKind>(w->code);
            else
                *key.ip(mol) = w->code;
            return 0;
        }
        // An unknown word is a format error (return 1), not the end of the run.
        LogMsg("Keyword '%s' has invalid value '%s'.\n", kw, line.words[0].c_str());
        return 1;
    }
    case MolKeyKind::IntPos:
        *key.ip(mol) = Int32Value(line, KeyIntPos(line));
        return 0;
    case MolKeyKind::IntNonNeg:
        *key.ip(mol) = Int32Value(line, KeyIntNonNeg(line));
        return 0;
    case MolKeyKind::Pcnum:
        // pcnum is 64-bit, so it skips Int32Value; MolExpand later caps it at MaxPsconfs.
        mol.pcnum = static_cast<std::uint64_t>(KeyIntPos(line));
        return 0;
    case MolKeyKind::Fraction: {
        // Both ends of the range are refused alike, with the keyword's own message:
        // a value above 1 is as wrong as one below 0.
        double v = KeyRealNonNeg(line);
        if (v > 1.0) KeyInvalidReal(line);
        *key.dp(mol) = v;
        return 0;
    }
    case MolKeyKind::Real:
    case MolKeyKind::RealNonNeg:
    case MolKeyKind::RealPos: {
        // Picks the reader whose sign rule matches the kind; a refused value ends the run inside
        // that reader.
        double v = key.kind == MolKeyKind::Real         ? KeyReal(line)
                   : key.kind == MolKeyKind::RealNonNeg ? KeyRealNonNeg(line)
                                                        : KeyRealPos(line);
        // For IfSnormal rows, the axis's pdfType is read at the moment the p1 or p2 line is
        // applied. A p1 line placed above that axis's pdf_type line is judged by the type held
        // before it and is never converted afterwards.
        bool convert = key.conv == RotConv::Always ||
                       (key.conv == RotConv::IfSnormal && *key.pdf(mol) == 1);
        *key.dp(mol) = RotValue(line, v, convert);
        return 0;
    }
    case MolKeyKind::GenBonds: {
        // Needs an even count of at least two. For example, five integers are refused.
        if (line.ints.size() < 2 || line.ints.size() % 2 != 0) {
            LogMsg("'%s': invalid number of integers.\n", kw);
            return 1;
        }
        // Clearing first means the last GenBondsInclude line replaces any earlier ones rather than
        // adding to them.
        mol.lists.genBondsA.clear();
        mol.lists.genBondsB.clear();
        // Counted from 0; a number that is no atom number of any molecule (below 1,
        // or beyond 32 bits, which would wrap into one) is stored as -1, no atom.
        auto index = [](long v) {
            // For example, 1 becomes 0, 0 becomes -1, and 4294967297 becomes -1.
            return v >= 1 && v <= INT32_MAX ? static_cast<std::int32_t>(v - 1) : -1;
        };
        // Integers are taken in pairs. For example, "1 2 3 4" gives genBondsA = {0, 2} and
        // genBondsB = {1, 3}.
        for (std::size_t k = 0; k + 1 < line.ints.size(); k += 2) {
            mol.lists.genBondsA.push_back(index(line.ints[k]));
            mol.lists.genBondsB.push_back(index(line.ints[k + 1]));
        }
        return 0;
    }
    }
    // Reached only by a break, when a word-taking keyword has no words.
    LogMsg("Keyword '%s' has no value(s).\n", kw);
    return 1;
}

// Counts parent links, so a top-level molecule has depth 0. Every parent pointer must still point
// at a live record.
int TreeDepth(const Molecule& mol)
{
    int depth = 0;
    for (const Molecule* p = mol.parent; p; p = p->parent) depth++;
    return depth;
}

// Reads the fields of children from first to last; a missing field (3) is no error.
int ReadChildFields(std::vector<Molecule>& kids, std::size_t first, std::size_t last)
{
    std::printf("\n");
    int sum = 0;
    for (std::size_t k = first; k < last; k++) {
        std::printf("  ");
        int rc = MolReadField(kids[k]);
        // A child without its own field keeps what its parent set on it.
        if (rc != 3) sum += rc;
    }
    std::printf("...");
    return sum;
}
} // namespace

int MolReadField(Molecule& mol)
{
    const char* name = mol.name.c_str();
    LogMsg("  Reading %s information field.\n", name);
    std::printf("Reading %s information field....", name);
    std::fflush(stdout);

    // The tags come from the name, so each child finds its field by the name it was given in
    // MolExpand.
    std::string open = "<" + mol.name + ">";
    std::string close = "</" + mol.name + ">";
    FieldStream fs(open.c_str(), close.c_str());
    // The callback hands 0 or 1 for each line back to ReadKeyField. Unknown keywords are logged
    // here instead of being applied.
    const int read = ReadKeyField(fs, (EchoFlags & EchoMol) ? name : nullptr, [&](const InpLine& line) {
        const MolKey* key = FindMolKey(line.name);
        if (!key) {
            LogMsg("Unknown keyword '%s' in the field of molecule '%s'\n", line.name.c_str(), name);
            return 1;
        }
        return ApplyMolKey(mol, *key, line);
    });
    // A nonzero result, including 3 for a missing field, skips expansion and the Ok/Err line;
    // ReadChildFields relies on that 3.
    if (read != 0) return read;
    // Expansion waits for the whole field, because formula, psconfs, pcnum and allsing must all be
    // known before children are built.
    int rc = MolExpand(mol);
    std::printf(rc != 0 ? "Err\n" : "Ok\n");
    return rc;
}

int MolExpand(Molecule& mol)
{
    const char* name = mol.name.c_str();
    // A field that never set formula ends the run; children inherit the parent's formula, so they
    // always have one.
    if (mol.formula.empty()) Fatal(Msg("Molecular formula for '%s' is not defined!", name));
    MolParseFormula(mol, mol.formula.c_str());
    mol.atoms.realAtomCount = 0;
    // The real atom count is the sum of the formula items' counts. For example, items with counts
    // 2 and 6 give 8.
    for (const FormulaItem& it : mol.formulaItems) mol.atoms.realAtomCount += it.count;

    // Only a molecule that will make children is checked, so a childless molecule at depth 32 is
    // still accepted.
    bool hasKids = mol.kind == MolKindDynamic || !mol.isotopologues.empty();
    if (hasKids && TreeDepth(mol) >= MaxTreeDepth)
        Fatal(Msg("%s> Molecules are nested deeper than %d levels.", name, MaxTreeDepth));

    if (mol.kind == MolKindDynamic) {
        // A pseudoconformer is one rigid geometry of its parent's motion: the model
        // intensity and the refinement weigh static pseudoconformers only.
        if (mol.role == MolRoleBasicPsc)
            Fatal(Msg("%s> Pseudoconformer '%s' is a dynamic molecule: a pseudoconformer must be "
                      "static.",
                      mol.parent->name.c_str(), name));
        if (mol.psconfs.empty()) Fatal(Msg("%s> No basic pseudoconformers were defined.", name));
        std::vector<std::string> basic = SplitWords(mol.psconfs, NameSeps);
        if (basic.empty()) Fatal(Msg("%s> No basic pseudoconformers were found.", name));
        std::size_t k = basic.size();
        mol.basicPsconfCount = static_cast<std::int32_t>(k);
        // A pcnum of 0, never set, means one pseudoconformer for each basic name.
        if (mol.pcnum == 0) mol.pcnum = k;
        // For example, with 3 basic names, pcnum 2 is fatal, while pcnum 5 gives 3 basic children
        // and 2 added ones.
        if (mol.pcnum < k || mol.pcnum > MaxPsconfs)
            Fatal(Msg("%s> Invalid number of pseudoconformers %lu", name,
                      static_cast<unsigned long>(mol.pcnum)));

        // The children are stored before they read their fields, so that an error
        // inside a child's field still finds them for the release.
        mol.children = MolNewRecords(mol.pcnum);
        for (std::size_t i = 0; i < mol.children.size(); i++) {
            Molecule& c = mol.children[i];
            c.formula = mol.formula;
            MolParseFormula(c, c.formula.c_str());
            // Children start with a mole fraction of 0 and take their parent's allsing as sing.
            c.molx = 0.0;
            c.parent = &mol;
            c.atoms.realAtomCount = mol.atoms.realAtomCount;
            c.sing = mol.allsing;
            if (i < k) {
                c.name = basic[i];
                c.role = MolRoleBasicPsc;
            } else {
                c.role = MolRoleAddedPsc;
                // Added names use the 1-based position, so with 3 basic names the first added
                // child is name_addpsc4.
                c.name = mol.name + "_addpsc" + std::to_string(i + 1);
            }
        }
        // Only the basic pseudoconformers read fields. Added ones keep what this loop set and
        // never reach MolExpand, so they are never checked for being static. A failure here
        // returns before any isotopologues are built.
        if (ReadChildFields(mol.children, 0, k) != 0) return 1;
    }

    // Runs for static and dynamic molecules alike, after any pseudoconformers.
    if (!mol.isotopologues.empty()) {
        std::vector<std::string> names = SplitWords(mol.isotopologues, NameSeps);
        if (names.empty()) Fatal(Msg("%s> No isotopologues were found.", name));
        mol.isotopologueArray = MolNewRecords(names.size());
        for (std::size_t i = 0; i < names.size(); i++) {
            Molecule& c = mol.isotopologueArray[i];
            c.role = MolRoleIsotopologue;
            c.formula = mol.formula;
            MolParseFormula(c, c.formula.c_str());
            c.parent = &mol;
            c.name = names[i];
        }
        // Any nonzero sum from the children is reduced to 1.
        return ReadChildFields(mol.isotopologueArray, 0, names.size()) != 0 ? 1 : 0;
    }
    return 0;
}

// Each molecule but the last must hold a fraction in [0, 1] within eps. The last one is then set
// to what remains, so all fractions add up to 1.
void MolNormMoleFractions()
{
    int n = MolListCount();
    // With zero or one molecule, nothing is changed, and a single molecule keeps its molx as read.
    if (n <= 1) return;
    const double eps = MathInfo.eps;
    double sum = 0.0;
    for (int i = 0; i < n - 1; i++) {
        Molecule& m = MolList[i];
        double v = m.molx;
        // Rounding slips within eps are pulled back into range. For example, -1e-17 becomes 0.
        if (v < 0.0 && std::fabs(v) <= eps) v = 0.0;
        else if (v > 1.0 && v <= 1.0 + eps) v = 1.0;
        else if (v < 0.0 || v > 1.0)
            Fatal(Msg("Invalid mole fraction (%e) for molecule [%s]!", v, m.name.c_str()));
        m.molx = v;
        sum += v;
    }
    Molecule& last = MolList[n - 1];
    // For example, 0.3 and 0.5 leave 0.2 for the last molecule. A sum within eps above 1 leaves 0.
    // A sum of 1.2 is fatal and reports -0.2.
    if (sum <= 1.0) last.molx = 1.0 - sum;
    else if (sum <= 1.0 + eps) last.molx = 0.0;
    else
        Fatal(Msg("Invalid mole fraction (%e) for the last molecule '%s'", 1.0 - sum,
                  last.name.c_str()));
}

// Returns the keyword names in table order, including both molx and amount.
std::vector<std::string> MolFieldKeywords()
{
    std::vector<std::string> names;
    for (const MolKey& k : MolKeys) names.emplace_back(k.name);
    return names;
}
