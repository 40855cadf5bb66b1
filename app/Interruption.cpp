#include "app/Interruption.h"

#include "app/TemporaryFileList.h"
#include "platform/Platform.h"

namespace {

// Every event ends the run the same way: Ctrl-C and Ctrl-Break, which the
// process could survive, as well as the console closing, which it cannot.
// The list stays held, so the run makes no file that would outlive it.
BOOL WINAPI EndInterruptedRun(DWORD) {
    TemporaryFileList::ForRun().DeleteAllAndHold();
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void EndRunsOnInterruption() {
    // Made now, on the main thread, not first in the handler.
    TemporaryFileList::ForRun();
    SetConsoleCtrlHandler(EndInterruptedRun, TRUE);
}
