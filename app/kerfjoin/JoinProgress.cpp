#include "app/kerfjoin/JoinProgress.h"

#include "app/kerfjoin/JoinReport.h"
#include "platform/Platform.h"

JoinProgress::JoinProgress(bool shown) : shown_(shown), size_(-1), dots_(0) {}

bool JoinProgress::StandardOutputIsConsole() {
    // A character device may be NUL or a printer; only a console has modes.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetFileType(output) == FILE_TYPE_CHAR && GetConsoleMode(output, &mode);
}

void JoinProgress::StartPiece(const char* name, int64_t size) {
    size_ = size;
    dots_ = 0;
    if (shown_) OpenPieceLine(name);
}

void JoinProgress::Advance(int64_t bytesRead) {
    if (!shown_ || size_ <= 0) return;
    // Far from overflow: 34 times any size a file system holds.
    const int steps = bytesRead >= size_ ? kSteps : static_cast<int>(bytesRead * kSteps / size_);
    if (steps > dots_) {
        PrintProgressDots(steps - dots_);
        dots_ = steps;
    }
}
