// The fatal-signal handler. Steps up to the call-stack dump use only system calls
// and the digit routines below.
#include "core/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/fatal.h"
#include "core/log.h"
#include "core/runstate.h"
#include "core/threads.h"

namespace {
// The call-stack dump shows at most this many frames.
constexpr int MaxFrames = 100;

void Put(int fd, const char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}

// value in a field of width characters, padded with blanks on the right.
void PutPadded(int fd, int value, int width)
{
    char buf[16];
    char* end = SigIntToText(buf, value);
    while (end - buf < width) *end++ = ' ';
    *end = '\0';
    Put(fd, buf);
}

const char* FpeCodeText(int code)
{
    switch (code) {
    case FPE_INTOVF: return "integer overflow.\n";
    case FPE_INTDIV: return "integer divide-by-zero.\n";
    case FPE_FLTDIV: return "floating point divide-by-zero.\n";
    case FPE_FLTOVF: return "floating point overflow.\n";
    case FPE_FLTUND: return "floating point underflow.\n";
    case FPE_FLTRES: return "floating point inexact result.\n";
    case FPE_FLTINV: return "invalid floating point operation.\n";
    case FPE_FLTSUB: return "subscript out of range.\n";
    default: return "";
    }
}

const char* SignalText(int sig)
{
    switch (sig) {
    case SIGHUP: return ": hangup\n";
    case SIGINT: return ": terminal interrupt\n";
    case SIGQUIT: return ": terminal quit\n";
    case SIGILL: return ": illegal instruction\n";
    case SIGABRT: return ": aborted\n";
    case SIGSEGV: return ": invalid memory segment access\n";
    case SIGTERM: return ": terminated\n";
    case SIGFPE: return ": floating point exception: ";
    default: return "\n";
    }
}
} // namespace

char* SigIntDigits(char* buf, int value)
{
    if (value < -999) buf = SigIntDigits(buf, value / 1000);
    int rest = value < -999 ? value % 1000 : value;
    // Up to three digits of rest (<= 0), with leading zeros only inside a longer number.
    int digits[3];
    int n = 0;
    do {
        digits[n++] = -(rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < -999)
        while (n < 3) digits[n++] = 0;
    while (n > 0) *buf++ = static_cast<char>('0' + digits[--n]);
    return buf;
}

char* SigIntToText(char* buf, int value)
{
    if (value < 0) {
        *buf++ = '-';
        return SigIntDigits(buf, value);
    }
    return SigIntDigits(buf, -value);
}

void OnSignal(int sig, siginfo_t* info, void*)
{
    if (LogFile) {
        std::fflush(LogFile);
        std::fclose(LogFile);
        LogFile = nullptr;
    }
    int fd = open(LogPath, O_WRONLY | O_APPEND);
    if (fd <= 0) fd = STDERR_FILENO;

    Put(fd, "Caught signal ");
    PutPadded(fd, sig, 2);
    if (fd != STDERR_FILENO) {
        Put(STDERR_FILENO, "Caught signal ");
        PutPadded(STDERR_FILENO, sig, 2);
    }
    Put(fd, SignalText(sig));
    if (sig == SIGFPE && info) Put(fd, FpeCodeText(info->si_code));
    Put(fd, "\n");

    void* frames[MaxFrames];
    int count = backtrace(frames, MaxFrames);
    PutPadded(fd, count, 3);
    Put(fd, " addresses in backtrace\n");
    if (char** names = backtrace_symbols(frames, count)) {
        for (int i = 0; i < count; i++) {
            Put(fd, names[i]);
            Put(fd, "\n");
        }
        std::free(names);
    }
    if (fd != STDERR_FILENO) close(fd);

    ThrCancelAll();
    CallFreeAll();

    signal(sig, SIG_DFL);
    kill(getpid(), sig);
    // The signal is blocked while its handler runs: let it through now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + sig);
}

void InstallSignalHandlers()
{
    // The first backtrace loads its unwinder; do it now, not inside the handler.
    void* frame[1];
    backtrace(frame, 1);

    struct sigaction sa {};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGFPE, SIGSEGV, SIGTERM, SIGILL})
        sigaction(sig, &sa, nullptr);
}
