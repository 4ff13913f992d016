// The numbers of the fuzzers' dictionary put straight into the values of jobs where a
// value that the checks accept may still trap a later computation: the grid and the
// terms of the radial distribution, the densities of WEDGE AUTO before IMAGE INTSCAN,
// the sM(s) points and a curve's scale before MINIMIZE, the amplitudes and corrections
// before PRINT BOND and the term table. A mutation of a whole input file needs luck to
// replace one number by one of the list; here every input is
//   byte 0        the job;
//   byte pairs    a value slot of the job, then an entry of the list (extremes.inc),
//                 the entry past its end standing for the slot's ordinary value
// and the slots not named keep their ordinary values too. The seeds name every slot
// of their job with its ordinary value: a change of any one byte of theirs puts an
// extreme number into a slot, so that a thousand inputs try most slots with most
// numbers.
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "fuzz/imagefiles.h"

namespace {
const char* const Extremes[] = {
#include "fuzz/extremes.inc"
};
constexpr std::size_t ExtremeCount = sizeof Extremes / sizeof Extremes[0];
// Pairs read from an input; the bytes after them are ignored.
constexpr std::size_t MaxPairs = 8;

// An input file with the marks @0@, @1@, ... and the ordinary value of each.
struct Job {
    const char* text;
    std::vector<const char*> values;
};

// The molecule of the refinements: SO2 from a z-matrix.
#define SO2_FIELDS "<so2>\nformula SO2\n</so2>\n<zm>\nS\nO 1 rso\nO 1 rso 2 aoso\nrso 1.45 0.0 1\naoso 117.0 0.0 2\n</zm>\n"

const Job Jobs[] = {
    // The radial distribution of CS2 on the uniform or the adaptive grid.
    {"BASE READ <base> </base>\nMOLXYZ cs2 XYZVORN <xyz> </xyz>\nGEDTERMS cs2 GTRM <gt> </gt>\n"
     "GF cs2 AUTO 0.05 Units=A\nRDF\nSTOP\n<base>\nmolecules cs2\nEDElScatFacMethod Born1Pot1\n"
     "EDInelScatFacMethod None\nRdfRdr @0@\nRdfRto @1@\nRdfAdaptiveR @2@\nRdfPruneRlen @3@\n</base>\n"
     "<cs2>\nformula CS2\n</cs2>\n<xyz>\nC 0.0 0.0 0.0\nS 0.0 0.0 1.559\nS 0.0 0.0 -1.559\n</xyz>\n"
     "<gt>\nC1 S2 @4@ 0.0385 0.0 0.0\nC1 S3 1.559 @5@ 0.0 0.0\nS2 S3 3.114 0.043 @6@ 0.0\n</gt>\n",
     {"0.01", "4.0", "0", "0.0", "1.559", "0.0385", "0.0"}},
    // A wedge calibration from the densities of the steps, then a scan through it.
    {"BASE READ <base> </base>\nWEDGE AUTO w.tif @0@ @1@ @2@ @3@ @4@\nIMAGE INTSCAN p.tif\nSTOP\n"
     "<base>\nimgfiles p.tif w.tif\nIntScanIter 2\n</base>\n<p.tif>\nXResolution 254.0\n"
     "YResolution 254.0\nNozToPlate 100.0\nIntLambda 0.05\nIntStep 0.5\nIntRfr 0.5\nIntRto 2.5\n"
     "fog @5@\n</p.tif>\n",
     {"0.1", "0.5", "1.0", "1.5", "2.0", "0.0"}},
    // A refinement of SO2 against a short sM(s) curve.
    {"BASE READ <base> </base>\nZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
     "SMS READ <sms> </sms> 1-1\nGF so2 AUTO 0.05 Units=A\nMINIMIZE GEDSMS 1-1\nSTOP\n"
     "<base>\nmolecules so2\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n</base>\n"
     "<gt>\nS1 O2 1.45 @4@ 0.0 0.0 0 3\nS1 O3 1.45 0.040 0.0 0.0 0 3\nO2 O3 2.47 0.056 0.0 0.0 0 0\n"
     "</gt>\n<sms>\n2.0 @0@\n3.0 @1@\n4.0 -6.185348992907e-01\n5.0 @2@\n6.0 8.062332182254e-01\n"
     "7.0 -6.525929463900e-01\n8.0 @3@\n9.0 2.327297151335e-01\n</sms>\n" SO2_FIELDS,
     {"5.552932760403e-02", "-7.197247506692e-01", "7.074624919796e-01", "-7.333825700478e-01", "0.040"}},
    // The same refinement against the model itself, times the scale of the curve's
    // header.
    {"BASE READ <base> </base>\nZMATRIX so2 FREEZM <zm> </zm>\nGEDTERMS so2 GTRM <gt> </gt>\n"
     "INT READ <int> </int>\nSMS READ <sms> </sms> 1-1\nGF so2 AUTO 0.05 Units=A\nSMS COPYMODEL 1-1\n"
     "MINIMIZE GEDSMS 1-1\nSTOP\n<base>\nmolecules so2\nEDElScatFacMethod Born1Pot1\n"
     "EDInelScatFacMethod None\n</base>\n<gt>\nS1 O2 1.45 0.040 0.0 0.0 0 3\n"
     "S1 O3 1.45 0.040 0.0 0.0 0 3\nO2 O3 2.47 0.056 0.0 0.0 0 0\n</gt>\n"
     "<int>\nINT1 Scale=@0@ Lam=@1@\n2.0 1.0\n4.0 1.0\n6.0 1.0\n8.0 1.0\n</int>\n"
     "<sms>\n2.0 0.1\n4.0 @2@\n6.0 0.3\n8.0 0.2\n</sms>\n" SO2_FIELDS,
     {"1.0", "0.05", "0.4"}},
    // Amplitudes and corrections of water, then the distance report and the term table.
    {"BASE READ <base> </base>\nZMATRIX water FREEZM <zw> </zw>\nGEDTERMS water GTRM <gt> </gt>\n"
     "AMPLITUDES water FREEU <am> </am>\nPRINT BOND water 1 2\nPRINT BOND water 2 3\n"
     "PRINT GRAPHTERMS water\nSTOP\n<base>\nmolecules water\n</base>\n<water>\nformula H2O\n</water>\n"
     "<zw>\nO\nH 1 roh\nH 1 roh 2 ahoh\nroh @4@\nahoh 104.52\n</zw>\n"
     "<gt>\nO1 H2 0.9572 0.0690 0.0 0.0\nO1 H3 0.9572 0.0690 0.0 0.0\nH2 H3 1.5139 0.1100 0.0 0.0\n</gt>\n"
     "<am>\nO1 H2 0.9572 @0@ @1@\nO1 H3 0.9572 0.0690 0.0\nH2 H3 1.5139 @2@ @3@\n</am>\n",
     {"0.0690", "0.0", "0.1100", "0.0", "0.9572"}},
};
constexpr std::size_t JobCount = sizeof Jobs / sizeof Jobs[0];

std::string Text(const Job& job, const std::vector<const char*>& values)
{
    std::string text = job.text;
    for (std::size_t k = 0; k < values.size(); k++) {
        const std::string mark = "@" + std::to_string(k) + "@";
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), values[k]);
    }
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<FuzzFile> files = {{"p.tif", FuzzPattern(32.0, 30.0, 1.0)}, {"w.tif", FuzzWedge()}};
    if (size == 0) return 0;
    const Job& job = Jobs[data[0] % JobCount];
    std::vector<const char*> values = job.values;
    for (std::size_t i = 1, pairs = 0; i + 1 < size && pairs < MaxPairs; i += 2, pairs++) {
        const std::size_t slot = data[i] % values.size(), entry = data[i + 1] % (ExtremeCount + 1);
        values[slot] = entry < ExtremeCount ? Extremes[entry] : job.values[slot];
    }
    FuzzRunWithFiles(Text(job, values), files);
    return 0;
}
