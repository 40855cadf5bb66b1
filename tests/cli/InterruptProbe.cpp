// A run with several temporary files at once, for interrupt_test.py: as the
// commands do, it ends interrupted runs (EndRunsOnInterruption) and puts
// every temporary file it makes on the run's list.
//
//     kerfcut_interrupt_probe SOURCE NAME...
//
// makes a file of each NAME and puts it on the list, says so on standard
// output, then reads SOURCE (a FIFO the test keeps open) to its end, and
// deletes the files: exit 0. Exit 1 when a file cannot be made or SOURCE
// cannot be read.
#include <stdio.h>

#include "app/Interruption.h"
#include "app/TemporaryFileList.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    setvbuf(stdout, nullptr, _IONBF, 0);
    EndRunsOnInterruption();
    if (argc < 3) return 1;
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int i = 2; i < argc; ++i) {
        const HANDLE file = CreateFileA(argv[i], GENERIC_WRITE, shareAll, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        TemporaryFileList::ForRun().Add(argv[i]);
        DWORD written = 0;
        WriteFile(file, "part", 4, &written, nullptr);
        // Left open, as a file being written is.
    }
    printf("%d temporary files\n", argc - 2);
    const HANDLE source = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) return 1;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(source, block, sizeof block, &got, nullptr) && got != 0) {
    }
    for (int i = 2; i < argc; ++i) {
        DeleteFileA(argv[i]);
        TemporaryFileList::ForRun().Remove(argv[i]);
    }
    return 0;
}
