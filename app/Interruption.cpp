#include "app/Interruption.h"

#include <stdio.h>

#include "platform/Platform.h"

namespace {

BOOL WINAPI EndInterruptedRun(DWORD) {
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void EndRunsOnInterruption() {
    // The report prints at most one dot per block and a line per piece, so
    // writing each printf at once costs little.
    setvbuf(stdout, nullptr, _IONBF, 0);
    SetConsoleCtrlHandler(EndInterruptedRun, TRUE);
}
