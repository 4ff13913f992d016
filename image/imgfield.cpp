// The image information field.
#include "image/imgfield.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "image/imgrec.h"

namespace {
// A resolution is a TIFF RATIONAL of two 32-bit numbers: the field may give what a
// file can hold, 1/(2^32 - 1) to 2^32 - 1 pixels per inch (0: not given). Beyond
// that range the pixel coordinates in mm, or their squares, leave the double range.
constexpr double ResolutionMin = 1.0 / 4294967295.0;
constexpr double ResolutionMax = 4294967295.0;
// Largest MaxBgl, in percent of the average blackness: a background of a hundred
// times the average is beyond any plate, and the squares of residuals of that size
// stay far inside the double range.
constexpr double MaxBglMax = 1.0e4;

// How a keyword's value is read and where it goes.
enum class KeyKind { IntNonNeg, IntPos, RealNonNeg, RealPos, Resolution, VarBits, Bits, StepType };

struct ImgKey {
    const char* name;
    KeyKind kind;
    long ImgRec::*ip = nullptr;
    double ImgRec::*dp = nullptr;
    int bits = 0;  // VarBits: the IntVarFlags bits the keyword sets or clears
    double max = 0.0;  // real keys: the largest value taken, when positive
};

const ImgKey Keys[] = {
    {"Xc", KeyKind::IntNonNeg, &ImgRec::Xc},
    {"Yc", KeyKind::IntNonNeg, &ImgRec::Yc},
    {"Xs", KeyKind::IntNonNeg, &ImgRec::Xs},
    {"Ys", KeyKind::IntNonNeg, &ImgRec::Ys},
    {"fog", KeyKind::RealNonNeg, nullptr, &ImgRec::fog},
    {"XResolution", KeyKind::Resolution, nullptr, &ImgRec::XResolution},
    {"YResolution", KeyKind::Resolution, nullptr, &ImgRec::YResolution},
    {"NozToPlate", KeyKind::RealPos, nullptr, &ImgRec::NozToPlate},
    {"IntRfr", KeyKind::RealNonNeg, nullptr, &ImgRec::IntRfr},
    {"IntRto", KeyKind::RealPos, nullptr, &ImgRec::IntRto},
    {"IntStep", KeyKind::RealPos, nullptr, &ImgRec::IntStep},
    {"IntLambda", KeyKind::RealPos, nullptr, &ImgRec::IntLambda},
    {"MinT", KeyKind::IntNonNeg, &ImgRec::MinT},
    {"MaxT", KeyKind::IntNonNeg, &ImgRec::MaxT},
    {"IntVarCentre", KeyKind::VarBits, nullptr, nullptr, ImgVarCentre | ImgVarSecCentre},
    {"IntVarSecCentre", KeyKind::VarBits, nullptr, nullptr, ImgVarSecCentre},
    {"IntVarAsymBgl", KeyKind::VarBits, nullptr, nullptr, ImgVarAsymBgl},
    {"BitsPerPixel", KeyKind::Bits},
    {"ImgNbglX", KeyKind::IntPos, &ImgRec::ImgNbglX},
    {"ImgNbglY", KeyKind::IntPos, &ImgRec::ImgNbglY},
    {"SecToPlate", KeyKind::RealNonNeg, nullptr, &ImgRec::SecToPlate},
    {"UseSector", KeyKind::IntNonNeg, &ImgRec::UseSector},
    {"IntStepType", KeyKind::StepType},
    {"MaxBgl", KeyKind::RealNonNeg, nullptr, &ImgRec::MaxBgl, 0, MaxBglMax},
};

const ImgKey* FindKey(const std::string& word)
{
    for (const ImgKey& k : Keys)
        if (word == k.name) return &k;
    return nullptr;
}

// The depth a BitsPerPixel value names: its integer part, which must be 8 or 16.
void SetBits(ImgRec& img, const InpLine& line)
{
    const double v = KeyRealPos(line);
    const int bits = v < 2147483647.0 ? static_cast<int>(v) : 2147483647;
    if (bits != 8 && bits != 16)
        Fatal(Msg("Keyword '%s' has invalid value '%s'.\n", line.name.c_str(), KeyRealText(line).c_str()));
    img.BitsPerSample[0] = bits;
}

// A real value within the key's bound; beyond it the invalid-value message ends the run.
double Bounded(const ImgKey& key, const InpLine& line, double v)
{
    if (key.max > 0.0 && v > key.max) KeyInvalidReal(line);
    return v;
}

// A resolution: 0 (not given) or within the range a TIFF file can hold.
double Resolution(const InpLine& line)
{
    const double v = KeyRealNonNeg(line);
    if (v != 0.0 && (v < ResolutionMin || v > ResolutionMax)) KeyInvalidReal(line);
    return v;
}

// Stores the value of one line; a faulty value ends the run.
void ApplyKey(ImgRec& img, const ImgKey& key, const InpLine& line)
{
    const char* kw = line.name.c_str();
    switch (key.kind) {
    case KeyKind::IntNonNeg: img.*key.ip = KeyIntNonNeg(line); break;
    case KeyKind::IntPos: img.*key.ip = KeyIntPos(line); break;
    case KeyKind::RealNonNeg: img.*key.dp = Bounded(key, line, KeyRealNonNeg(line)); break;
    case KeyKind::RealPos: img.*key.dp = Bounded(key, line, KeyRealPos(line)); break;
    case KeyKind::Resolution:
        img.*key.dp = Resolution(line);
        img.ResolutionUnit = 2;
        break;
    case KeyKind::VarBits:
        if (KeyIntNonNeg(line) > 0)
            img.IntVarFlags |= key.bits;
        else
            img.IntVarFlags &= ~key.bits;
        break;
    case KeyKind::Bits: SetBits(img, line); break;
    case KeyKind::StepType: {
        const char* w = line.word(0);
        if (!w) Fatal(Msg("Keyword '%s' has no value(s).\n", kw));
        if (!std::strcmp(w, "sconst"))
            img.IntStepType = ImgStepS;
        else if (!std::strcmp(w, "rconst"))
            img.IntStepType = ImgStepR;
        else
            Fatal(Msg("Keyword '%s' has invalid value '%s'.\n", kw, w));
        break;
    }
    }
}
} // namespace

int ImgReadField(ImgRec& img)
{
    const char* name = img.name.c_str();
    LogMsg("  Reading %s information field.\n", name);
    std::printf("Reading %s information field....", name);
    std::fflush(stdout);

    const std::string open = "<" + img.name + ">";
    const std::string close = "</" + img.name + ">";
    FieldStream fs(open.c_str(), close.c_str());
    // A faulty line ends the run, as in BASE: the keywords after it would be lost
    // without a word. So does a line too long to be read whole.
    const std::string field = "the field of image '" + img.name + "'";
    const int rc = ReadKeyField(
        fs, (EchoFlags & EchoImg) ? name : nullptr,
        [&](const InpLine& line) {
            const ImgKey* key = FindKey(line.name);
            if (!key) Fatal(Msg("Unknown keyword '%s' in the field of image '%s'", line.name.c_str(), name));
            ApplyKey(img, *key, line);
            return 0;
        },
        field.c_str());
    if (rc != 0) return 1;
    std::printf("Ok\n");
    return 0;
}

std::vector<std::string> ImgFieldKeywords()
{
    std::vector<std::string> names;
    for (const ImgKey& k : Keys) names.emplace_back(k.name);
    return names;
}
