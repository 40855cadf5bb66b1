// POSIX implementation of the process calls declared in Platform.h: the
// process's set-up, the console control handler, the end of the process,
// and the processors the process may run on.
#ifndef _WIN32

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

void PlatformSetUpProcess() {
    // A write beyond the process's file size limit fails on Windows with a
    // code; here it would end the process with SIGXFSZ. Ignored, the write
    // fails with EFBIG instead, and the caller reports it.
    signal(SIGXFSZ, SIG_IGN);
}

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE, BOOL) { return TRUE; }

void WINAPI ExitProcess(UINT exitCode) { _exit(static_cast<int>(exitCode)); }

HANDLE WINAPI GetCurrentProcess(void) {
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

// Only the current process is known. The processors of its affinity beyond the
// mask's width are folded onto the lowest free bits, so that the mask holds as
// many processors as the affinity (up to the width).
BOOL WINAPI GetProcessAffinityMask(HANDLE process, PDWORD_PTR processAffinityMask,
                                   PDWORD_PTR systemAffinityMask) {
    if (process != GetCurrentProcess() || processAffinityMask == nullptr ||
        systemAffinityMask == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        posix::FailWithErrno(errno);
        return FALSE;
    }
    const int width = static_cast<int>(sizeof(DWORD_PTR) * 8);
    DWORD_PTR mask = 0;
    int folded = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        if (cpu < width) {
            mask |= static_cast<DWORD_PTR>(1) << cpu;
        } else {
            folded++;
        }
    }
    for (int bit = 0; bit < width && folded > 0; bit++) {
        const DWORD_PTR one = static_cast<DWORD_PTR>(1) << bit;
        if (!(mask & one)) {
            mask |= one;
            folded--;
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    DWORD_PTR system = mask;
    for (int bit = 0; bit < width && bit < online; bit++)
        system |= static_cast<DWORD_PTR>(1) << bit;
    *processAffinityMask = mask;
    *systemAffinityMask = system;
    return TRUE;
}

#endif
