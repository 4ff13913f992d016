// Build-time generator of the built-in scattering tables: turns one tab-separated
// data file of this folder into a C++ source that defines a constant array, so
// that no data file is read at run time. Every number is checked (the whole token
// is a finite number) and copied as written, so the compiler rounds it exactly as
// strtod would. The shape of each file (rows, columns, grids, Z and voltage
// order) is checked too; any mismatch fails the build.
//
//   scattab_gen born IN.tsv OUT.cpp SOURCE.txt
//       five-Gaussian rows "symbol Z a1..a5 b1..b5" for Z = 1..98
//   scattab_gen grid IN.tsv OUT.cpp SOURCE.txt NAME NVOLT NPTS STEP [SYMNAME]
//       rows "Z symbol [kV] v0..v(NPTS-1)" for Z = 1..92, NVOLT rows per element
//       (voltages 10, 40, 60, 90 kV) or one row without a kV column (NVOLT 0);
//       the header's grid must be k*STEP; SYMNAME also emits the element symbols.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int BornRows = 98;     // Z = 1..98 in the file; row 0 is added
constexpr int PwElements = 92;   // Z = 1..92
constexpr int Voltages[] = {10, 40, 60, 90};

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "scattab_gen: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t tab = line.find('\t', pos);
        out.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
        if (tab == std::string::npos) break;
        pos = tab + 1;
    }
    return out;
}

std::vector<std::vector<std::string>> ReadTsv(const char* path)
{
    std::ifstream in(path);
    if (!in) Die(std::string("cannot open ") + path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') Die(std::string(path) + ": CR line end");
        if (line.empty()) Die(std::string(path) + ": empty line");
        rows.push_back(Split(line));
    }
    return rows;
}

// The token as a checked number.
double Number(const std::string& tok, const std::string& where)
{
    if (tok.empty()) Die(where + ": empty number");
    char* end = nullptr;
    double v = std::strtod(tok.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) Die(where + ": bad number '" + tok + "'");
    return v;
}

long Integer(const std::string& tok, const std::string& where)
{
    char* end = nullptr;
    long v = std::strtol(tok.c_str(), &end, 10);
    if (tok.empty() || *end != '\0') Die(where + ": bad integer '" + tok + "'");
    return v;
}

// A one- or two-letter element symbol, padded to two characters.
std::string Symbol(const std::string& tok, const std::string& where)
{
    bool ok = (tok.size() == 1 || tok.size() == 2) && tok[0] >= 'A' && tok[0] <= 'Z' &&
              (tok.size() == 1 || (tok[1] >= 'a' && tok[1] <= 'z'));
    if (!ok) Die(where + ": bad symbol '" + tok + "'");
    return tok.size() == 1 ? tok + " " : tok;
}

std::string Header(const char* what, const char* tsv, const char* sourcePath)
{
    std::ostringstream out;
    out << "// " << what << "\n//\n";
    std::ifstream src(sourcePath);
    if (!src) Die(std::string("cannot open ") + sourcePath);
    std::string line;
    while (std::getline(src, line)) out << (line.empty() ? "//" : "// " + line) << "\n";
    std::string name(tsv);
    std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    out << "//\n// Generated from intensity/data/" << name << " by scattab_gen at build time.\n";
    out << "#include \"intensity/scattab_data.h\"\n\n";
    return out.str();
}

void Write(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    if (!out) Die(std::string("cannot write ") + path);
}

void Born(const char* tsv, const char* outPath, const char* source)
{
    auto rows = ReadTsv(tsv);
    if (rows.size() != BornRows + 1) Die(std::string(tsv) + ": expected 98 rows and a header");
    std::ostringstream out;
    out << Header("The five-Gaussian table of elastic electron scattering factors of the neutral atoms.",
                  tsv, source);
    out << "const ScatBorn1Row ScatTabBorn1Tab1[ScatBorn1Rows] = {\n";
    out << "    {\" \", 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},\n";
    for (int z = 1; z <= BornRows; z++) {
        const auto& r = rows[static_cast<std::size_t>(z)];
        std::string where = std::string(tsv) + " row " + std::to_string(z);
        if (r.size() != 12) Die(where + ": expected 12 columns");
        if (Integer(r[1], where) != z) Die(where + ": Z out of order");
        out << "    {\"" << Symbol(r[0], where) << "\", " << z << ", {";
        for (int i = 2; i < 12; i++) {
            Number(r[static_cast<std::size_t>(i)], where);
            out << r[static_cast<std::size_t>(i)] << (i == 6 ? "}, {" : i == 11 ? "}},\n" : ", ");
        }
    }
    out << "};\n";
    Write(outPath, out.str());
}

void Grid(const char* tsv, const char* outPath, const char* source, const char* name, int nvolt,
          int npts, double step, const char* symName)
{
    auto rows = ReadTsv(tsv);
    int perZ = nvolt ? nvolt : 1;
    int lead = nvolt ? 3 : 2;
    std::size_t ncol = static_cast<std::size_t>(lead + npts);
    if (rows.size() != static_cast<std::size_t>(PwElements * perZ + 1))
        Die(std::string(tsv) + ": wrong number of rows");
    const auto& head = rows[0];
    if (head.size() != ncol) Die(std::string(tsv) + ": header has the wrong number of columns");
    for (int k = 0; k < npts; k++) {
        double s = Number(head[static_cast<std::size_t>(lead + k)], std::string(tsv) + " header");
        if (std::fabs(s - k * step) > 1e-9) Die(std::string(tsv) + ": grid value out of order");
    }
    std::ostringstream out;
    out << Header(nvolt ? "A partial-wave table of elastic electron scattering: one row of the s grid "
                          "per element and voltage."
                        : "A table of incoherent scattering functions S(s): one row of the s grid per "
                          "element.",
                  tsv, source);
    out << "const double " << name << "[" << PwElements * perZ * npts << "] = {\n";
    std::ostringstream syms;
    for (int z = 1; z <= PwElements; z++) {
        for (int v = 0; v < perZ; v++) {
            std::size_t ri = static_cast<std::size_t>((z - 1) * perZ + v + 1);
            const auto& r = rows[ri];
            std::string where = std::string(tsv) + " row " + std::to_string(ri);
            if (r.size() != ncol) Die(where + ": wrong number of columns");
            if (Integer(r[0], where) != z) Die(where + ": Z out of order");
            std::string sym = Symbol(r[1], where);
            if (nvolt && Integer(r[2], where) != Voltages[v]) Die(where + ": voltage out of order");
            if (v == 0) syms << "    \"" << sym << "\",\n";
            out << "   ";
            for (int k = 0; k < npts; k++) {
                const std::string& tok = r[static_cast<std::size_t>(lead + k)];
                Number(tok, where);
                out << " " << tok << ",";
            }
            out << "\n";
        }
    }
    out << "};\n";
    if (symName) out << "\nconst char " << symName << "[" << PwElements << "][3] = {\n" << syms.str() << "};\n";
    Write(outPath, out.str());
}
} // namespace

int main(int argc, char** argv)
{
    std::string kind = argc > 1 ? argv[1] : "";
    if (kind == "born" && argc == 5) {
        Born(argv[2], argv[3], argv[4]);
        return 0;
    }
    if (kind == "grid" && (argc == 9 || argc == 10)) {
        int nvolt = static_cast<int>(Integer(argv[6], "NVOLT"));
        int npts = static_cast<int>(Integer(argv[7], "NPTS"));
        double step = Number(argv[8], "STEP");
        if ((nvolt != 0 && nvolt != 4) || npts < 2 || step <= 0.0) Die("bad grid arguments");
        Grid(argv[2], argv[3], argv[4], argv[5], nvolt, npts, step, argc == 10 ? argv[9] : nullptr);
        return 0;
    }
    Die("usage: scattab_gen born IN OUT SOURCE | grid IN OUT SOURCE NAME NVOLT NPTS STEP [SYMNAME]");
}
