// Field readers: blocks of lines between two tag lines of the input file, or a
// separate file read whole.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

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
// the closing tag line), mode -1 closes (0; 2 close failed). Failures are log lines.
int ReadField(char* buf, std::size_t size, FieldStream& fs, int mode);

// The older reader with one process-wide state. tagged 1: a field of path between
// two tags (a tag line may go on after white space); any other value: the whole
// file. Mode 1 opens (0; 1 not found or cannot open), 0 reads (0 a line; 1 end or
// closing tag), -1 closes.
int ReadBlock(char* buf, std::size_t size, const char* openTag, const char* closeTag,
              const char* path, int tagged, int mode);

// Size in bytes of an open stream; the read position is kept.
long FileSize(std::FILE* f);

// Bounded copy and concatenation with the semantics of the BSD strlcpy/strlcat.
std::size_t StrLCpy(char* dst, const char* src, std::size_t size);
std::size_t StrLCat(char* dst, const char* src, std::size_t size);
