// Field readers.
#include "core/fields.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"

namespace {
// The block reader's tag test: the line starts with the tag, and the tag is not
// the start of a longer word (<INT1> never opens at <INT10>); text may follow
// after white space.
bool StartsWithTag(const char* line, const char* tag, std::size_t len)
{
    return std::strncmp(line, tag, len) == 0 &&
           (line[len] == '\0' || std::isspace(static_cast<unsigned char>(line[len])));
}

// A tag line starts with the tag in the first column and holds only white space after it.
bool IsTagLine(const char* line, const char* tag, std::size_t len)
{
    if (std::strncmp(line, tag, len) != 0) return false;
    for (const char* p = line + len; *p; p++)
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    return true;
}

using TagTest = bool (*)(const char* line, const char* tag, std::size_t len);

// A field runs to its end tag. Checked when the field is opened, before any of its
// lines is handed out: a field whose end tag never comes would otherwise take every
// line to the end of the file for its own (a missing </zm> read the whole rest of
// the input as z-matrix cards and ended with success). The stream is put back on the
// field's first line; without the end tag it is closed and the run ends.
void RequireEndTag(std::FILE*& f, const char* path, char* buf, std::size_t size, TagTest isEnd,
                   const char* close, std::size_t closeLen)
{
    const long start = std::ftell(f);
    while (ReadTextLine(buf, size, f, path))
        if (isEnd(buf, close, closeLen)) {
            std::fseek(f, start, SEEK_SET);
            return;
        }
    std::fclose(f);
    f = nullptr;
    Fatal(Msg("Field '%s' has no end tag.", close));
}

} // namespace

bool ReadTextLine(char* buf, std::size_t size, std::FILE* f, const char* name)
{
    if (size == 1) {
        int c = std::fgetc(f);
        if (c != EOF) {
            buf[0] = static_cast<char>(c);
            return true;
        }
    } else if (std::fgets(buf, static_cast<int>(size), f)) {
        return true;
    }
    if (std::ferror(f)) Fatal(Msg("Cannot read file '%s'", name ? name : ""));
    return false;
}

FieldStream::~FieldStream()
{
    if (file) std::fclose(file);
}

int ReadField(char* buf, std::size_t size, FieldStream& fs, int mode)
{
    if (mode == 1) {
        if (!fs.open) {
            LogPrint("Input file name is not defined.\n");
            return 1;
        }
        if (fs.close) {
            fs.open_len = std::strlen(fs.open);
            fs.close_len = std::strlen(fs.close);
            if (!fs.open_len || !fs.close_len) {
                LogPrint("Opening and closing tags must be defined.\n");
                return 1;
            }
            if (fs.open_len >= size || fs.close_len >= size) {
                LogPrint("Buffer size must be larger than the lengths of the opening and closing tags.\n");
                return 1;
            }
            if (std::strcmp(fs.open, fs.close) == 0) {
                LogPrint("Opening and closing tags must be different.\n");
                return 1;
            }
            fs.tagged = 1;
            fs.file = OpenForReading(InpPath);
            if (!fs.file) {
                LogMsg("Cannot open file %s\n", InpPath);
                return 2;
            }
            while (ReadTextLine(buf, size, fs.file, InpPath))
                if (IsTagLine(buf, fs.open, fs.open_len)) {
                    RequireEndTag(fs.file, InpPath, buf, size, IsTagLine, fs.close, fs.close_len);
                    return 0;
                }
            LogMsg("Opening tag '%s' has not been found.\n", fs.open);
            return 3;
        }
        fs.tagged = 0;
        fs.open_len = std::strlen(fs.open);
        fs.file = OpenForReading(fs.open);
        if (!fs.file) {
            LogMsg("Cannot open file %s\n", fs.open);
            return 2;
        }
        return 0;
    }
    if (mode == 0) {
        if (!fs.file || !ReadTextLine(buf, size, fs.file, fs.tagged ? InpPath : fs.open)) return 1;
        if (fs.tagged && size > 1 && IsTagLine(buf, fs.close, fs.close_len)) return 1;
        return 0;
    }
    if (mode == -1) {
        if (fs.file) {
            int rc = std::fclose(fs.file);
            fs.file = nullptr;
            if (rc != 0) {
                LogPrint("Cannot close input file.\n");
                return 2;
            }
        }
        return 0;
    }
    return 0;
}

int ReadKeyField(FieldStream& fs, const char* echo, const std::function<int(const InpLine&)>& apply,
                 const char* tooLongEnds)
{
    // One more read character than a line may hold shows that it is too long.
    char buf[KeyFieldLineMax + 2];
    if (int rc = ReadField(buf, sizeof buf, fs, 1); rc != 0) {
        std::printf("Err\n");
        return rc;
    }
    InpLine line;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        if (std::strlen(buf) == KeyFieldLineMax + 1) {
            LogMsg("String '%s'\n is too long! Max allowed length is %lu.%s", buf,
                   static_cast<unsigned long>(KeyFieldLineMax), tooLongEnds ? "\n" : "");
            ReadField(buf, sizeof buf, fs, -1);
            std::printf("Err\n");
            if (tooLongEnds)
                Fatal(Msg("A line of %s is too long! Max allowed length is %lu.", tooLongEnds,
                          static_cast<unsigned long>(KeyFieldLineMax)));
            return 1;
        }
        if (buf[0] == '#' || ParseLine(buf, line) != 0) continue;
        if (echo) LogMsg("%s> %s", echo, buf);
        if (apply(line) != 0) {
            LogPrint(" Format error.\n");
            LogMsg(" Last string: %s", buf);
            ReadField(buf, sizeof buf, fs, -1);
            std::printf("Err\n");
            return 1;
        }
    }
    ReadField(buf, sizeof buf, fs, -1);
    return 0;
}

namespace {
// Tags of ReadBlock are kept up to 501 characters; it reads lines of up to 500.
constexpr std::size_t BlockTagSize = 502;
constexpr std::size_t BlockLineSize = 501;

// The one process-wide state of ReadBlock.
struct BlockState {
    std::FILE* file = nullptr;
    char open[BlockTagSize] = {};
    char close[BlockTagSize] = {};
    std::size_t openLen = 0;
    std::size_t closeLen = 0;
    int tagged = 0;
    std::string path;  // for the message of a read that fails
};
BlockState Block;
} // namespace

int ReadBlock(char* buf, std::size_t size, const char* openTag, const char* closeTag,
              const char* path, int tagged, int mode)
{
    if (mode == 1) {
        if (Block.file) {
            std::fclose(Block.file);
            Block.file = nullptr;
        }
        Block.tagged = tagged == 1;
        Block.path = path ? path : "";
        Block.file = path ? OpenForReading(path) : nullptr;
        if (!Block.file) {
            LogMsg("Cannot open file '%s'", path ? path : "");
            return 1;
        }
        if (!Block.tagged) return 0;
        StrLCpy(Block.open, openTag ? openTag : "", sizeof Block.open);
        StrLCpy(Block.close, closeTag ? closeTag : "", sizeof Block.close);
        Block.openLen = std::strlen(Block.open);
        Block.closeLen = std::strlen(Block.close);
        char line[BlockLineSize];
        while (ReadTextLine(line, sizeof line, Block.file, Block.path.c_str()))
            if (StartsWithTag(line, Block.open, Block.openLen)) {
                RequireEndTag(Block.file, Block.path.c_str(), line, sizeof line, StartsWithTag, Block.close,
                              Block.closeLen);
                return 0;
            }
        std::fclose(Block.file);
        Block.file = nullptr;
        LogMsg("  Opening tag '%s' has not been found!\n", Block.open);
        return 1;
    }
    if (mode == 0) {
        if (!Block.file) return 1;
        std::memset(buf, 0, size);
        if (!ReadTextLine(buf, size, Block.file, Block.path.c_str())) return 1;
        if (Block.tagged && StartsWithTag(buf, Block.close, Block.closeLen)) return 1;
        return 0;
    }
    if (mode == -1) {
        if (Block.file) {
            int rc = std::fclose(Block.file);
            Block.file = nullptr;
            if (rc != 0) Fatal("Cannot close file!");
        }
        Block = BlockState{};
        return 0;
    }
    return 0;
}

std::FILE* OpenForReading(const char* path, const char* mode)
{
    std::FILE* f = std::fopen(path, mode);
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

int CloseWritten(std::FILE* f)
{
    if (!f) return 0;
    const bool failed = std::ferror(f) != 0;
    return std::fclose(f) == 0 && !failed ? 0 : 1;
}

long FileSize(std::FILE* f)
{
    long pos = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, pos, SEEK_SET);
    return size;
}

std::size_t StrLCpy(char* dst, const char* src, std::size_t size)
{
    std::size_t len = std::strlen(src);
    if (size) {
        std::size_t n = len < size - 1 ? len : size - 1;
        std::memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}

std::size_t StrLCat(char* dst, const char* src, std::size_t size)
{
    std::size_t dlen = strnlen(dst, size);
    if (dlen == size) return size + std::strlen(src);
    return dlen + StrLCpy(dst + dlen, src, size - dlen);
}
