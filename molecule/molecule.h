// The molecule record and the registry of the molecules of a run.
//
// One record type serves every role: a molecule of the BASE list, a pseudoconformer
// of a dynamic molecule (basic or added), an isotopologue and a calibration
// standard. The record is laid out in blocks, one sub-record per owner: the code
// that reads or computes a block adds its fields there.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "molecule/formula.h"
#include "numerics/vector.h"

struct InpLine;
#include "molecule/gedterms.h"
#include "molecule/geomprm.h"
#include "molecule/vibdata.h"

// Role of a record. Roles 2 and 3 are weighted with 1.0 instead of the mole fraction.
enum MolRole : std::int32_t {
    MolRoleGlobal = 0,     // a molecule of the BASE list
    MolRoleStandard = 1,   // a built-in calibration standard
    MolRoleBasicPsc = 2,   // a basic pseudoconformer, named in its parent's psconfs
    MolRoleAddedPsc = 3,   // an added pseudoconformer, "<parent>_addpsc<k>"
    MolRoleIsotopologue = 4,
};

// Model kind. Tests compare with 0 and 1 exactly, so any other value is neither.
enum MolKind : std::int32_t {
    MolKindStatic = 0,
    MolKindDynamic = 1,
};

// Atoms and Cartesian geometry.
struct MolAtoms {
    std::int32_t geomFlags = 0;      // MolGeomFlags: 1 arrays allocated, 2 coordinates valid
    std::int64_t atomCount = 0;      // atoms including dummy atoms
    std::int64_t realAtomCount = 0;  // sum of the formula counts
    std::vector<std::array<char, 2>> atomSymbols;  // a blank after one-letter symbols
    std::vector<std::int32_t> atomicNumbers;  // -1 for a dummy atom
    std::vector<double> x, y, z;              // Angstrom
    std::vector<double> masses;               // amu
    std::int32_t linearCache = 0;    // -1 not yet known, 0 non-linear, 1 linear
};

// Kind of a z-matrix line.
enum ZmLineKind : std::int32_t {
    ZmLineInternal = 1,   // placed from up to three reference atoms
    ZmLineCartesian = 2,  // x, y, z are Cartesian parameters
    ZmLineCentroid = 3,   // the mean position of a list of atoms
};

// The placement of one atom (dummy atoms included). Slot 3 is always the distance
// to ref3 (the bonded atom); ref2 and ref1 are the second and third reference atom.
struct ZmLine {
    std::int32_t kind = 0;
    std::int32_t ref1 = -1, ref2 = -1, ref3 = -1;  // 0-based atoms, -1 none
    std::int32_t variant = 0;                      // 0, +-1 .. +-4 for internal lines
    std::int32_t slotType1 = 0, slotType2 = 0, slotType3 = 0;  // 1 distance, 2 angle, 3 dihedral
    // Internal lines: index in the family of the slot's type. Cartesian lines: the
    // Cartesian parameters of x (slotPrm3), y (slotPrm2) and z (slotPrm1).
    std::int32_t slotPrm1 = 0, slotPrm2 = 0, slotPrm3 = 0;
    // Cartesian lines: factors of x, y, z. Internal lines: mult1 multiplies the
    // dihedral of slot 1 (-1.0 for a variable written with a leading minus sign).
    double mult1 = 1.0, mult2 = 1.0, mult3 = 1.0;
    std::vector<std::int32_t> centroidAtoms;       // centroid lines: 0-based atoms
    std::int32_t centroidCount() const { return static_cast<std::int32_t>(centroidAtoms.size()); }
    // Cartesian lines: the parameter and the factor of axis 0 (x), 1 (y) or 2 (z); the
    // slots run backwards from x, the factors in the card's order.
    std::int32_t cartPrm(int axis) const { return axis == 0 ? slotPrm3 : axis == 1 ? slotPrm2 : slotPrm1; }
    double cartMult(int axis) const { return axis == 0 ? mult1 : axis == 1 ? mult2 : mult3; }
};

// One parameter family of the z-matrix (bonds, angles, dihedrals or Cartesian
// parameters); all arrays are parallel, one entry per parameter. Bonds and
// Cartesian values are in Angstrom, angles and dihedrals in radians.
struct ZmFamily {
    std::vector<double> values;
    std::vector<double> sigma;
    std::vector<double> csValue;             // value given by ZMATCS
    std::vector<double> runMin, runMax;      // running range of the value
    std::vector<double> mcMin, mcMax;        // Monte-Carlo sampling range
    std::vector<std::string> names;          // variable name (<= 99 characters), empty if none
    std::vector<std::int64_t> groups;        // 0 fixed, > 0 refined together, -1 large-amplitude
    std::vector<std::int32_t> mcFlags;
    std::vector<std::int32_t> csFlags;
};

// The z-matrix: one line per atom, the build order and the four parameter
// families. The counts may be below the length of the arrays while a z-matrix is
// being built.
struct MolZmatrix {
    std::int32_t zmFlags = 0;        // ZmFlags: 1 families allocated, 2 parameters changed
    std::vector<std::int32_t> zmOrder;  // entry k: the atom placed by card k
    std::int64_t nBond = 0, nAngle = 0, nDihedral = 0, nCart = 0;
    std::vector<ZmLine> zmLines;     // indexed by atom
    ZmFamily bond, angle, dihedral, cart;
};

// Bits of MolTermBlock::termFlags.
enum MolTermFlags : std::int32_t {
    TermsMade = 1,          // the term array exists
    TermsRaReady = 2,       // r_a of all terms computed
    TermsAmplReady = 4,     // amplitudes and corrections are ready
    TermsGeomChanged = 8,   // the geometry changed since the last term update
    TermsAmplChanged = 16,  // an amplitude or amplitude factor was changed
    TermsCorrChanged = 64,  // a correction was changed
};

// GED terms: one per pair of real atoms, n(n-1)/2 for n real atoms.
struct MolTermBlock {
    std::int32_t termFlags = 0;      // MolTermFlags
    std::int64_t termCount = 0;      // entries of terms
    std::vector<GedTerm> terms;
    // AmplIndex: entry [j][k] is the position in terms of the term of atoms j and k
    // (both from 0, dummy atoms counted), the same at [k][j]; -1 on the diagonal and
    // for dummy atoms. One row per atom when built (MolBuildAmplIndex), else empty.
    std::vector<std::vector<std::int64_t>> amplIndex;
};

// Number of entries of the vibrational representation lists.
inline constexpr int GvibMax = 12;

// One block of the normal-coordinate analysis: the symmetry coordinates of one
// species, per degenerate component. Matrices are n x n, row-major.
struct VibSymBlock {
    std::int32_t irrep = 0;          // IrrepFlags
    std::int64_t mult = 0;           // copy of the Gvib multiplicity
    std::int64_t n = 0;              // symmetry coordinates per degenerate component
    std::int64_t indep = 0;          // independent coordinates (the Gvib multiplicity)
    std::vector<double> G, F;        // in symmetry coordinates
    std::vector<double> L;           // forms of the modes, one row per mode
    std::vector<double> eig;         // eigenvalues, in the order of the decomposition
    std::vector<double> aux;
};

// Force fields, normal modes and vibrational coordinates; the force fields and
// modes themselves are the fields of MolVibData.
struct MolVibration : MolVibData {
    // The vibrational representation: IrrepFlags words and their multiplicities, in
    // the order of the point group's irreducible representations; a multiplicity of
    // 0 ends the list when fewer than GvibMax are in use.
    std::array<std::int32_t, GvibMax> gvibIrreps{};
    std::array<std::int32_t, GvibMax> gvibMult{};
    // Symmetry coordinates of SYMCOORDS over the symCoordCount vibrational internal
    // coordinates they were read for: row s of symCoefs (row-major, as read, not
    // normalised) is symmetry coordinate s, sorted by species; symIrreps holds the
    // IrrepFlags word and symNorm 1/sqrt(sum of squares) of each row. Empty before
    // the first successful SYMCOORDS.
    std::int64_t symCoordCount = 0;
    std::vector<double> symCoefs;
    std::vector<std::int32_t> symIrreps;
    std::vector<double> symNorm;
    // The normal-coordinate analysis: force constants in internal coordinates
    // (fiCount x fiCount, millidyne per Angstrom for distances) and the blocks.
    std::int64_t fiCount = 0;
    std::vector<double> Fi;
    std::vector<VibSymBlock> symBlocks;
};

// The g-function of one pair of element kinds on the molecule's s grid.
struct GfFunc {
    std::vector<double> f;           // 2 f_a f_b (or 2 F_a F_b cos(eta_a - eta_b)) per grid point
    std::vector<double> y2;          // natural spline second derivatives of f over the grid
    std::int32_t npts = 0;           // the grid's size
    char sym1[2] = {' ', ' '};       // element symbols of the pair, a blank after one letter
    char sym2[2] = {' ', ' '};
    double Smin = 0.0;               // first and last grid value, 1/Angstrom
    double Smax = 0.0;
    double Step = 0.0;               // GFstep when the grid was built
};

// A grid index that the refinement's worker threads read and write concurrently
// while they look up values. It is only a starting hint, so a relaxed atomic word
// is enough; a record that moves takes the value along.
class LookupIndex {
public:
    LookupIndex() = default;
    LookupIndex(const LookupIndex& o) noexcept : v_(o.load()) {}
    LookupIndex& operator=(const LookupIndex& o) noexcept
    {
        store(o.load());
        return *this;
    }
    std::int64_t load() const { return v_.load(std::memory_order_relaxed); }
    void store(std::int64_t v) { v_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> v_{0};
};

// Scattering factors on the molecule's s grid.
struct MolScattering {
    std::vector<GfFunc> gfFuncs;     // one per pair of element kinds, in formula order
    std::int32_t gfFuncCount = 0;
    // Atom pair (both from 0, dummy atoms included) to g-function index, row-major
    // over ngfiAtoms x ngfiAtoms; -1 none. Empty when absent.
    std::vector<std::int32_t> Ngfi;
    std::int64_t ngfiAtoms = 0;
    std::int32_t sGridCount = 0;
    std::vector<double> sGrid;       // strictly increasing, 1/Angstrom
    std::vector<double> Iat;         // atomic intensity at each grid point
    std::int32_t scatReady = 0;      // 1 when the scattering factors are ready
    LookupIndex iatCachePos;         // grid index of the last successful look-up
    std::int64_t gfCachePos = 0;     // record of the last successful look-up by symbols
    double scatVoltage = 0.0;        // kV of the last calculation; 0 none
    std::int32_t scatElMethod = 0;   // EDElScatFacMethod of the last calculation
    std::int32_t scatInelMethod = 0; // EDInelScatFacMethod of the last calculation
};

// One point of an input potential curve: degrees and the unit of PotEUnits as read,
// radians and kJ/mol once the curve is approximated.
struct PotPoint {
    double x = 0.0;
    double V = 0.0;
};

// One coefficient of a potential function (refinable as parameter type 9): kJ/mol
// for an energy, radians for a Gaussian centre or width.
struct PotCoef {
    double value = 0.0;
    std::int64_t group = 0;          // 0 fixed, > 0 refined with the others of the group
    double sigma = 0.0;
    std::int32_t mcGroup = 0;
    double mcMin = 0.0;
    double mcMax = 0.0;
};

// The natural cubic spline through an approximated potential curve (type Spline),
// as 1-based tables: abscissae (radians), values (kJ/mol), second derivatives.
struct PotSplineData {
    RealVec x, V, y2;
};

// The potential function of a dynamic molecule and the state of its pseudoconformers.
struct MolPotential {
    std::int32_t DynRelaxPln = 0;    // coefficients of the polynomials in the coordinate
    std::int32_t PotType = 0;        // 1 Cos1, 2 Cos2, 3 Spline, 4 Gauss, 5 Polynom
    std::vector<PotPoint> PotCurve;  // the curve of POTENTIAL PTL1, in the order read
    PotSplineData PotSpline;         // type Spline only; empty otherwise
    std::vector<PotCoef> potCoefs;   // PotCoefNum records once a POTENTIAL read them
    std::int32_t PotCoefNum = 0;
    double DynPartSum = 0.0;         // partition sum of the pseudoconformers
    // The basic pseudoconformers (indices of children) by ascending coordinate.
    std::vector<std::int64_t> DynBasicOrder;
    std::int32_t DynGeomDone = 0;    // 1 once the added pseudoconformers have geometry
    std::int32_t DynVibrDone = 0;    // ... their GED terms
    std::int32_t DynGfunDone = 0;    // ... their scattering data
    std::int32_t potReady = 0;       // 1 once a POTENTIAL command succeeded; never cleared
    std::int32_t DynImolModel = 0;   // 1 sum over pseudoconformers, 2 integration
};

// Rotational-constant data of one principal axis, all in MHz.
struct RotConstAxis {
    double expValue = 0.0;
    double expStdev = 0.0;
    double pdfP1 = 0.0;
    double pdfP2 = 0.0;
    std::int32_t pdfType = 0;        // 1 snormal
    double model = 0.0;
    double rrpatm = 0.0;             // rigid-rotor constant of the current geometry
    double vibCorr = 0.0;
    double elCorr = 0.0;
    double gValue = 0.0;             // diagonal element of the rotational g tensor
    double gShift = 0.0;             // relative shift of gValue
};

// Clears the axis; standard deviation 1.0 and distribution snormal.
void RotConstAxisInit(RotConstAxis& axis);

struct MolRotation {
    std::int32_t RotConstModel = 0;  // 1 rrpatm, 2 rrpatm-vibc, 3 rrpatm-elc1-vibc
    RotConstAxis rotA, rotB, rotC;
};

// Derivatives of one refined group kept in a molecule during a refinement.
struct DerivEntry {
    // Rows 1..atoms-1 (row 0 empty), row hi holding hi values: d r(hi, lo) / d group
    // for lo < hi, atoms counted with dummies. Empty unless the group moves the
    // molecule's z-matrix.
    std::vector<std::vector<double>> pairDeriv;
    double weightDeriv = 0.0;        // d weight / d group of a pseudoconformer
};

// The grid index of each point of one chunk of a refinement on the molecule's s grid.
struct ChunkMap {
    std::vector<std::int64_t> gridIndex;
};

// Work storage of the refinement: made when a refinement sets up its model and
// released when it ends.
struct MolRefineStore {
    std::int64_t groupCount = 0;     // refined groups when the entries were made
    std::vector<DerivEntry> entries; // one per refined group, in group order
    std::vector<ChunkMap> chunkMaps; // one per chunk of points
    std::vector<std::int32_t> restrGroups;  // groups that move the restraints
    std::vector<std::vector<double>> restrDeriv;  // [restraint][position in restrGroups]
};

// One real atom as the symmetry search sees it.
struct SymAtom {
    double x = 0.0, y = 0.0, z = 0.0;  // Angstrom
    double mass = 0.0;
    std::int32_t atom = 0;           // index in the molecule's atom arrays, dummies counted
};

struct SymElement;
// Maps a point with its mass to its image under the element.
using SymTransform = void (*)(const SymElement& el, const SymAtom& src, SymAtom& dst);

// One symmetry operation of a molecule.
struct SymElement {
    std::int64_t type = 0;           // SymElementType
    std::vector<std::int64_t> perm;  // entry i: the atom onto which atom i goes; -1 unassigned
    std::int64_t order = 0;          // 0 infinite axis, 1 identity and molecular plane
    std::int64_t power = 1;          // of the base element for a secondary element
    std::int64_t paramCount = 0;     // 4 inversion and planes, 7 axes, 0 otherwise
    std::int64_t secondary = 0;      // 1 for powers and inverses
    std::int64_t classIndex = 0;     // class number from 1; 0 before classes are found
    std::int64_t charColumn = -1;    // column of the class in the character table
    double deviation = 0.0;          // largest distance of an image from its partner
    // Planes: normal . x = distance. Centre and axes: the point distance * normal.
    double distance = 0.0;
    double normal[3] = {0.0, 0.0, 0.0};
    double direction[3] = {0.0, 0.0, 0.0};  // unit vector along an axis
    SymTransform transform = nullptr;  // none for the identity and secondary elements
};

// Symmetry: the result of the last point-group determination.
// The real atoms of a symmetry search sorted into boxes whose edges are no shorter
// than the reach of the look-ups the grid serves, so that a look-up reads only the
// boxes around its point.
struct SymAtomGrid {
    std::int64_t atomCount = 0;         // atoms it was made for
    double reach = 0.0;                 // the distance it was made for, with a rounding margin
    double lo[3] = {0.0, 0.0, 0.0};     // lower corner of the first box
    double edge[3] = {0.0, 0.0, 0.0};   // box edges, Angstrom (0: one box along the axis)
    std::int64_t dim[3] = {0, 0, 0};    // boxes along each axis
    std::vector<std::int32_t> first;    // the atoms of box b: order[first[b] .. first[b + 1])
    std::vector<std::int32_t> order;    // atom indices by box, ascending within a box
    double mid[3] = {0.0, 0.0, 0.0};    // mean of the atom positions
    double radius = 0.0;                // largest distance of an atom from mid
};

struct SymState {
    std::int64_t atomCount = 0;
    std::vector<SymAtom> atoms;
    double centre[3] = {0.0, 0.0, 0.0};  // unweighted mean of the atom positions
    std::vector<double> centreDist;  // squared distance of each atom from the centre
    std::vector<SymElement> primary;
    std::vector<SymElement> secondary;
    std::optional<SymElement> molPlane;  // the plane holding every atom, when found
    double sameAtomTol = 0.0;        // Angstrom
    double primaryTol = 0.0;         // Angstrom
    double finalTol = 0.0;           // Angstrom
    double symTol = 0.0;             // the setting SymTol the atoms were searched at
    std::int64_t maxAxisOrder = 0;
    std::int64_t pointGroupRow = -1; // row of the point-group table, -1 before a determination
    double candidateTol = 0.0;       // the primary tolerance as the candidate screens use it
    bool likeApart = false;          // no two like atoms within twice the final tolerance
    SymAtomGrid grid;                // partner look-up of the build, made by SymInit
    SymAtomGrid finalGrid;           // look-up of atoms within the final tolerance, made by SymInit

    std::int32_t primaryCount() const { return static_cast<std::int32_t>(primary.size()); }
    std::int32_t secondaryCount() const { return static_cast<std::int32_t>(secondary.size()); }
};

// Thermodynamic model of the molecule.
struct MolThermo {
    std::int32_t ThermoModel = 0;    // 1 sRRHO, 2 msRRHO-1, 3 msRRHO-2
    double ThermoFreqScale = 0.0;
    double ThermoFreqCutoff = 0.0;
    double ThermoMSRRHOWcutoff1 = 0.0;
    double ThermoMSRRHOWalpha1 = 0.0;
    double ThermoMSRRHOWcutoff2 = 0.0;
    double ThermoMSRRHOWalpha2 = 0.0;
};

// Lists of geometric parameters and atom pairs given in the input.
struct MolGeomLists {
    // Atom pairs forced to be bonds, counted from 0.
    std::vector<std::int32_t> genBondsA, genBondsB;
    // PRTGEOM list: geometric parameters whose values the reports print.
    std::vector<GeomPrm> prtGeom;
    // VIBINTC list: internal coordinates of the vibrational analysis.
    std::vector<GeomPrm> vibInt;
    // RESTRGEOM list: restraints of the refinement (target, standard deviation).
    std::vector<GeomPrm> restrGeom;
    // CONFGEOM list: the conformational basin (lower and upper bound).
    std::vector<GeomPrm> confGeom;
    std::int32_t GenBondsInclude() const { return static_cast<std::int32_t>(genBondsA.size()); }
};

struct Molecule {
    // Identity and formula.
    std::string name;                // compared exactly by MolFind
    MolRole role = MolRoleGlobal;
    MolKind kind = MolKindStatic;
    std::string formula;             // as written
    std::vector<FormulaItem> formulaItems;

    // Mole fraction and molecule-level settings.
    double molx = 0.0;               // mole fraction in the mixture
    std::int32_t MCvarx = 0;
    double MCxMin = 0.0;
    double MCxMax = 0.0;
    std::int32_t varx = 0;           // refinement group of molx, 0 fixed
    double molxSigma = 0.0;
    std::int32_t SpinMult = 0;
    double ElEnergy = 0.0;
    std::int32_t MCwriteXYZ = 0;

    MolAtoms atoms;
    MolZmatrix zm;
    MolVibration vib;
    MolScattering scat;
    MolTermBlock terms;

    // Pseudoconformer tree. A record owns its children; parent is not owned.
    std::uint64_t pcnum = 0;         // pseudoconformers, basic plus added
    std::int32_t basicPsconfCount = 0;
    std::string psconfs;             // names of the basic pseudoconformers joined by ','
    std::vector<Molecule> children;  // basic ones first, in list order, then the added ones
    Molecule* parent = nullptr;      // the dynamic molecule or the molecule of an isotopologue
    std::int32_t allsing = 0;        // statistical weight given to every pseudoconformer
    std::int32_t sing = 0;           // statistical weight of this pseudoconformer

    MolPotential pot;

    // Isotopologues, in list order.
    std::string isotopologues;       // names joined by ','
    std::vector<Molecule> isotopologueArray;

    MolRotation rot;
    MolRefineStore refine;
    SymState sym;
    MolThermo thermo;
    MolGeomLists lists;

    int formulaItemCount() const { return static_cast<int>(formulaItems.size()); }
    int isotopologueCount() const { return static_cast<int>(isotopologueArray.size()); }

    Molecule() = default;
    // Children keep pointers to their parent: a record is never copied.
    Molecule(const Molecule&) = delete;
    Molecule& operator=(const Molecule&) = delete;
    Molecule(Molecule&&) = default;
    Molecule& operator=(Molecule&&) = default;
};

// The molecules of the BASE list, in list order. Entries never move while the list
// exists: other records keep pointers to them.
extern std::vector<Molecule> MolList;
int MolListCount();

// Clears every field, then sets the defaults of a new record.
void MolInit(Molecule& mol);
// n new records with the defaults of MolInit, each constructed once.
std::vector<Molecule> MolNewRecords(std::size_t n);
// Makes the list of n fresh records with mole fraction 1/n each; n = 0 makes none.
void MolAllocAll(int n);
// Depth-first search by exact name: the root, its isotopologues, its pseudoconformers,
// each searched the same way; a null root searches every molecule of the list.
// Null when nothing matches.
Molecule* MolFind(Molecule* root, const char* name);
// The molecule that word i of a command line names; when there is none, the log
// gets "%s: Warning, molecule '%s' has not been defined!" and the result is null
// (the command is then skipped).
Molecule* MolOfCommand(const InpLine& line, int i);
// The record itself when static; for a dynamic one the first static record depth
// first over its pseudoconformers; null otherwise.
Molecule* MolFirstStatic(Molecule* mol);
// Null while the list is empty; else MolFirstStatic of mol, or of the first molecule
// of the list when mol is null.
Molecule* MolFirstStaticOrFirst(Molecule* mol);
// The z-matrix reader tells a dynamic molecule that one of its pseudoconformers got
// a z-matrix. The dynamic model lives a layer above and registers its routine here
// at start-up; without it nothing happens.
using MolDynFn = void (*)(Molecule* dynamic);
void SetMolDynHook(MolDynFn zmatrixRead);
void MolDynZmatrixRead(Molecule* dynamic);
// Releases everything the record owns, children first, and clears it to zero.
// Safe on a null or already cleared record.
void MolFree(Molecule* mol);
// The scattering block is released and indexed by the scattering code, a layer
// above, which registers its two routines here at start-up: MolFree calls the
// release, and the z-matrix reader calls MolGfMatrix once the atoms exist.
using MolScatFn = void (*)(Molecule* mol);
void SetMolScatHooks(MolScatFn freeScat, MolScatFn gfMatrix);
// The atom-pair table of the g-functions (GfMatrix); nothing before start-up.
void MolGfMatrix(Molecule* mol);
// Releases every molecule of the list and the list itself.
void MolFreeAll();
