// The BGL command: one background job per named curve, filled from the global
// settings, the curve's own settings and the keys of the line, with its smoothing
// criterion chosen by fixed rules, then computed, read or applied by the job word.
#include "intensity/bglcmd.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "intensity/bglcalc.h"
#include "intensity/bgljob.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/psd.h"

namespace {
// At most this many characters of an Anchor value are read.
constexpr std::size_t AnchorValueMax = 501;
// Rule around the report of CALCRBPSD.
constexpr const char* BglRule =
    "------------------------------------------------------------------------------";

// The settings that the keys of the line give to every job.
struct BglKeys {
    std::vector<double> anchorS, anchorB, anchorSigma;
    bool hasQ = false;
    double Q = -1.0;
    bool hasThr = false;
    double thr = CurveUnsetReal;
    int calcSigma = -1;
    int model = ImodelNone;
};

// The number at the start of text (strtod, the rest ignored); false for 0, for text
// that is no number and for a value beyond the double range.
bool KeyNumber(const std::string& text, double& v)
{
    {
        FpTrapsHeld held;
        v = std::strtod(text.c_str(), nullptr);
    }
    return std::isfinite(v) && v != 0.0;
}

// Appends the triples of an Anchor value. 0, or 1 after its message.
int ReadAnchor(const char* cmd, const std::string& key, const std::string& value, BglKeys& k)
{
    const std::vector<std::string> items = SplitWords(value.substr(0, AnchorValueMax), ";/");
    const int count = static_cast<int>(items.size());
    if (count == 0 || count % 3 != 0) {
        LogMsg("%s: inconsistent number of anchor data points %d (must be proportional to 3)\n", cmd,
               count);
        return 1;
    }
    std::vector<double> v(items.size());
    for (std::size_t i = 0; i < items.size(); i++)
        if (!KeyNumber(items[i], v[i])) {
            LogMsg("Invalid setting %s=%s", key.c_str(), items[i].c_str());
            return 1;
        }
    try {
        for (std::size_t i = 0; i < v.size(); i += 3) {
            k.anchorS.push_back(v[i]);
            k.anchorB.push_back(v[i + 1]);
            k.anchorSigma.push_back(v[i + 2]);
        }
    } catch (const std::bad_alloc&) {
        Fatal("Memory allocation error.");
    }
    return 0;
}

// The code of a word among the choices, or -1.
struct WordCode {
    const char* word;
    int code;
};
template <std::size_t N>
int CodeOf(const std::string& word, const WordCode (&list)[N])
{
    for (const WordCode& w : list)
        if (word == w.word) return w.code;
    return -1;
}
constexpr WordCode CalcSigmaWords[] = {{"true", 1}, {"false", 0}};
constexpr WordCode ModelWords[] = {{"mbgl", ImodelMbgl}, {"a1bgl", ImodelA1bgl}, {"a2bgl", ImodelA2bgl}};
constexpr WordCode ApproxWords[] = {
    {"Spline", BglApproxSpline}, {"Polynom", BglApproxPolynom}, {"ChebPolynom", BglApproxCheb}};

// All keys of the line, in order. 0, or 1 after the message of the first faulty one.
int ReadKeys(const InpLine& line, BglKeys& k)
{
    const char* cmd = line.name.c_str();
    for (int i = 0; i < line.nkv(); i++) {
        const std::string& key = line.keys[static_cast<std::size_t>(i)];
        const std::string& value = line.values[static_cast<std::size_t>(i)];
        bool ok = true;
        if (key == "Anchor") {
            if (ReadAnchor(cmd, key, value, k) != 0) return 1;
        } else if (key == "CubSplQ") {
            ok = KeyNumber(value, k.Q);
            k.hasQ = ok;
        } else if (key == "RBPSDThr") {
            ok = KeyNumber(value, k.thr);
            k.hasThr = ok;
        } else if (key == "CalcSigma") {
            k.calcSigma = CodeOf(value, CalcSigmaWords);
            ok = k.calcSigma >= 0;
        } else if (key == "IModel") {
            k.model = CodeOf(value, ModelWords);
            ok = k.model > 0;
        } else if (key == "ApproxType") {
            // Tested, not used: the approximation comes from BglApproxType.
            ok = CodeOf(value, ApproxWords) > 0;
        } else {
            LogMsg("Invalid keyword %s", key.c_str());
            return 1;
        }
        if (!ok) {
            LogMsg("Invalid setting %s=%s", key.c_str(), value.c_str());
            return 1;
        }
    }
    return 0;
}

// The smoothing criterion of the job by the first rule that applies; n < 0 is no
// number on the line. 0, or 6 after its message.
int Criterion(const char* cmd, BglJob& job, const GedCurve& c, int n, const BglKeys& k)
{
    if (job.approx == BglApproxSpline) {
        if (n >= 0)
            job.ninflIn = n;
        else if (k.hasThr)
            job.rbpsdThr = k.thr;
        else if (k.hasQ && k.Q >= 0.0)
            job.CubSplQ = k.Q;
        else if (c.BglNinflThr >= 0)
            job.ninflIn = c.BglNinflThr;
        else if (c.RBPSDThr != CurveUnsetReal)
            job.rbpsdThr = c.RBPSDThr;
        else if (Cfg.BglNinflThr >= 0)
            job.ninflIn = Cfg.BglNinflThr;
        else {
            LogMsg("%s: cannot determine smoothing criteria.\n", cmd);
            return 6;
        }
        return 0;
    }
    if (job.approx == BglApproxPolynom || job.approx == BglApproxCheb) {
        if (n >= 0)
            job.polPow = n;
        else if (c.BglPolPow >= 0)
            job.polPow = c.BglPolPow;
        else if (Cfg.BglPolPow >= 0)
            job.polPow = Cfg.BglPolPow;
        else {
            LogMsg("%s: cannot determine smoothing criteria.\n", cmd);
            return 6;
        }
        return 0;
    }
    if (n >= 0)
        LogMsg("%s: invalid approximation type.\n", cmd);
    else
        LogMsg("%s: cannot determine smoothing criteria.\n", cmd);
    return 6;
}

// The job of one set, before its criterion: the fields every set sets anew.
void FillJob(BglJob& job, const CurveRef& ref, const GedCurve& c, const BglKeys& k)
{
    job.ref = ref;
    job.model = k.model != ImodelNone ? k.model : (c.IModel != ImodelNone ? c.IModel : Cfg.IModel);
    job.source = BglSourceModel;
    job.approx = Cfg.BglApproxType;
    job.verbose = 1;
    job.printRaw = Cfg.BglPrintRaw;
    job.maxIter = Cfg.BglRefScaleMaxIter;
    job.tol = Cfg.BglRefScaleTol;
    job.CubSplQ = -1.0;
    job.ninflIn = -1;
    job.polPow = -1;
    job.smoothReduced = Cfg.BglSmoothReduced;
    job.rbpsdThr = CurveUnsetReal;
    job.CalcSigma = k.calcSigma;
    job.calcRbpsd = 1;
    job.anchorS = k.anchorS.data();
    job.anchorB = k.anchorB.data();
    job.anchorSigma = k.anchorSigma.data();
    job.anchorCount = static_cast<int>(k.anchorS.size());
}

// The relative powers of the curve's stored background, stored into its RBPSD values.
int CalcRbpsd(const CurveRef& ref, GedCurve& c)
{
    LogPrint("\n");
    LogMsg("%s\n", BglRule);
    LogMsg("Background line (%d-%d)\n", ref.cat + 1, ref.curve + 1);
    double rmin = -1.0, rmax = -1.0, pb = 0.0, ps = 0.0, pn = 0.0;
    const int rc = BglRelPower(ref.cat, ref.curve, &rmin, &rmax, &pb, &ps, &pn, 1);
    c.rbpsd = {rmin, rmax, pb, ps, pn};
    LogMsg("%s\n", BglRule);
    return rc;
}
} // namespace

int BglCommand(const char* path, const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nrange() == 0) {
        LogMsg("%s: no intensity identificator is defined.\n", cmd);
        return 1;
    }
    CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
    // A negative number counts as none, as in the job's own fields; a larger one
    // than an int holds asks for no limit that an int could not give.
    const long first = line.nint() > 0 ? line.ints[0] : -1;
    const int n = first < 0 ? -1 : (first > INT_MAX ? INT_MAX : static_cast<int>(first));
    BglKeys keys;
    if (ReadKeys(line, keys) != 0) return 1;

    const char* w0 = line.word(0);
    int result = 0;
    BglJob job;
    for (int set = 0; set < line.nrange(); set++) {
        const CurveRef& ref = line.ranges[static_cast<std::size_t>(set)];
        GedCurve& c = *CurveFind(ref.cat, ref.curve);
        FillJob(job, ref, c, keys);
        if (const int rc = Criterion(cmd, job, c, n, keys); rc != 0) return rc;
        int rc = 0;
        if (!w0) {
            rc = BglCalc(job);
        } else if (!std::strcmp(w0, "READ")) {
            if (line.nword() < 3) {
                LogMsg("%s=%s: tags are not defined.\n", cmd, w0);
                return 2;
            }
            if (set > 0) {
                LogMsg("%s=%s: only one intensity identificator must be defined.\n", cmd, w0);
                return 3;
            }
            const int r = BglReadExp(path, ref.cat, ref.curve, line.word(1), line.word(2));
            if (r != 0) return r;
            if (n < 0) job.approx = BglApproxNone;
            job.source = BglSourceStored;
            job.maxIter = 0;
            rc = BglCalc(job);
        } else if (!std::strcmp(w0, "SET")) {
            c.IModel = (c.IModel & ~7) | (job.model & 7);
        } else if (!std::strcmp(w0, "CALCRBPSD")) {
            if (!(job.model & ImodelMbgl)) {
                LogMsg("%s=%s is not (yet) implemented.\n", cmd, w0);
                return 4;
            }
            rc = CalcRbpsd(ref, c);
        } else {
            LogMsg("%s: invalid job type '%s'\n", cmd, w0);
            return 5;
        }
        // Every set is computed; the first failure is the command's result, so that a
        // failed curve is not hidden by a later one that succeeds.
        if (rc != 0 && result == 0) result = rc;
    }
    return result;
}

int BglCommand(const InpLine& line)
{
    return BglCommand(InpPath, line);
}
