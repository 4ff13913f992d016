// The periodic table: element symbols and atomic numbers, isotope masses and
// covalent radii.
//
// Isotope masses (amu) are those of the most abundant isotope of each element, or of
// its longest-lived one where none is stable (Tc 98, Pm 145, Po 209, ...), as listed
// by J. S. Coursey, D. J. Schwab and R. A. Dragoset, "Atomic Weights and Isotopic
// Compositions", NIST Physical Reference Data, from the atomic mass evaluation of
// G. Audi and A. H. Wapstra, Nucl. Phys. A 595 (1995) 409.
// Covalent radii (Angstrom) are the single-bond radii of P. Pyykko and M. Atsumi,
// Chem. Eur. J. 15 (2009) 186-197.
#include "molecule/periodic.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Symbols of Z = 1..103 (entry Z - 1), a blank after one-letter symbols.
constexpr char Symbols[ElementCount][3] = {
    "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne",
    "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ", "Ca",
    "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr",
    "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb",
    "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au", "Hg",
    "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm",
    "Md", "No", "Lr",
};

// Mass in amu of Z = 1..103 (entry Z - 1).
constexpr double IsotopeMassTable[ElementCount] = {
    1.0078250321, 4.0026032497, 7.016004, 9.0121821, 11.0093055,
    12.0, 14.0030740052, 15.9949146221, 18.9984032, 19.9924401759,
    22.98976967, 23.9850419, 26.98153844, 27.9769265327, 30.97376151,
    31.97207069, 34.96885271, 39.962383123, 38.9637069, 39.9625912,
    44.9559102, 47.9479471, 50.9439637, 51.9405119, 54.9380496,
    55.9349421, 58.9332002, 57.9353479, 62.9296011, 63.9291466,
    68.925581, 73.9211782, 74.9215964, 79.9165218, 78.9183376,
    83.911507, 84.9117893, 87.9056143, 88.9058479, 89.9047037,
    92.9063775, 97.9054078, 97.907216, 101.9043495, 102.905504,
    105.903483, 106.905093, 113.9033581, 114.903878, 117.901606,
    120.903818, 129.9062228, 126.904468, 131.9041545, 132.905447,
    137.905241, 138.906348, 139.905434, 140.907648, 141.907719,
    144.912744, 151.919728, 152.921226, 157.924101, 158.925343,
    163.929171, 164.930319, 165.93029, 168.934211, 173.9388581,
    174.9407679, 179.9465488, 180.947996, 183.9509326, 186.9557508,
    191.961479, 192.962924, 194.964774, 196.966552, 201.970626,
    204.974412, 207.976636, 208.980383, 208.982416, 209.987131,
    222.0175705, 223.0197307, 226.0254026, 227.027747, 232.0380504,
    231.0358789, 238.0507826, 237.0481673, 244.064198, 243.0613727,
    247.070347, 247.070299, 251.07958, 252.08297, 257.095099,
    258.098425, 259.10102, 262.10969,
};

// Single-bond covalent radius in Angstrom of Z = 1..111 (entry Z - 1).
constexpr double CovalentRadiusTable[CovalentRadiusCount] = {
    0.32, 0.46, 1.33, 1.02, 0.85,
    0.75, 0.71, 0.63, 0.64, 0.67,
    1.55, 1.39, 1.26, 1.16, 1.11,
    1.03, 0.99, 0.96, 1.96, 1.71,
    1.48, 1.36, 1.34, 1.22, 1.19,
    1.16, 1.11, 1.1, 1.12, 1.18,
    1.24, 1.21, 1.21, 1.16, 1.14,
    1.17, 2.1, 1.85, 1.63, 1.54,
    1.47, 1.38, 1.28, 1.25, 1.25,
    1.2, 1.28, 1.36, 1.42, 1.4,
    1.4, 1.36, 1.33, 1.31, 2.32,
    1.96, 1.8, 1.63, 1.76, 1.74,
    1.73, 1.72, 1.68, 1.69, 1.68,
    1.67, 1.66, 1.65, 1.64, 1.7,
    1.62, 1.52, 1.46, 1.37, 1.31,
    1.29, 1.22, 1.23, 1.24, 1.33,
    1.44, 1.44, 1.51, 1.45, 1.47,
    1.42, 2.23, 2.01, 1.86, 1.75,
    1.69, 1.7, 1.71, 1.72, 1.66,
    1.66, 1.68, 1.68, 1.65, 1.67,
    1.73, 1.76, 1.61, 1.57, 1.49,
    1.43, 1.41, 1.34, 1.29, 1.28,
    1.21,
};

// Only this many characters of a text are looked at by the symbol tests.
constexpr std::size_t SymbolTextMax = 19;
// An atom label is copied with at most this many characters.
constexpr std::size_t AtomLabelMax = 199;
} // namespace

int ElementZ(char c1, char c2)
{
    if (c2 == ' ') {
        if (c1 == 'D') return 1;
        if (c1 == 'X') return -1;
    }
    for (int z = 1; z <= ElementCount; z++)
        if (Symbols[z - 1][0] == c1 && Symbols[z - 1][1] == c2) return z;
    return 0;
}

void ElementSymbol(int z, char& c1, char& c2)
{
    if (z >= 1 && z <= ElementCount) {
        c1 = Symbols[z - 1][0];
        c2 = Symbols[z - 1][1];
    } else if (z == -1) {
        c1 = 'X';
        c2 = ' ';
    } else {
        c1 = c2 = '?';
    }
}

int IsElement(const char* text)
{
    std::size_t len = strnlen(text, SymbolTextMax);
    if (len < 1 || len > 2) return 0;
    char c1 = text[0];
    char c2 = len == 2 ? text[1] : ' ';
    char u1 = static_cast<char>(std::toupper(static_cast<unsigned char>(c1)));
    char l2 = len == 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(c2))) : ' ';
    return ElementZ(c1, c2) || ElementZ(u1, c2) || ElementZ(c1, l2) || ElementZ(u1, l2) ? 1 : 0;
}

int ElementZFromText(const char* text)
{
    std::size_t len = std::strlen(text);
    if (len < 1 || len > 2) return 0;
    char c1 = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    char c2 = len == 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[1]))) : ' ';
    return ElementZ(c1, c2);
}

int ParseAtomLabel(const char* text, char& c1, char& c2, unsigned long long& number)
{
    if (!text || !*text) return 1;
    std::string copy(text, strnlen(text, AtomLabelMax));

    std::size_t at = copy.find_first_not_of("0123456789");
    if (at == std::string::npos) return 2;
    std::size_t end = copy.find_first_of("0123456789", at);
    std::string letters = copy.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!IsElement(letters.substr(0, SymbolTextMax).c_str())) return 4;
    c1 = letters[0];
    c2 = letters.size() > 1 ? letters[1] : ' ';

    constexpr const char* Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    at = copy.find_first_not_of(Letters);
    if (at == std::string::npos) return 3;
    end = copy.find_first_of(Letters, at);
    std::string digits = copy.substr(at, end == std::string::npos ? std::string::npos : end - at);
    digits = digits.substr(0, SymbolTextMax);
    char* stop = nullptr;
    unsigned long long v = std::strtoull(digits.c_str(), &stop, 0);
    if (*stop != '\0') return 5;
    number = v;
    return 0;
}

double IsotopeMass(int z)
{
    return z >= 1 && z <= ElementCount ? IsotopeMassTable[z - 1] : 0.0;
}

double SymbolMass(char c1, char c2)
{
    if (c1 == 'D' && c2 == ' ') return DeuteriumMass;
    return IsotopeMass(ElementZ(c1, c2));
}

double CovalentRadius(int z)
{
    return z >= 1 && z <= CovalentRadiusCount ? CovalentRadiusTable[z - 1] : 0.0;
}
