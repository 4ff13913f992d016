// What the force-field and normal-mode readers share: the announcement and result
// lines, the reals of scanf's "%lf %lf ...", the integer pairs of
// CFOUR's FJOBARC text dump and the row lines of ORCA's five-column blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct FieldStream;
struct Molecule;
struct VibMatrix;

// Line buffer of the readers: at most 501 characters per read; a longer line
// arrives as two reads.
inline constexpr std::size_t VibLineBuf = 502;

// N of the molecule when the vibration arrays can be made for it (2 to
// VibAtomMax real atoms), else 0.
std::int64_t VibRealAtoms(const Molecule& mol);
// A count for a "%ld" of a message.
inline long AsLong(std::int64_t v)
{
    return static_cast<long>(v);
}

// The announcement: "<text>...." on standard output (no line end) and "<text>...\n"
// in the log, where text is fmt with the molecule's name; logFirst chooses the order.
void VibAnnounce(const char* fmt, const Molecule& mol, bool logFirst);
// "Err" on standard output; 1.
int VibErr();
// "...Ok" and an empty line in the log, "Ok" on standard output; 0.
int VibOk();
// Closes the field.
void VibClose(FieldStream& fs);
// Closes the field, logs " Format error." and " Last string: <line>", "Err"; 1.
int VibFormatError(FieldStream& fs, const char* line);
// Closes the field, logs text (" Invalid format.\n", " Format or data error.\n"),
// "Err"; 1.
int VibFail(FieldStream& fs, const char* text);
// Passes over the lines of the field up to one that is exactly text followed by a
// line feed; false when the field ends first.
bool VibSkipTo(FieldStream& fs, char* buf, std::size_t size, const char* text);

// Up to max reals from the start of line, as "%lf %lf ..." assigns them (finite
// ones only, see termscan.h); the count.
int ScanReals(const char* line, double* out, int max);

// A line of FJOBARC integers ("%d %d %d %d"): each pair is the bit pattern of one
// double, low 32 bits first. 2 or 1 doubles into out; -1 for any other count of
// integers or a pattern that is not a finite double.
int Fja64Doubles(const char* line, double out[2]);

// A row line of an ORCA block ("%d %lf %lf %lf %lf %lf"): the row index and the
// count of values that follow it (0 to 5); -1 when the line has no row index.
int OrcaRowLine(const char* line, int& row, double vals[5]);

// The column blocks of five of an ORCA matrix, from the first row line on: row
// lines into m, the column-number line before each further block passed over,
// until the matrix is complete. count receives the number of values stored.
// 0 complete, or the field ended inside a block; 1 a bad row line (it stays in buf
// and is logged with badFmt, whose %s is the line); 2 the field ended where the
// column numbers of a further block were due.
int OrcaReadBlocks(FieldStream& fs, char* buf, std::size_t size, VibMatrix& m,
                   std::int64_t& count, const char* badFmt);

// True when the line read is exactly the text followed by a line feed.
bool VibLineIs(const char* line, const char* text);

// The 3N coordinate masses (amu) of the molecule's real atoms. A molecule whose
// atom arrays do not hold them, or with a mass that is not positive, ends the run
// with a message that starts with who.
void VibMasses(const Molecule& mol, const char* who, std::vector<double>& masses);
