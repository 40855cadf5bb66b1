// POSIX implementation of the process calls declared in Platform.h: the
// process's set-up (its arguments and console in code page 932, the file
// size limit, broken pipes), the console control handlers and the signals
// that call them, the end of the process, and the processors the process may
// run on.
#ifndef _WIN32

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace {

// A signal that stands for a console control event, and that event.
struct ControlSignal {
    int number;
    DWORD event;
};
const ControlSignal kControlSignals[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};

// Far more handlers than a process adds; one more is refused.
const int kMaxHandlers = 16;

// The handlers, in the order they were added, and whether Ctrl-C is ignored.
// Written by SetConsoleCtrlHandler on any thread, read by the dispatching
// thread; all of it under handlersLock.
std::mutex handlersLock;
PHANDLER_ROUTINE handlers[kMaxHandlers];
int handlerCount = 0;
bool ignoresCtrlC = false;
// Whether the dispatching thread runs; written under handlersLock, once.
bool dispatching = false;
// The signals the dispatching thread waits for: set before it starts, never
// changed afterwards.
sigset_t controlSignals;

// The signal whose handlers the calling thread is running; 0 on every other
// thread, and on the dispatching thread between signals.
thread_local int signalBeingHandled = 0;

// Ends the process by sig, its default action, as if it had never been
// caught. Called on the dispatching thread, where sig is blocked: raised
// there, it stays pending until it is unblocked, and then ends the process.
[[noreturn]] void EndBySignal(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // Not reached: the default action of every control signal ends the process.
    _exit(128 + sig);
}

DWORD EventOf(int sig) {
    for (const ControlSignal& control : kControlSignals) {
        if (control.number == sig) return control.event;
    }
    return CTRL_C_EVENT;
}

// The dispatching thread: waits for the control signals and calls the
// handlers for each, on this thread, where a handler may do what any code
// may (the signal handler of a signal could only make async-signal-safe
// calls).
void* DispatchControlSignals(void*) {
    for (;;) {
        int sig = 0;
        if (sigwait(&controlSignals, &sig) != 0) continue;
        const DWORD event = EventOf(sig);
        PHANDLER_ROUTINE called[kMaxHandlers];
        int count = 0;
        {
            std::lock_guard<std::mutex> guard(handlersLock);
            if (event == CTRL_C_EVENT && ignoresCtrlC) continue;
            count = handlerCount;
            for (int i = 0; i < count; ++i) called[i] = handlers[i];
        }
        signalBeingHandled = sig;
        bool handled = false;
        for (int i = count - 1; i >= 0 && !handled; --i) handled = called[i](event) != FALSE;
        signalBeingHandled = 0;
        // Windows ends the process once the handlers of a closing console
        // have returned, whatever they returned.
        if (!handled || event != CTRL_C_EVENT) EndBySignal(sig);
    }
    return nullptr;
}

// Starts the dispatching thread, with the control signals blocked in the
// calling thread first. A signal that is ignored is left out: it stays
// ignored. Called under handlersLock.
bool StartDispatching() {
    sigemptyset(&controlSignals);
    for (const ControlSignal& control : kControlSignals) {
        struct sigaction current;
        if (sigaction(control.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaddset(&controlSignals, control.number);
    }
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &controlSignals, &saved);
    // The thread itself takes no signal but by sigwait.
    sigset_t all;
    sigfillset(&all);
    sigset_t callers;
    pthread_sigmask(SIG_SETMASK, &all, &callers);
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, DispatchControlSignals, nullptr);
    pthread_sigmask(SIG_SETMASK, &callers, nullptr);
    if (error != 0) {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        posix::FailWithErrno(error);
        return false;
    }
    pthread_detach(thread);
    dispatching = true;
    return true;
}

}  // namespace

void PlatformSetUpProcess(int argc, char** argv) {
    // The arguments as a Windows program gets them: code page 932.
    posix::TakeAnsiArguments(GetCommandLineW(), argc, argv);
    posix::SetUpConsole();
    // A write beyond the process's file size limit fails on Windows with a
    // code; here it would end the process with SIGXFSZ. Ignored, the write
    // fails with EFBIG instead, and the caller reports it.
    signal(SIGXFSZ, SIG_IGN);
    // A write to a pipe nobody reads any more (a report piped into head)
    // fails on Windows; here it would end the process with SIGPIPE. Ignored,
    // the write fails with EPIPE, and the run goes on as it does there.
    signal(SIGPIPE, SIG_IGN);
    // Windows gives a process as many handles as its memory holds; here the
    // soft limit of open files (often 1024) would refuse a recovery run that
    // keeps every piece of a large split open. It goes up to the hard limit.
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
    std::lock_guard<std::mutex> guard(handlersLock);
    if (handler == nullptr) {
        ignoresCtrlC = add != FALSE;
    } else if (add) {
        if (handlerCount == kMaxHandlers) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        handlers[handlerCount++] = handler;
    } else {
        int i = handlerCount - 1;
        while (i >= 0 && handlers[i] != handler) --i;
        if (i < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        for (; i + 1 < handlerCount; ++i) handlers[i] = handlers[i + 1];
        --handlerCount;
        return TRUE;
    }
    if (add && !dispatching && !StartDispatching()) {
        if (handler != nullptr) --handlerCount;
        return FALSE;
    }
    return TRUE;
}

void WINAPI ExitProcess(UINT exitCode) {
    // What a handle gathered is written, as Windows' cache keeps what a
    // process wrote when it ends.
    posix::HandOverWrites();
    // A handler that ends the process the way Ctrl-C ends it on Windows ends
    // it here the way the signal does.
    if (signalBeingHandled != 0 && exitCode == STATUS_CONTROL_C_EXIT)
        EndBySignal(signalBeingHandled);
    _exit(static_cast<int>(exitCode));
}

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
