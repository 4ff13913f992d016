// Field readers: blocks of lines between two tag lines of the input file, or a
// separate file read whole.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

struct InpLine;

// The state of one open field; the caller fills open and close (null for a whole
// file, when open is its path) and keeps the record until mode -1.
struct FieldStream {
    const char* open = nullptr;
    const char* close = nullptr;
    std::size_t open_len = 0;
    std::size_t close_len = 0;
    int tagged = 0;
    std::FILE* file = nullptr;

    FieldStream() = default;
    FieldStream(const char* openTag, const char* closeTag) : open(openTag), close(closeTag) {}
    ~FieldStream();  // closes a file that is still open
    FieldStream(const FieldStream&) = delete;
    FieldStream& operator=(const FieldStream&) = delete;
};

// Mode 1 opens (0; 1 bad tags or no name; 2 cannot open the file; 3 opening tag
// not found), mode 0 reads the next line into buf (0 a line; 1 end of the file or
// the closing tag line), mode -1 closes (0; 2 close failed). Failures are log lines,
// except a tagged field whose closing tag never follows its opening tag: mode 1 ends
// the run with "Field '<closing tag>' has no end tag.".
int ReadField(char* buf, std::size_t size, FieldStream& fs, int mode);

// The older reader with one process-wide state. tagged 1: a field of path between
// two tags (a tag line may go on after white space); any other value: the whole
// file. Mode 1 opens (0; 1 not found or cannot open; a field without its closing
// tag ends the run as in ReadField), 0 reads (0 a line; 1 end or closing tag), -1
// closes.
int ReadBlock(char* buf, std::size_t size, const char* openTag, const char* closeTag,
              const char* path, int tagged, int mode);

// Longest line of a keyword field (the BASE, molecule and image fields), line end
// included.
inline constexpr std::size_t KeyFieldLineMax = 500;

// Reads a keyword field: opens fs, then hands every line that holds a keyword (blank
// and comment lines are skipped) to apply, after logging it as "<echo>> <line>" when
// echo is not null, and closes fs at the end. A line longer than KeyFieldLineMax, or a
// non-zero result of apply (then logged as " Format error." and " Last string: <line>"),
// closes the field and gives 1 after "Err" on the console. With tooLongEnds, the name
// of the field in a message ("the field of image 'x'"), a line too long ends the run
// instead: the log line is ended and the message names the field and the limit.
// Returns 0 at the end of the field (the console untouched), or the opening code of
// ReadField after "Err".
int ReadKeyField(FieldStream& fs, const char* echo, const std::function<int(const InpLine&)>& apply,
                 const char* tooLongEnds = nullptr);

// Reads one line into buf as fgets does (with size 1, one character): true, or false
// at the end of the file. A read that fails ends the run with "Cannot read file
// '<name>'": taken for the end of the file, an I/O error would cut the file short
// without a word.
bool ReadTextLine(char* buf, std::size_t size, std::FILE* f, const char* name);

// Opens a file to read, as fopen does, but refuses a directory (null, errno EISDIR):
// the system opens one and then fails every read, which would look like an empty file.
std::FILE* OpenForReading(const char* path, const char* mode = "r");

// Closes a file that was written: 0, or 1 when a write or the close failed (a full
// disk cuts a file short without a word otherwise); a null file gives 0.
int CloseWritten(std::FILE* f);

// Size in bytes of an open stream; the read position is kept.
long FileSize(std::FILE* f);

// Bounded copy and concatenation with the semantics of the BSD strlcpy/strlcat.
std::size_t StrLCpy(char* dst, const char* src, std::size_t size);
std::size_t StrLCat(char* dst, const char* src, std::size_t size);
