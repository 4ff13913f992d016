// Cartesian coordinates from the z-matrix (card by card in the build order) and the
// inverse, z-matrix values from coordinates.
#include "molecule/zmxyz.h"

#include <cmath>

#include "core/fatal.h"
#include "core/log.h"
#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "numerics/machar.h"

namespace {
// Trilateration: a component of the line direction below this is taken as zero.
constexpr double PlaceAxisTol = 1e-6;
// A negative discriminant this small is rounding of an atom in the reference plane.
constexpr double PlaceDiscTol = 1e-8;
// Smallest |e w1| relative to |g| for which g / (e w1) gives the second root.
constexpr double PlaceRootTol = 1e-300;
// Linear fragments of variant +-4 placements.
constexpr double LinearTol = 1e-7;
// A negative b^2 - x^2 this small (relative) is rounding of a straight third atom.
constexpr double ThirdAtomTol = 1e-8;
// Allowed miss of ZmCheckPlacement on a squared distance.
constexpr double PlaceCheckTol = 0.001;

// Plain 3-vector for the placement arithmetic. Index 0 is x, 1 is y and any other index is z, so a
// loop over 0..2 reaches each component once.
struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    double& operator[](int c) { return c == 0 ? x : (c == 1 ? y : z); }
    double operator[](int c) const { return c == 0 ? x : (c == 1 ? y : z); }
};
Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(double s, Vec3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Norm(Vec3 a)
{
    return std::sqrt(Dot(a, a));
}

// Reads atom a's coordinates from the three coordinate arrays of mol.atoms. a is not range-checked
// here.
Vec3 Pos(const Molecule& mol, int a)
{
    return {mol.atoms.x[a], mol.atoms.y[a], mol.atoms.z[a]};
}
void SetPos(Molecule& mol, int a, Vec3 p)
{
    mol.atoms.x[a] = p.x;
    mol.atoms.y[a] = p.y;
    mol.atoms.z[a] = p.z;
}

// The value of a parameter of the family a slot of the given type indexes.
double SlotValue(const Molecule& mol, std::int32_t type, std::int32_t index)
{
    // The slot type selects the family through ZmFamilyOf. The message shows the index counted
    // from 1, so index 0 prints as 1.
    const ZmFamily& f = ZmFamilyOf(mol, type);
    if (index < 0 || static_cast<std::size_t>(index) >= f.values.size())
        Fatal(Msg("Spesr> Invalid parameter index %d of slot type %d.", index + 1, type));
    return f.values[static_cast<std::size_t>(index)];
}

// A reference atom of a line; one outside the molecule ends the run.
int Ref(const Molecule& mol, std::int32_t ref, int card)
{
    // ref is 0-based; the message shows it counted from 1, together with the card number.
    if (ref < 0 || ref >= mol.atoms.atomCount)
        Fatal(Msg("Spesr> Invalid reference atom %d in card %d.", ref + 1, card));
    return ref;
}

// Every value must be finite and inside the range the placement handles.
void CheckFamily(const ZmFamily& f, std::int64_t n, const char* what, double limit)
{
    // The loop stops at n or at the end of values, whichever comes first, so a family shorter than
    // its count is checked only as far as it goes. NaN and infinities fail through isfinite.
    for (std::int64_t i = 0; i < n && static_cast<std::size_t>(i) < f.values.size(); i++) {
        const double v = f.values[static_cast<std::size_t>(i)];
        if (!std::isfinite(v) || std::fabs(v) > limit)
            Fatal(Msg("Spesr> %s parameter %ld (%s) is out of range (%e).", what,
                      static_cast<long>(i + 1), f.names[static_cast<std::size_t>(i)].c_str(), v));
    }
}

void DumpLine(const Molecule& mol, int a)
{
    const auto& s = mol.atoms.atomSymbols[a];
    // Shows the atom counted from 1, the first two characters of its symbol and its three
    // coordinates.
    LogMsg("%4d  %c%c  % 14.10f % 14.10f % 14.10f\n", a + 1, s[0], s[1], mol.atoms.x[a],
           mol.atoms.y[a], mol.atoms.z[a]);
}

// placed is how many atoms of the build order are dumped. PlaceLater passes its card number minus
// one, which covers the atoms placed before the failing card.
[[noreturn]] void DumpFatal(const Molecule& mol, std::int64_t placed, const char* message)
{
    std::string text = message;  // the dump reuses the message buffer
    MolDumpXyz(mol, placed);
    Fatal(text.c_str());
}

// The atom at distance b from P3 with angle A at P3 (towards P2) and dihedral D
// about P3-P2 relative to P1; u is the unit vector P2->P3, v the unit vector
// perpendicular to it towards P1.
Vec3 PlaceDihedral(Vec3 p2, double d23, Vec3 u, Vec3 v, double b, double A, double D)
{
    // h is the new atom's distance from the P2-P3 line, and t its position along u measured from
    // P2, b cos A short of P3. For example, A = 90 degrees and D = 0 give P3 + b v.
    const double h = b * std::sin(A);
    const double t = d23 - b * std::cos(A);
    // cos D moves the atom towards P1 within the plane of P1, P2 and P3; sin D moves it out of
    // that plane along u x v.
    return p2 + t * u + (h * std::cos(D)) * v + (h * std::sin(D)) * Cross(u, v);
}

void LogBaseAtoms(const Molecule& mol, int atom, int ref1, int ref2, int ref3, double s1,
                  double s2, double s3)
{
    // s1, s2 and s3 are squared target distances. The r column shows their roots, with negative
    // values shown as 0.
    LogMsg("Base atoms (No, x, y, z, r-to-%d): \n", atom + 1);
    const int refs[3] = {ref1, ref2, ref3};
    const double s[3] = {s1, s2, s3};
    for (int r = 0; r < 3; r++)
        LogMsg("%4d % 3.8f  % 3.8f  % 3.8f  % 3.8f\n", refs[r] + 1, mol.atoms.x[refs[r]],
               mol.atoms.y[refs[r]], mol.atoms.z[refs[r]], std::sqrt(s[r] > 0.0 ? s[r] : 0.0));
}

// The third atom of the build order: in-plane coordinates from its two partners.
void PlaceThird(Molecule& mol, int atom, const ZmLine& L)
{
    const MolZmatrix& zm = mol.zm;
    // q0 and q1 are the first two atoms of the build order, which Spesr has already placed in this
    // pass.
    const int q0 = zm.zmOrder[0];
    const int q1 = zm.zmOrder[1];
    const int r3 = Ref(mol, L.ref3, 3);
    // Only range-checked here; ref2 enters below only through the comparison with q1.
    Ref(mol, L.ref2, 3);
    // bondedQ0: the new atom's slot-3 distance is to q0, which sits at the origin of the in-plane
    // axis. Otherwise the geometry is measured from r3's position on that axis.
    const bool bondedQ0 = L.ref2 == q1 && L.ref3 == q0;
    // The first two atoms lie at the origin and on the x axis unless a Cartesian or
    // centroid line put them elsewhere; then the triangle is built in the frame of
    // the first two atoms, with in-plane distances measured in that frame.
    const bool frame =
        zm.zmLines[q0].kind != ZmLineInternal || zm.zmLines[q1].kind != ZmLineInternal;
    const Vec3 d = Pos(mol, q1) - Pos(mol, q0);
    const double len = Norm(d);
    // In the moved frame, a zero q0-q1 distance leaves no axis to build on, so both atoms are
    // dumped before the run ends.
    if (frame && len == 0.0) {
        LogMsg("%s> Dumping successfully calculated Cartesian coordinates of atoms ...\n",
               mol.name.c_str());
        DumpLine(mol, q0);
        DumpLine(mol, q1);
        Fatal(Msg("XYZ> Atoms %d and %d are to close to each other!", q0 + 1, q1 + 1));
    }
    // X and Xr3 are the axis positions of q1 and r3. In the fixed frame they are the atoms' x
    // coordinates; in the moved frame they are 0 for q0 and len for any other r3.
    const double X = frame ? len : mol.atoms.x[q1];
    const double Xr3 = frame ? (r3 == q0 ? 0.0 : len) : mol.atoms.x[r3];

    double xx = 0.0, yy = 0.0;
    const double b = SlotValue(mol, L.slotType3, L.slotPrm3);
    // Variant 0: slot 3 is a bond length b and slot 2 an angle A in radians. For example, b = 1
    // and A = pi/2 bonded to q0 give about (0, 1).
    if (L.variant == 0) {
        const double A = SlotValue(mol, L.slotType2, L.slotPrm2);
        xx = bondedQ0 ? b * std::cos(A) : Xr3 - b * std::cos(A);
        yy = b * std::sin(A);
    } else {
        // Other variants: slot 2 is a second distance c, and the atom is trilaterated in the plane
        // from the atom at the origin and the atom base away on the axis.
        const double c = SlotValue(mol, L.slotType2, L.slotPrm2);
        const double base = bondedQ0 ? X : Xr3;
        // A base that vanishes relative to the two distances would make the division by 2 base
        // below blow up.
        if (std::fabs(base) <= MathInfo.eps * (std::fabs(b) + std::fabs(c)))
            Fatal(Msg("Atoms %d and %d are too close to each other.\n", q0 + 1, q1 + 1));
        const double far = bondedQ0 ? b : c;   // distance to the atom at the origin
        const double near = bondedQ0 ? c : b;  // distance to the atom on the axis
        // The law of cosines projected on the axis. For example, base = 2 and far = near = sqrt 2
        // give xx = 1 and h2 = 1, so yy = 1.
        xx = (base * base + far * far - near * near) / (2.0 * base);
        double h2 = far * far - xx * xx;
        // A small negative h2, relative to far^2, is rounding of a straight arrangement and
        // becomes 0. A larger one means the distances cannot close a triangle, so the two placed
        // atoms are dumped and the run ends.
        if (h2 < 0.0) {
            if (h2 < -ThirdAtomTol * (far * far)) {
                MolDumpXyz(mol, 2);
                Fatal(Msg("Error in calculation of xyz coords (atom %d)", 3));
            }
            h2 = 0.0;
        }
        yy = std::sqrt(h2);
    }
    // In the fixed frame the atom lies in the xy plane with z = 0.
    if (!frame) {
        SetPos(mol, atom, {xx, yy, 0.0});
        return;
    }
    // e1 runs along q0->q1, and e2 is a unit vector in the xy plane perpendicular to it: (-dy/dx,
    // 1, 0) has zero dot product with d. When d.x is about zero, d lies in the yz plane and the x
    // axis serves as e2.
    const Vec3 e1 = (1.0 / len) * d;
    Vec3 e2{1.0, 0.0, 0.0};
    if (std::fabs(d.x) > MathInfo.eps * len) {
        e2 = {-d.y / d.x, 1.0, 0.0};
        e2 = (1.0 / Norm(e2)) * e2;
    }
    SetPos(mol, atom, Pos(mol, q0) + xx * e1 + yy * e2);
}

// Atoms from the fourth card on (card number k).
void PlaceLater(Molecule& mol, int atom, const ZmLine& L, int k)
{
    // All three references are range-checked before any coordinate is read.
    const int r1 = Ref(mol, L.ref1, k);
    const int r2 = Ref(mol, L.ref2, k);
    const int r3 = Ref(mol, L.ref3, k);
    const Vec3 p1 = Pos(mol, r1), p2 = Pos(mol, r2), p3 = Pos(mol, r3);
    const double b = SlotValue(mol, L.slotType3, L.slotPrm3);
    const double eps = MathInfo.eps;

    switch (L.variant) {
    case 0: {
        // Variant 0: bond b to P3, angle A at P3 and dihedral D. The frame u, v is built from the
        // three placed references.
        const double d12 = Norm(p1 - p2);
        if (d12 < eps)
            Fatal(Msg("Zmat> Card %d: atoms %d and %d are to close to each other!", k, r1 + 1,
                      r2 + 1));
        const double d23 = Norm(p2 - p3);
        if (d23 < eps)
            Fatal(Msg("Zmat> Card %d: atoms %d and %d are to close to each other!", k, r2 + 1,
                      r3 + 1));
        const double d13 = Norm(p1 - p3);
        // t is the cosine of the angle at P2 between P1 and P3, by the law of cosines. a is then
        // the component of P1 - P2 along u, and s is the sine of that angle.
        const double t = (d12 * d12 + d23 * d23 - d13 * d13) / (2.0 * d12 * d23);
        double a = 0.0, s = 0.0;
        // Rounding can push t beyond +-1. The clamp puts P1 on the axis with s = 0, which the
        // linear-fragment test below then rejects.
        if (t < -1.0)
            a = -d12;
        else if (t > 1.0)
            a = d12;
        else {
            a = t * d12;
            s = std::sqrt(1.0 - t * t);
        }
        const double h1 = s * d12;
        if (std::fabs(d23) < 10.0 * eps)
            DumpFatal(mol, k - 1,
                      Msg("CXYZ> Could't calc xyz for %d atom: atoms %d,%d to close to each other!",
                          atom + 1, r2 + 1, r3 + 1));
        const Vec3 u = (1.0 / d23) * (p3 - p2);
        if (std::fabs(h1) < 10.0 * eps)
            DumpFatal(mol, k - 1,
                      Msg("CXYZ> Linear fragment %d-%d-%d can't be used to define atom %d \n",
                          r1 + 1, r2 + 1, r3 + 1, atom + 1));
        // v is the unit part of P1 - P2 perpendicular to u, pointing towards P1.
        const Vec3 v = (1.0 / h1) * (p1 - p2 - a * u);
        const double A = SlotValue(mol, L.slotType2, L.slotPrm2);
        // mult1 scales the stored dihedral; XyzToZm divides by it on the way back.
        const double D = SlotValue(mol, L.slotType1, L.slotPrm1) * L.mult1;
        SetPos(mol, atom, PlaceDihedral(p2, d23, u, v, b, A, D));
        return;
    }
    case 1: case -1: case 2: case -2: case 3: case -3: {
        // Variants +-1 to +-3 turn their slots into squared distances s1, s2 and s3 from r1, r2
        // and r3. ZmPlaceAtom then finds the position, and the sign of the variant picks the
        // mirror image.
        double s1 = 0.0, s2 = 0.0;
        const double s3 = b * b;
        const double v1 = SlotValue(mol, L.slotType1, L.slotPrm1);
        const double v2 = SlotValue(mol, L.slotType2, L.slotPrm2);
        // +-1: v1 and v2 are angles at P3 towards P1 and P2. Each one, with the bond b, gives the
        // far side of its triangle by the law of cosines.
        if (L.variant == 1 || L.variant == -1) {
            const double d13 = Norm(p1 - p3), d23 = Norm(p2 - p3);
            s1 = d13 * d13 + b * b - 2.0 * d13 * b * std::cos(v1);
            s2 = d23 * d23 + b * b - 2.0 * d23 * b * std::cos(v2);
        } else if (L.variant == 2 || L.variant == -2) {
            // +-2: v2 is the distance to P2 and v1 the angle at P2 towards P1.
            const double d12 = Norm(p1 - p2);
            s1 = d12 * d12 + v2 * v2 - 2.0 * d12 * v2 * std::cos(v1);
            s2 = v2 * v2;
        } else {
            // +-3: v1 and v2 are the distances to P1 and P2 themselves.
            s1 = v1 * v1;
            s2 = v2 * v2;
        }
        if (ZmPlaceAtom(atom, r1, r2, r3, L.variant, mol, s1, s2, s3) != 0)
            DumpFatal(mol, k - 1, Msg("Error in calculation of xyz coords (atom %d)", k));
        return;
    }
    case 4: case -4: {
        // Variant +-4: a distance c to P2 takes the place of the angle at P3, alongside the bond b
        // and the dihedral D. The angle is recovered from the three lengths and the variant 0
        // construction is used.
        const double d12 = Norm(p1 - p2), d23 = Norm(p2 - p3);
        if (d12 < LinearTol || d23 < LinearTol) DumpFatal(mol, k - 1, "Spesr> Linear fragment!");
        const double ang = MolAngle(r1, r2, r3, mol);
        const double sn = std::sin(ang), cs = std::cos(ang);
        // d12 sin(ang) is the length of the part of P1 - P2 perpendicular to the P2-P3 line; below
        // LinearTol no v can be formed.
        if (std::fabs(d12 * sn) < LinearTol) DumpFatal(mol, k - 1, "Spesr> Linear fragment!");
        const Vec3 u = (1.0 / d23) * (p3 - p2);
        const Vec3 v = (1.0 / (d12 * sn)) * (p1 - p2 - (d12 * cs) * u);
        const double c = SlotValue(mol, L.slotType2, L.slotPrm2);
        // A zero bond leaves the angle at P3 undefined.
        if (std::fabs(b) <= MathInfo.eps * d23)
            DumpFatal(mol, k - 1, Msg("Error in calculation of xyz coords (atom %d)", k));
        // Cosine of the angle at P3 in the triangle P2, P3, atom. For example, d23 = 1, b = 1 and
        // c = sqrt 2 give 0, a right angle. Outside [-1, 1] the three lengths form no triangle.
        const double cA = (d23 * d23 + b * b - c * c) / (2.0 * d23 * b);
        if (cA < -1.0 || cA > 1.0)
            DumpFatal(mol, k - 1, Msg("Error in calculation of xyz coords (atom %d)", k));
        const double D = SlotValue(mol, L.slotType1, L.slotPrm1) * L.mult1;
        SetPos(mol, atom, PlaceDihedral(p2, d23, u, v, b, std::acos(cA), D));
        return;
    }
    default: Fatal(Msg("Spesr> Unknown type of zm line (sgn=%d).", L.variant));
    }
}
} // namespace

void Spesr(Molecule& mol)
{
    MolZmatrix& zm = mol.zm;
    // Rebuilds the coordinates in the build order from the current parameter values. The sizes
    // must match atomCount, and every value passes the range checks before any atom moves.
    const std::int64_t n = mol.atoms.atomCount;
    if (n <= 0 || zm.zmLines.size() != static_cast<std::size_t>(n) ||
        zm.zmOrder.size() != static_cast<std::size_t>(n) ||
        mol.atoms.x.size() != static_cast<std::size_t>(n))
        Fatal(Msg("Spesr> The z-matrix of %s is not complete.", mol.name.c_str()));
    CheckFamily(zm.bond, zm.nBond, "Bond", ZmDistanceMax);
    CheckFamily(zm.angle, zm.nAngle, "Angle", ZmAngleMax);
    CheckFamily(zm.dihedral, zm.nDihedral, "Dihedral", ZmAngleMax);
    CheckFamily(zm.cart, zm.nCart, "Cartesian", ZmDistanceMax);

    for (std::int64_t k = 0; k < n; k++) {
        // Reference positions are read as they stand at this step, so an atom later in zmOrder
        // contributes its previous coordinates.
        const int atom = zm.zmOrder[static_cast<std::size_t>(k)];
        if (atom < 0 || atom >= n)
            Fatal(Msg("Spesr> Invalid atom %d in the build order.", atom + 1));
        const ZmLine& L = zm.zmLines[static_cast<std::size_t>(atom)];
        const int card = static_cast<int>(k) + 1;
        // Cartesian lines take three values of slot type 0, each times its multiplier, wherever
        // they sit in the order.
        if (L.kind == ZmLineCartesian) {
            SetPos(
                mol, atom,
                {SlotValue(mol, 0, L.cartPrm(0)) * L.cartMult(0), SlotValue(mol, 0, L.cartPrm(1)) * L.cartMult(1),
                 SlotValue(mol, 0, L.cartPrm(2)) * L.cartMult(2)});
            continue;
        }
        if (L.kind == ZmLineCentroid) {
            // A centroid is the mean of the listed atoms' positions at this step; each listed atom
            // is range-checked first.
            if (L.centroidAtoms.empty())
                Fatal(Msg("Spesr> Centroid atom %d has no atoms to average.", atom + 1));
            Vec3 sum;
            for (std::int32_t c : L.centroidAtoms) sum = sum + Pos(mol, Ref(mol, c, card));
            SetPos(mol, atom, (1.0 / static_cast<double>(L.centroidAtoms.size())) * sum);
            continue;
        }
        // The first atom of the order goes to the origin unless its line is Cartesian or a
        // centroid.
        if (k == 0) {
            SetPos(mol, atom, {});
            continue;
        }
        // Line kinds other than these three leave the atom where it is.
        if (L.kind != ZmLineInternal) continue;
        if (k == 1) {
            const int q0 = zm.zmOrder[0];
            // The second atom lies at distance b from the first along +x. The position is written
            // before a zero b ends the run.
            const double b = SlotValue(mol, L.slotType3, L.slotPrm3);
            SetPos(mol, atom, Pos(mol, q0) + Vec3{b, 0.0, 0.0});
            if (b == 0.0)
                Fatal(Msg("Atoms %d and %d are too close to each other.\n", q0 + 1, atom + 1));
            continue;
        }
        if (k == 2) {
            PlaceThird(mol, atom, L);
            continue;
        }
        PlaceLater(mol, atom, L, card);
    }
}

// Trilateration of the point at squared distances s1, s2 and s3 from ref1, ref2 and ref3.
// Subtracting the pivot's sphere from the other two gives two planes, whose line meets the pivot
// sphere in up to two points. Returns 0 when placed, 2 when the spheres do not meet (logged) and 1
// when no pivot gives a usable line.
int ZmPlaceAtom(int atom, int ref1, int ref2, int ref3, int variant, Molecule& mol, double s1,
                double s2, double s3)
{
    const Vec3 P[3] = {Pos(mol, ref1), Pos(mol, ref2), Pos(mol, ref3)};
    // Negative squared distances count as 0.
    const double S[3] = {s1 > 0.0 ? s1 : 0.0, s2 > 0.0 ? s2 : 0.0, s3 > 0.0 ? s3 : 0.0};
    // Pivots in the order P2, P1, P3; the other two give the plane equations.
    const int pivots[3][3] = {{1, 0, 2}, {0, 1, 2}, {2, 0, 1}};
    for (const auto& pv : pivots) {
        const Vec3 pp = P[pv[0]], pa = P[pv[1]], pb = P[pv[2]];
        const double sp = S[pv[0]], sa = S[pv[1]], sb = S[pv[2]];
        const Vec3 u = pa - pp, v = pb - pp;
        // From |X - pp|^2 = sp and |X - pa|^2 = sa it follows that X . u = ca; likewise X . v =
        // cb.
        const double ca = (Dot(pa, pa) - Dot(pp, pp) + sp - sa) / 2.0;
        const double cb = (Dot(pb, pb) - Dot(pp, pp) + sp - sb) / 2.0;
        const Vec3 nrm = Cross(u, v);
        int f = -1;
        // f is the first of z, y and x where the line direction nrm is large enough to divide by.
        // A pivot without such a component is passed over.
        for (int c : {2, 1, 0})
            if (std::fabs(nrm[c]) >= PlaceAxisTol) {
                f = c;
                break;
            }
        if (f < 0) continue;
        // The line of both planes: X0 (coordinate f = 0) plus w times nrm / nrm_f.
        const int p = (f + 1) % 3, q = (f + 2) % 3;
        Vec3 x0, m;
        // Cramer's rule on the two plane equations with X[f] = 0; nrm[f] is their determinant
        // because f, p, q are cyclic.
        x0[p] = (ca * v[q] - u[q] * cb) / nrm[f];
        x0[q] = (u[p] * cb - v[p] * ca) / nrm[f];
        m[p] = nrm[p] / nrm[f];
        m[q] = nrm[q] / nrm[f];
        m[f] = 1.0;
        const Vec3 r0 = x0 - pp;
        // Putting X = x0 + w m into the pivot sphere gives e w^2 + 2 fq w + g = 0, and D is its
        // quarter discriminant.
        const double e = Dot(m, m), fq = Dot(r0, m), g = Dot(r0, r0) - sp;
        double D = fq * fq - e * g;
        // A negative D smaller in size than PlaceDiscTol is taken as rounding of a tangent line
        // and is used as |D|.
        if (D < 0.0) {
            if (std::fabs(D) >= PlaceDiscTol) {
                LogPrint("\n");
                LogMsg("Error in calculation of xyz coords (atom %d)\n", atom + 1);
                LogMsg("     because of incongruous parameters. (SQ=%1.3e)\n", D);
                LogBaseAtoms(mol, atom, ref1, ref2, ref3, s1, s2, s3);
                return 2;
            }
            D = std::fabs(D);
        }
        // w1 is the root of larger size: sqrt(D) is taken with the sign of -fq, so the sum does
        // not cancel.
        const double w1 = fq >= 0.0 ? (-fq - std::sqrt(D)) / e : (std::sqrt(D) - fq) / e;
        SetPos(mol, atom, x0 + w1 * m);
        const double T = MolTorsion(ref1, ref2, ref3, atom, mol);
        // variant > 0 requires a non-negative torsion and variant < 0 a non-positive one; the
        // first root is kept when it matches.
        if ((variant > 0 && T >= 0.0) || (variant < 0 && T <= 0.0)) return 0;
        // The second root from the product of the roots; when the first is too close
        // to 0 for that quotient, from the quadratic formula itself.
        const double den = e * w1;
        // By Vieta, w1 w2 = g / e.
        const double w2 = std::fabs(den) > std::fabs(g) * PlaceRootTol
                              ? g / den
                              : (fq >= 0.0 ? (std::sqrt(D) - fq) / e : (-fq - std::sqrt(D)) / e);
        SetPos(mol, atom, x0 + w2 * m);
        return 0;
    }
    // Reached only after all three pivots were passed over.
    LogPrint("\n");
    LogMsg("Error in calculation of xyz coords (atom %d)\n", atom + 1);
    LogBaseAtoms(mol, atom, ref1, ref2, ref3, s1, s2, s3);
    return 1;
}

void MolXyzRefresh(Molecule& mol)
{
    // Nothing is done unless the z-matrix changed. ZmChanged is cleared only after Spesr returns.
    if (!(mol.zm.zmFlags & ZmChanged)) return;
    Spesr(mol);
    // Marks the terms' geometry as changed and the coordinates as valid for the current z-matrix.
    mol.terms.termFlags |= TermsGeomChanged;
    mol.atoms.geomFlags |= GeomXyzValid;
    mol.zm.zmFlags &= ~ZmChanged;
}

void MolXyzRefreshAll(Molecule& mol)
{
    // Static molecules rebuild themselves and dynamic ones recurse into their children; other
    // kinds are left alone.
    if (mol.kind == MolKindStatic) {
        MolXyzRefresh(mol);
    } else if (mol.kind == MolKindDynamic) {
        for (Molecule& child : mol.children) MolXyzRefreshAll(child);
    }
}

void MolDumpXyz(const Molecule& mol, std::int64_t count)
{
    LogMsg("%s> Dumping successfully calculated Cartesian coordinates of atoms ...\n",
           mol.name.c_str());
    // Dumps the first count atoms of the build order, never beyond its length.
    for (std::int64_t k = 0; k < count && static_cast<std::size_t>(k) < mol.zm.zmOrder.size(); k++)
        DumpLine(mol, mol.zm.zmOrder[static_cast<std::size_t>(k)]);
}

void MolDumpXyzNonEmpty(const Molecule& mol, std::int64_t count)
{
    if (count > 0) MolDumpXyz(mol, count);
}

// Any squared distance from (x, y, z) to a reference that misses its target by more than
// PlaceCheckTol logs all three distances with sq and det, then ends the run. sq and det are only
// shown.
void ZmCheckPlacement(int atom, int ref1, int ref2, int ref3, const Molecule& mol, double s1,
                      double s2, double s3, double x, double y, double z, double sq, double det)
{
    const Vec3 p{x, y, z};
    const int refs[3] = {ref1, ref2, ref3};
    const double s[3] = {s1, s2, s3};
    double r2[3];
    bool bad = false;
    for (int r = 0; r < 3; r++) {
        const Vec3 d = p - Pos(mol, refs[r]);
        r2[r] = Dot(d, d);
        if (std::fabs(r2[r] - s[r]) > PlaceCheckTol) bad = true;
    }
    if (!bad) return;
    LogPrint("------------------------------------------------------------\n");
    LogMsg("Atom: %d Basic atoms: (%d,%d,%d) \n", atom + 1, ref1 + 1, ref2 + 1, ref3 + 1);
    LogMsg("R1^2 = %f (Input value = %f) \n", r2[0], s1);
    LogMsg("R2^2 = %f (Input value = %f) \n", r2[1], s2);
    LogMsg("R3^2 = %f (Input value = %f) \n", r2[2], s3);
    LogMsg("SQ: % 3.20f \n", sq);
    LogMsg("Det: % 3.20f \n", det);
    LogPrint("------------------------------------------------------------\n");
    Fatal("Too big error in calculating xyz coords!");
}

namespace {
// Unlike SlotValue, an index outside the family is ignored without any message.
void SetFamilyValue(Molecule& mol, std::int32_t type, std::int32_t index, double v)
{
    ZmFamily& f = ZmFamilyOf(mol, type);
    if (index >= 0 && static_cast<std::size_t>(index) < f.values.size())
        f.values[static_cast<std::size_t>(index)] = v;
}

void CartFromPos(Molecule& mol, const ZmLine& L, int a)
{
    // Inverse of the Cartesian line in Spesr: each coordinate is divided by its multiplier.
    SetFamilyValue(mol, 0, L.cartPrm(0), mol.atoms.x[a] / L.cartMult(0));
    SetFamilyValue(mol, 0, L.cartPrm(1), mol.atoms.y[a] / L.cartMult(1));
    SetFamilyValue(mol, 0, L.cartPrm(2), mol.atoms.z[a] / L.cartMult(2));
}
} // namespace

void XyzToZm(Molecule& mol)
{
    const MolZmatrix& zm = mol.zm;
    const std::int64_t n = mol.atoms.atomCount;
    // Mirrors Spesr card by card: each internal line gets back the distances, angles or dihedrals
    // it was built from, measured on the current coordinates.
    for (std::int64_t k = 0; k < n && static_cast<std::size_t>(k) < zm.zmOrder.size(); k++) {
        const int A = zm.zmOrder[static_cast<std::size_t>(k)];
        const ZmLine L = zm.zmLines[static_cast<std::size_t>(A)];
        if (L.kind == ZmLineCartesian) {
            CartFromPos(mol, L, A);
            continue;
        }
        // Centroid lines, other kinds and the first atom have no parameters to recover.
        if (L.kind != ZmLineInternal || k == 0) continue;
        SetFamilyValue(mol, ZmSlotDistance, L.slotPrm3, MolDist(A, L.ref3, mol));
        if (k == 1) continue;
        if (k == 2) {
            // Third atom: variant 0 stores an angle at ref3, any other variant a second distance
            // to ref2, the same slots PlaceThird reads.
            if (L.variant == 0)
                SetFamilyValue(mol, ZmSlotAngle, L.slotPrm2, MolAngle(A, L.ref3, L.ref2, mol));
            else
                SetFamilyValue(mol, ZmSlotDistance, L.slotPrm2, MolDist(A, L.ref2, mol));
            continue;
        }
        // Each variant writes back the slots PlaceLater reads for it. Dihedrals are divided by
        // mult1, undoing the multiplication at build time.
        switch (L.variant) {
        case 0:
            SetFamilyValue(mol, ZmSlotAngle, L.slotPrm2, MolAngle(A, L.ref3, L.ref2, mol));
            SetFamilyValue(mol, ZmSlotDihedral, L.slotPrm1,
                           MolTorsion(A, L.ref3, L.ref2, L.ref1, mol) / L.mult1);
            break;
        case 1: case -1:
            SetFamilyValue(mol, ZmSlotAngle, L.slotPrm2, MolAngle(A, L.ref3, L.ref2, mol));
            SetFamilyValue(mol, ZmSlotAngle, L.slotPrm1, MolAngle(A, L.ref3, L.ref1, mol));
            break;
        case 2: case -2:
            SetFamilyValue(mol, ZmSlotDistance, L.slotPrm2, MolDist(A, L.ref2, mol));
            SetFamilyValue(mol, ZmSlotAngle, L.slotPrm1, MolAngle(A, L.ref2, L.ref1, mol));
            break;
        case 3: case -3:
            SetFamilyValue(mol, ZmSlotDistance, L.slotPrm2, MolDist(A, L.ref2, mol));
            SetFamilyValue(mol, ZmSlotDistance, L.slotPrm1, MolDist(A, L.ref1, mol));
            break;
        case 4: case -4:
            SetFamilyValue(mol, ZmSlotDistance, L.slotPrm2, MolDist(A, L.ref2, mol));
            SetFamilyValue(mol, ZmSlotDihedral, L.slotPrm1,
                           MolTorsion(A, L.ref3, L.ref2, L.ref1, mol) / L.mult1);
            break;
        default: break;
        }
    }
}

void XyzToZmIfReady(Molecule* mol)
{
    // Runs only when the z-matrix has been made and the coordinates are valid; a null molecule is
    // ignored.
    if (mol && (mol->zm.zmFlags & ZmMade) && (mol->atoms.geomFlags & GeomXyzValid)) XyzToZm(*mol);
}
