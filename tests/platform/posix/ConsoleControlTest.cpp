// The POSIX layer's console control: the signals that stand for a console's
// events call the handlers, on a thread of their own, and a process that
// they end dies by its signal. Each test runs in a child process of its own,
// which its signals end; the handlers write what they were called with into
// a pipe the test reads afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/Platform.h"

namespace {

int eventsFd = -1;
std::atomic<int> calls{0};

// Writes the handler's letter and the event's number ("C0" for CTRL_C_EVENT).
void Record(char handler, DWORD event) {
    const char entry[2] = {handler, static_cast<char>('0' + event)};
    if (write(eventsFd, entry, sizeof entry) != static_cast<ssize_t>(sizeof entry)) _exit(120);
    calls++;
}

BOOL WINAPI EndsAsCtrlC(DWORD event) {
    Record('E', event);
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

BOOL WINAPI EndsWithThree(DWORD event) {
    Record('3', event);
    ExitProcess(3);
    return TRUE;
}

BOOL WINAPI Declines(DWORD event) {
    Record('D', event);
    return FALSE;
}

BOOL WINAPI Keeps(DWORD event) {
    Record('K', event);
    return TRUE;
}

// Waits until the handlers were called count times in all; the child ends
// with 121 when that takes more than 10 s.
void WaitForCalls(int count) {
    for (int i = 0; i < 10000 && calls < count; ++i) usleep(1000);
    if (calls < count) _exit(121);
}

// The main thread of a child that waits in a read while a signal is handled,
// as a command waits in the read of a slow file: a read that never ends.
[[noreturn]] void ReadForever() {
    int never[2];
    if (pipe(never) != 0) _exit(122);
    char byte;
    const ssize_t got = read(never[0], &byte, 1);
    _exit(got < 0 ? 123 : 124);
}

struct ChildEnd {
    int status;
    std::string events;
};

// Runs body in a child process; its wait status and what its handlers
// recorded.
template <typename Body>
ChildEnd RunChild(Body body) {
    int events[2];
    EXPECT_EQ(0, pipe(events));
    const pid_t pid = fork();
    if (pid == 0) {
        close(events[0]);
        eventsFd = events[1];
        body();
        _exit(125);
    }
    close(events[1]);
    ChildEnd end{0, ""};
    EXPECT_EQ(pid, waitpid(pid, &end.status, 0));
    char buffer[64];
    ssize_t got;
    while ((got = read(events[0], buffer, sizeof buffer)) > 0) end.events.append(buffer, got);
    close(events[0]);
    return end;
}

struct SignalRow {
    const char* name;
    int number;
    DWORD event;
};

const SignalRow kSignalRows[] = {
    {"SIGINT", SIGINT, CTRL_C_EVENT},
    {"SIGHUP", SIGHUP, CTRL_CLOSE_EVENT},
    {"SIGTERM", SIGTERM, CTRL_SHUTDOWN_EVENT},
};

// A handler that ends the process as Windows ends one on Ctrl-C is called
// with the signal's event while the main thread waits in a read, and the
// process dies by the signal.
TEST(SetConsoleCtrlHandler, SignalCallsHandlerAndEndsByItself) {
    for (const SignalRow& row : kSignalRows) {
        const ChildEnd end = RunChild([&] {
            if (!SetConsoleCtrlHandler(EndsAsCtrlC, TRUE)) _exit(126);
            kill(getpid(), row.number);
            ReadForever();
        });
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == row.number)
            << row.name << ": wait status " << end.status;
        EXPECT_EQ(std::string("E") + static_cast<char>('0' + row.event), end.events) << row.name;
    }
}

// The handlers are called the last added first, until one returns TRUE; a
// handled Ctrl-C leaves the process running, a removed handler is not
// called, and one that declines leaves the signal's default action.
TEST(SetConsoleCtrlHandler, LastAddedFirstUntilOneHandles) {
    const ChildEnd end = RunChild([] {
        SetConsoleCtrlHandler(Declines, TRUE);
        SetConsoleCtrlHandler(Keeps, TRUE);
        kill(getpid(), SIGINT);
        WaitForCalls(1);
        SetConsoleCtrlHandler(Keeps, FALSE);
        kill(getpid(), SIGINT);
        ReadForever();
    });
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGINT)
        << "wait status " << end.status;
    EXPECT_EQ("K0D0", end.events);
}

// Only Ctrl-C can be kept from ending the process: after the handlers of a
// closing console return, it ends whatever they returned.
TEST(SetConsoleCtrlHandler, HangupEndsProcessEvenWhenHandled) {
    const ChildEnd end = RunChild([] {
        SetConsoleCtrlHandler(Keeps, TRUE);
        kill(getpid(), SIGHUP);
        ReadForever();
    });
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGHUP)
        << "wait status " << end.status;
    EXPECT_EQ("K2", end.events);
}

// Another exit code from a handler is the process's exit code, as on Windows.
TEST(SetConsoleCtrlHandler, OtherExitCodeIsKept) {
    const ChildEnd end = RunChild([] {
        SetConsoleCtrlHandler(EndsWithThree, TRUE);
        kill(getpid(), SIGTERM);
        ReadForever();
    });
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 3)
        << "wait status " << end.status;
    EXPECT_EQ("36", end.events);
}

// A signal the process was started with ignored (nohup's SIGHUP) stays
// ignored: no handler is called for it, and it does not end the process.
TEST(SetConsoleCtrlHandler, SignalIgnoredAtStartStaysIgnored) {
    const ChildEnd end = RunChild([] {
        signal(SIGHUP, SIG_IGN);
        SetConsoleCtrlHandler(EndsAsCtrlC, TRUE);
        kill(getpid(), SIGHUP);
        kill(getpid(), SIGTERM);
        ReadForever();
    });
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM)
        << "wait status " << end.status;
    EXPECT_EQ("E6", end.events);
}

}  // namespace
