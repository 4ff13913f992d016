// Labels of irreducible representations and the vibrational representation.
//
// The characters of the vibrational representation are those of the 3N Cartesian
// displacements less translations and rotations: for a rotation by theta leaving u
// atoms in place (u - 2)(1 + 2 cos theta), for an improper rotation u (2 cos theta
// - 1), for the identity 3N - 6 (F. A. Cotton, Chemical Applications of Group
// Theory, 3rd ed., Wiley 1990, the chapter on molecular vibrations). The
// multiplicities follow from the reduction formula n_i = (1/h) sum over the
// operations R of chi(R) chi_i(R), h being the norm of the line chi_i.
#include "vibration/irreps.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "core/fields.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"

namespace {

// Characters of the first 9 characters of a label are looked at.
constexpr std::size_t IrrepLabelMax = 9;
// Size of the label buffer of the debug line.
constexpr long IrrepDebugLabelSize = 10;

struct LabelPart {
    int bit;
    const char* text;
};

// Within each group the first set bit wins.
constexpr LabelPart Letters[] = {{IrrepA, "A"}, {IrrepB, "B"}, {IrrepE, "E"},
                                 {IrrepF, "F"}, {IrrepG, "G"}, {IrrepH, "H"}};
constexpr LabelPart Indices[] = {{Irrep1, "1"}, {Irrep2, "2"}, {Irrep3, "3"}};
constexpr LabelPart Parities[] = {{IrrepU, "u"}, {IrrepG_, "g"}};
constexpr LabelPart Primes[] = {{IrrepPrime, "'"}, {IrrepDPrime, "\""}};

template <std::size_t N>
void AppendFirst(const LabelPart (&parts)[N], int flags, char* buffer, std::size_t size)
{
    for (const LabelPart& p : parts)
        if (flags & p.bit) {
            StrLCat(buffer, p.text, size);
            return;
        }
}

long RoundHalfUp(double x)
{
    return static_cast<long>(std::floor(x + 0.5));
}

} // namespace

void SymIrrepLabel(int flags, char* buffer, long size)
{
    if (size <= 0) return;
    const std::size_t n = static_cast<std::size_t>(size);
    std::memset(buffer, 0, n);
    AppendFirst(Letters, flags, buffer, n);
    AppendFirst(Indices, flags, buffer, n);
    AppendFirst(Parities, flags, buffer, n);
    AppendFirst(Primes, flags, buffer, n);
}

char* SymIrrepLabelNew(int flags, char* buffer, long size)
{
    if (size <= 0) return buffer;
    SymIrrepLabel(flags, buffer, size);
    return buffer;
}

int SymIrrepParse(const char* text)
{
    if (!text) return 0;
    const std::size_t len = strnlen(text, IrrepLabelMax);
    auto at = [&](std::size_t k) { return k < len ? text[k] : '\0'; };
    int flags = 0;
    switch (at(0)) {
    case 'A': flags = IrrepA; break;
    case 'B': flags = IrrepB; break;
    case 'E': flags = IrrepE; break;
    case 'F': flags = IrrepF; break;
    case 'G': flags = IrrepG; break;
    case 'H': flags = IrrepH; break;
    default: return 0;
    }
    auto suffix = [](char c) {
        switch (c) {
        case '\'': return static_cast<int>(IrrepPrime);
        case '"': return static_cast<int>(IrrepDPrime);
        case 'g': return static_cast<int>(IrrepG_);
        case 'u': return static_cast<int>(IrrepU);
        default: return 0;
        }
    };
    const char c1 = at(1);
    if (int s = suffix(c1)) return at(2) ? 0 : flags | s;
    switch (c1) {
    case '1': flags |= Irrep1; break;
    case '2': flags |= Irrep2; break;
    case '3': flags |= Irrep3; break;
    default: return flags;  // the letter alone
    }
    flags |= suffix(at(2));
    return at(3) ? 0 : flags;
}

long SymVibCharacter(const SymState& st, const SymElement& el)
{
    long u = 0;
    for (std::size_t k = 0; k < el.perm.size(); k++)
        if (el.perm[k] == static_cast<std::int64_t>(k)) u++;
    auto angle = [&]() {
        return 2.0 * std::numbers::pi * static_cast<double>(el.power) / static_cast<double>(el.order);
    };
    switch (el.type) {
    case SymIdentity: return 3 * static_cast<long>(st.atomCount) - 6;
    case SymInversion: return -3 * u;
    case SymPlane:
    case SymMolPlane: return u;
    case SymC2Axis: return 2 - u;
    case SymProperAxis:
        if (el.order == 0) return 0;
        return RoundHalfUp(static_cast<double>(u - 2) * (2.0 * std::cos(angle()) + 1.0));
    case SymImproperAxis:
        if (el.order == 0) return 0;
        return RoundHalfUp(static_cast<double>(u) * (2.0 * std::cos(angle()) - 1.0));
    default: return 0;  // the infinite axis
    }
}

void SymCalcGvib(Molecule& mol)
{
    const SymState& st = mol.sym;
    if (st.pointGroupRow < 0 || st.pointGroupRow >= PointGroupCount) return;
    const PointGroup& g = PointGroupTable[st.pointGroupRow];
    std::vector<const SymElement*> elements;
    for (const SymElement& el : st.primary) elements.push_back(&el);
    for (const SymElement& el : st.secondary) elements.push_back(&el);
    if (elements.empty()) return;
    // Elements outside the group's classes (a set of elements that matched no group)
    // have no characters to reduce with.
    for (const SymElement* el : elements)
        if (el->charColumn < 0 || el->charColumn >= g.classCount) return;

    std::vector<long> chi;
    for (const SymElement* el : elements) chi.push_back(SymVibCharacter(st, *el));
    if (Cfg.debug > 0) {
        LogPrint("Characters of reducible representations:\n");
        for (long c : chi) LogPrint(Msg("%ld \n", c));
    }

    MolVibration& vib = mol.vib;
    vib.gvibIrreps.fill(0);
    vib.gvibMult.fill(0);
    int used = 0;
    for (int i = 0; i < g.irrepCount && used < GvibMax; i++) {
        // The projection on a character line is divided by the line's own norm: h
        // for an irreducible representation, 2h for the real line that stands for
        // a complex pair in C3 and C4, whose multiplicity would else come out double.
        double sum = 0.0, norm = 0.0;
        for (std::size_t e = 0; e < elements.size(); e++) {
            double c = g.characters[i][static_cast<std::size_t>(elements[e]->charColumn)];
            sum += static_cast<double>(chi[e]) * c;
            norm += c * c;
        }
        if (!(norm > 0.0)) continue;
        long n = RoundHalfUp(sum / norm);
        if (n == 0) continue;
        vib.gvibIrreps[static_cast<std::size_t>(used)] = g.irreps[i];
        vib.gvibMult[static_cast<std::size_t>(used)] = static_cast<std::int32_t>(n);
        used++;
    }

    if (Cfg.debug > 0) {
        std::string line = "Gvib =";
        char label[IrrepDebugLabelSize];
        for (int k = 0; k < used; k++) {
            if (k > 0) line += "+";
            SymIrrepLabel(vib.gvibIrreps[static_cast<std::size_t>(k)], label, IrrepDebugLabelSize);
            line += Msg("%d*[%s]", vib.gvibMult[static_cast<std::size_t>(k)], label);
        }
        line += "\n";
        LogPrint(line.c_str());
    }
}

void SymGvib(Molecule& mol)
{
    SymRefresh(mol);
    const std::int64_t row = mol.sym.pointGroupRow;
    if (row < 0 || row >= PointGroupCount) return;
    const PointGroup& g = PointGroupTable[row];
    if (g.irrepCount < 1 || g.classCount < 1) return;
    if (row == PgRowCinfv || row == PgRowDinfh || row == PgRowKh) return;
    SymCalcGvib(mol);
}
