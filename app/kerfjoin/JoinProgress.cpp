#include "app/kerfjoin/JoinProgress.h"

#include "app/kerfjoin/JoinReport.h"
#include "platform/Platform.h"

JoinProgress::JoinProgress(JoinReport& report, bool shown)
    : report_(report), shown_(shown), size_(-1), dots_(0) {}

namespace {

// Whether the standard handle which is a console. A character device may be
// NUL or a printer; only a console has modes.
bool IsConsole(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

bool JoinProgress::StandardOutputIsConsole() { return IsConsole(STD_OUTPUT_HANDLE); }

bool JoinProgress::StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }

void JoinProgress::StartPiece(const char* name, int64_t size) {
    size_ = size;
    dots_ = 0;
    if (shown_) report_.OpenPieceLine(name);
}

void JoinProgress::Advance(int64_t bytesRead) {
    if (!shown_ || size_ <= 0) return;
    // Far from overflow: 34 times any size a file system holds.
    const int steps = bytesRead >= size_ ? kSteps : static_cast<int>(bytesRead * kSteps / size_);
    if (steps > dots_) {
        report_.PrintProgressDots(steps - dots_);
        dots_ = steps;
    }
}
