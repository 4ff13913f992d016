// The BASE field: global settings, the molecules of the run and its image files.
#include "run/base.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "image/imgsetup.h"
#include "molecule/molecule.h"
#include "molecule/molfield.h"
#include "run/basekeys.h"

namespace {
// Separators of the molecule and image-file lists.
constexpr const char* ListSeps = " ,\t\r\n";
// At most this many characters of the image-file list are used.
constexpr std::size_t ImgListMax = 501;
} // namespace

int BaseCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    // The line needs the mode word and at least one tag.
    if (line.nword() < 2) Fatal(Msg("%s: invalid syntax.\n", cmd));
    if (line.words[0] != "READ" && line.words[0] != "BASE")
        Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, line.word(0)));
    // word(1) and word(2) are the opening and closing tags.
    return ReadBaseField(line.word(1), line.word(2));
}

int ReadBaseField(const char* openTag, const char* closeTag)
{
    LogPrint("Reading basic information field.\n");
    std::printf("Reading basic information field....");
    std::fflush(stdout);

    FieldStream fs(openTag, closeTag);
    // Lines are echoed under "BASE" only when EchoFlags has EchoBase set. A line naming no table
    // keyword ends the run.
    const int rc = ReadKeyField(fs, (EchoFlags & EchoBase) ? "BASE" : nullptr, [](const InpLine& line) {
        const BaseKey* key = FindBaseKey(line.name.c_str());
        if (!key) Fatal(Msg("Unknown keyword '%s' in BASE!", line.name.c_str()));
        ApplyBaseKey(*key, line);
        return 0;
    });
    // Any failure of the read comes back as 1, and then no molecules or images are set up.
    if (rc != 0) return 1;
    LogPrint("...Ok\n\n");
    std::printf("Ok\n");
    return BaseSetup();
}

int BaseSetup()
{
    if (!Cfg.molecules.empty()) {
        // Molecules from an earlier BASE field are freed before the new list replaces them.
        if (MolListCount() != 0) {
            LogPrint("Warning, old molecules will be deleted!\n");
            MolFreeAll();
        }
        // The list holds names joined by commas across all molecules lines: "A B" and then "C"
        // gives "A,B,C" and three molecules.
        std::vector<std::string> names = SplitWords(Cfg.molecules, ListSeps);
        if (names.empty()) LogPrint("BASE> Warning, no molecules were found!\n");
        // A second record of one name could never be reached by it.
        for (std::size_t i = 0; i < names.size(); i++)
            for (std::size_t j = 0; j < i; j++)
                if (names[i] == names[j])
                    Fatal(Msg("BASE> Molecule '%s' is listed twice.", names[i].c_str()));
        MolAllocAll(static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); i++) MolList[i].name = names[i];
        // The list is consumed, so a later BASE field starts from its own names only instead of
        // appending to these.
        Cfg.molecules.clear();
        for (Molecule& m : MolList)
            if (int rc = MolReadField(m); rc != 0) return rc;
        MolNormMoleFractions();
    }
    if (!Cfg.imgfiles.empty()) {
        // Only the first 501 characters are split, so a name crossing that point is cut.
        const std::vector<std::string> files = SplitWords(Cfg.imgfiles.substr(0, ImgListMax), ListSeps);
        ImgSetup(files);
        Cfg.imgfiles.clear();
    }
    return 0;
}
