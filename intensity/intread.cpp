// The reader of the INT field. A header line (any line holding "INT") starts a
// curve and gives its category and settings as key=value tokens; the point lines
// after it give s, I and optionally a standard deviation.
#include "intensity/intread.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/curves.h"

namespace {
// Tokens of header and point lines are separated by these.
constexpr const char* TokenSeps = " ,\t\r\n";
// A header token is parsed from at most this many characters.
constexpr std::size_t HeaderTokenMax = 99;
constexpr double FourPi = 12.566370614359172;

// Real-valued keywords; all but RBPSDThr must not be negative.
struct RealKey {
    const char* name;
    double GedCurve::*field;
    bool anySign;
};
constexpr RealKey RealKeys[] = {
    {"Scale", &GedCurve::Scale, false},         {"Lam", &GedCurve::Lam, false},
    {"NewLam", &GedCurve::NewLam, false},       {"NtoP", &GedCurve::NtoP, false},
    {"NewNtoP", &GedCurve::NewNtoP, false},     {"StoP", &GedCurve::StoP, false},
    {"Tfac", &GedCurve::Tfac, false},           {"GStdev", &GedCurve::GStdev, false},
    {"RBPSDThr", &GedCurve::RBPSDThr, true},    {"MCLamS", &GedCurve::MCLamS, false},
    {"MCBglQMin", &GedCurve::MCBglQMin, false}, {"MCBglQMax", &GedCurve::MCBglQMax, false},
};

// Integer-valued keywords, none negative.
struct IntKey {
    const char* name;
    int GedCurve::*field;
};
constexpr IntKey IntKeys[] = {
    {"VarSc", &GedCurve::VarSc},           {"ReadStdev", &GedCurve::ReadStdev},
    {"BglNinflThr", &GedCurve::BglNinflThr}, {"BglPolPow", &GedCurve::BglPolPow},
    {"MCLam", &GedCurve::MCLam},           {"MCBglQG", &GedCurve::MCBglQG},
    {"LvlInfl", &GedCurve::LvlInfl},       {"LvlPow", &GedCurve::LvlPow},
    {"StdModBglPow", &GedCurve::StdModBglPow},
};

// Word-valued keywords and their words.
struct WordChoice {
    const char* word;
    int value;
};
constexpr WordChoice TypeStdevWords[] = {{"int", 0}, {"sms", 1}};
constexpr WordChoice StdWords[] = {{"CCl4", StdCCl4}, {"C6H6", StdC6H6}, {"CS2", StdCS2}, {"CO2", StdCO2}};
constexpr WordChoice IModelWords[] = {
    {"none", ImodelNone}, {"mbgl", ImodelMbgl}, {"a1bgl", ImodelA1bgl}, {"a2bgl", ImodelA2bgl}};
struct WordKey {
    const char* name;
    int GedCurve::*field;
    const WordChoice* choices;
    std::size_t count;
};
constexpr WordKey WordKeys[] = {
    {"TypeStdev", &GedCurve::TypeStdev, TypeStdevWords, std::size(TypeStdevWords)},
    {"Std", &GedCurve::Std, StdWords, std::size(StdWords)},
    {"IModel", &GedCurve::IModel, IModelWords, std::size(IModelWords)},
};

bool IsComment(const char* line)
{
    return line[0] == '#';
}

bool IsHeader(const char* line)
{
    return !IsComment(line) && std::strstr(line, "INT");
}

// The values of a point line: s and I, and a third real when written.
struct PointValues {
    double v[3] = {0.0, 0.0, 0.0};
    int n = 0;
};

// A point line is a non-comment line without "INT" whose first two tokens are
// reals written with a '.'.
bool ParsePoint(const char* line, PointValues& p)
{
    if (IsComment(line) || std::strstr(line, "INT")) return false;
    char work[CurveLineBuf];
    StrLCpy(work, line, sizeof work);
    char* cursor = nullptr;
    p = PointValues{};
    for (char* tok = StrTokR(work, TokenSeps, &cursor); tok && p.n < 3;
         tok = StrTokR(nullptr, TokenSeps, &cursor)) {
        if (!IsRealText(tok)) break;
        TextToReal(tok, p.v[p.n++]);
    }
    return p.n >= 2;
}

// The first token of the line is a number, written with or without a '.'.
bool BeginsWithNumber(const char* line)
{
    char work[CurveLineBuf];
    StrLCpy(work, line, sizeof work);
    char* cursor = nullptr;
    const char* tok = StrTokR(work, TokenSeps, &cursor);
    return tok && (IsRealText(tok) || IsIntText(tok));
}

// A keyword with an integer value that must not be negative and must fit the field.
int IntValue(const InpLine& kw)
{
    long v = KeyIntNonNeg(kw);
    if (v > std::numeric_limits<int>::max()) KeyInvalidInt(kw);
    return static_cast<int>(v);
}

// Applies one keyword token to the template; false when the keyword is unknown.
bool ApplyKeyword(const InpLine& kw, GedCurve& c)
{
    const char* name = kw.name.c_str();
    for (const RealKey& k : RealKeys) {
        if (std::strcmp(name, k.name) != 0) continue;
        c.*k.field = k.anySign ? KeyReal(kw) : KeyRealNonNeg(kw);
        if (k.field == &GedCurve::GStdev) c.hasGStdev = 1;
        return true;
    }
    for (const IntKey& k : IntKeys) {
        if (std::strcmp(name, k.name) != 0) continue;
        c.*k.field = IntValue(kw);
        return true;
    }
    for (const WordKey& k : WordKeys) {
        if (std::strcmp(name, k.name) != 0) continue;
        if (kw.words.empty()) Fatal(Msg("Keyword '%s' has no value(s)", name));
        for (std::size_t i = 0; i < k.count; i++) {
            if (kw.words[0] == k.choices[i].word) {
                c.*k.field = k.choices[i].value;
                return true;
            }
        }
        Fatal(Msg("Keyword '%s' has invalid value '%s'", name, kw.words[0].c_str()));
    }
    return false;
}

// Copies every field that a header keyword sets.
void CopyKeywordFields(GedCurve& dst, const GedCurve& src)
{
    for (const RealKey& k : RealKeys) dst.*k.field = src.*k.field;
    for (const IntKey& k : IntKeys) dst.*k.field = src.*k.field;
    for (const WordKey& k : WordKeys) dst.*k.field = src.*k.field;
    dst.hasGStdev = src.hasGStdev;
}

// Parses a header line into the template c (which holds the defaults) and its
// category, counted from 1. Invalid keywords and values end the run.
// 0; 1 empty line; 2 no tokens; 3 the letters after INT are no integer; 4 no
// category, or one below 1.
int ParseHeader(const char* line, GedCurve& c, long& cat)
{
    cat = 0;
    if (!*line) return 1;
    char work[CurveLineBuf];
    StrLCpy(work, line, sizeof work);
    char* cursor = nullptr;
    char* tok = StrTokR(work, TokenSeps, &cursor);
    if (!tok) return 2;
    std::string lastKey;  // the keyword of the latest value on the line
    for (; tok; tok = StrTokR(nullptr, TokenSeps, &cursor)) {
        // A word beginning with '#' ends the header as it ends any keyword line: the
        // words of a comment are no settings.
        if (tok[0] == '#') break;
        // A number standing alone after a value is that value split by a blank or a
        // comma (Scale=0.5 7), refused as on any keyword line: it is no keyword.
        if (!lastKey.empty() && ReadsAsNumber(tok))
            Fatal(Msg("Keyword '%s' has invalid value '%s'.", lastKey.c_str(), tok));
        char token[HeaderTokenMax + 1];
        StrLCpy(token, tok, sizeof token);
        InpLine kw;
        if (ParseLine(token, kw) != 0 || kw.name.empty()) continue;
        if (kw.name.compare(0, 3, "INT") == 0) {
            const char* digits = kw.name.c_str() + 3;
            if (!IsIntText(digits)) return 3;
            // The number passes the integer test but is read in base 10 (INT010 is 10).
            long v = std::strtol(digits, nullptr, 10);
            if (v > CurveMaxNumber)
                Fatal(Msg("INT: category %s is too large! Max allowed category is %ld.", digits,
                          CurveMaxNumber));
            cat = v;
            lastKey = kw.name;
            continue;
        }
        if (!ApplyKeyword(kw, c))
            Fatal(Msg("Unknown keyword '%s' for INT%d", kw.name.c_str(), static_cast<int>(cat)));
        lastKey = kw.name;
    }
    return cat < 1 ? 4 : 0;
}

// s recorded at Lam and NtoP, converted to NewLam and NewNtoP where they are
// given (0 means not given). False when the result is no finite number.
bool ConvertS(const GedCurve& c, double& s)
{
    bool lam = c.Lam != 0.0, newLam = c.NewLam != 0.0;
    bool ntop = c.NtoP != 0.0, newNtop = c.NewNtoP != 0.0;
    bool byLam = newLam && lam && !newNtop;
    bool byDistance = lam && ntop && newNtop;
    if (!byLam && !byDistance) return true;
    // Extreme settings overflow, and lambda*s/4pi above 1 has no angle: refused below.
    FpTrapsHeld held;
    double r;
    if (byLam) {
        r = s * c.Lam / c.NewLam;
    } else {
        // The scattering angle stays; the radius on the plate scales with the distance.
        double theta = 2.0 * std::asin(c.Lam * s / FourPi);
        double lamTo = newLam ? c.NewLam : c.Lam;
        r = FourPi / lamTo * std::sin(0.5 * std::atan(std::tan(theta) * c.NtoP / c.NewNtoP));
    }
    if (!std::isfinite(r)) return false;
    s = r;
    return true;
}

// Stores one point line as point p of curve c (category and curve from 0).
void StorePoint(GedCurve& c, int cat, int curve, int p, const char* line)
{
    PointValues pv;
    if (!ParsePoint(line, pv) || !std::isfinite(pv.v[0]) || !std::isfinite(pv.v[1]) ||
        (pv.n == 3 && !std::isfinite(pv.v[2])))
        Fatal(Msg("INT: invalid input format for ED intensity data in line:\n%s", line));
    std::size_t k = static_cast<std::size_t>(p);
    c.s[k] = pv.v[0];
    c.I[k] = pv.v[1];
    std::vector<double>& sig = c.TypeStdev == 0 ? c.sigI : c.sigSM;
    int& hasSig = c.TypeStdev == 0 ? c.hasSigI : c.hasSigSM;
    sig[k] = c.GStdev;
    if (c.hasGStdev) hasSig = 1;
    if (pv.n == 3 && c.ReadStdev != 0) {
        sig[k] = pv.v[2];
        hasSig = 1;
    }
    if (!ConvertS(c, c.s[k]))
        Fatal(Msg("IntRead> %d-%d: Cannot convert s value (%f) of point %d (Lam=%g)", cat + 1,
                  curve + 1, pv.v[0], p + 1, c.Lam));
}

int Fail(int rc)
{
    std::printf("Err\n");
    std::fflush(stdout);
    return rc;
}

// Opens the field for one pass; 0 or 1 after the line reader has logged why.
int OpenPass(const char* path, const char* openTag, const char* closeTag)
{
    char unused[1];
    return ReadBlock(unused, sizeof unused, openTag, closeTag, path, 1, 1);
}

void ClosePass()
{
    char unused[1];
    ReadBlock(unused, sizeof unused, nullptr, nullptr, nullptr, 1, -1);
}
} // namespace

bool CurveFieldLine(char* buf)
{
    if (ReadBlock(buf, CurveLineBuf, nullptr, nullptr, nullptr, 1, 0) != 0) return false;
    if (std::strlen(buf) > CurveLineMax)
        Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf,
                  static_cast<int>(CurveLineMax)));
    return true;
}

int IntRead(const char* path, const char* openTag, const char* closeTag)
{
    std::printf("Reading ED intensity data....");
    std::fflush(stdout);
    LogPrint("Reading ED intensity data.\n");
    char line[CurveLineBuf];

    // Pass 1: the largest category, and every header checked.
    if (OpenPass(path, openTag, closeTag) != 0) return Fail(1);
    long maxCat = 0;
    long nlines = 0;
    while (CurveFieldLine(line)) {
        nlines++;
        if (!IsHeader(line)) continue;
        GedCurve tmpl;
        long cat;
        int rc = ParseHeader(line, tmpl, cat);
        if (rc != 0) {
            ClosePass();
            LogMsg("IntRead> Incorrect (ret=%d) line: %s \n", rc, line);
            return Fail(rc);
        }
        if (cat > maxCat) maxCat = cat;
    }
    ClosePass();
    if (nlines == 0 || maxCat == 0) {
        IntFreeAll();
        LogPrint("Intensity data were not found!\n");
        return Fail(1);
    }

    // Pass 2: a new table; the curves of each category in the order of their headers.
    IntFreeAll();
    GedCurveSets.resize(static_cast<std::size_t>(maxCat));
    std::vector<std::pair<int, int>> order;  // (category, curve) of each header, from 0
    std::vector<int> perCat(static_cast<std::size_t>(maxCat), 0);
    if (OpenPass(path, openTag, closeTag) != 0) return Fail(1);
    while (CurveFieldLine(line)) {
        if (!IsHeader(line)) continue;
        GedCurve tmpl;
        long cat;
        if (ParseHeader(line, tmpl, cat) != 0 || cat > maxCat) continue;
        int ci = static_cast<int>(cat - 1);
        order.emplace_back(ci, perCat[static_cast<std::size_t>(ci)]++);
    }
    ClosePass();
    for (std::size_t i = 0; i < perCat.size(); i++)
        GedCurveSets[i].curves.resize(static_cast<std::size_t>(perCat[i]));

    // Pass 3: the point lines after each header.
    std::vector<long> npts(order.size(), 0);
    if (OpenPass(path, openTag, closeTag) != 0) return Fail(1);
    long h = -1;
    PointValues pv;
    while (CurveFieldLine(line)) {
        if (IsHeader(line)) h++;
        else if (h >= 0 && static_cast<std::size_t>(h) < npts.size() && ParsePoint(line, pv))
            npts[static_cast<std::size_t>(h)]++;
    }
    ClosePass();

    for (std::size_t i = 0; i < order.size(); i++) {
        auto [cat, curve] = order[i];
        GedCurveDefaults(GedCurveSets[static_cast<std::size_t>(cat)].curves[static_cast<std::size_t>(curve)]);
        if (npts[i] > std::numeric_limits<int>::max()) Fatal("Memory allocation error.");
        if (npts[i] > 0) {
            IntFreePoints(cat, curve);
            IntAllocPoints(cat, curve, static_cast<int>(npts[i]));
        }
    }

    // Pass 4: settings and points into the curves.
    if (OpenPass(path, openTag, closeTag) != 0) return Fail(1);
    h = -1;
    GedCurve* c = nullptr;
    int cat = 0, curve = 0, stored = 0;
    while (CurveFieldLine(line)) {
        if (IsComment(line)) continue;
        if (c && stored < c->npts) {
            StorePoint(*c, cat, curve, stored++, line);
            continue;
        }
        if (!IsHeader(line)) {
            // After a curve's last point, a line that starts with a number but is no
            // point line (an intensity written without a '.') is not read: say so.
            if (c && BeginsWithNumber(line)) {
                std::string text(line, std::strcspn(line, "\r\n"));
                LogMsg("Warning! INT: line ignored: %s\n", text.c_str());
            }
            continue;
        }
        // The field cannot change between the passes; stop should it have grown.
        if (static_cast<std::size_t>(h + 1) >= order.size()) continue;
        GedCurve tmpl;
        long hcat;
        ParseHeader(line, tmpl, hcat);
        std::tie(cat, curve) = order[static_cast<std::size_t>(++h)];
        c = CurveFind(cat, curve);
        CopyKeywordFields(*c, tmpl);
        stored = 0;
    }
    ClosePass();
    for (GedCurveSet& set : GedCurveSets) {
        for (GedCurve& cv : set.curves) {
            cv.loaded = 1;
            if (cv.Lam != 0.0 && cv.NewLam != 0.0) cv.Lam = cv.NewLam;
            if (cv.NtoP != 0.0 && cv.NewNtoP != 0.0) cv.NtoP = cv.NewNtoP;
        }
    }

    CheckInt();
    GedDataReady = 1;
    LogPrint("...Ok\n");
    std::printf("Ok\n");
    std::fflush(stdout);
    return 0;
}

std::vector<std::string> IntHeaderKeywords()
{
    std::vector<std::string> names;
    for (const RealKey& k : RealKeys) names.emplace_back(k.name);
    for (const IntKey& k : IntKeys) names.emplace_back(k.name);
    for (const WordKey& k : WordKeys) names.emplace_back(k.name);
    return names;
}
