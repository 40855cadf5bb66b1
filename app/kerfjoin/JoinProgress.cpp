#include "app/kerfjoin/JoinProgress.h"

#include <string.h>

#include "app/kerfjoin/JoinReport.h"
#include "platform/Platform.h"

namespace {

// Whether the standard handle which is a console. A character device may be
// NUL or a printer; only a console has modes.
bool IsConsole(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

// The status is drawn again at each new dot, and between dots at most this
// often, so that a slow medium shows its rate and a fast one costs nothing.
const uint64_t kStatusMilliseconds = 250;

}  // namespace

bool JoinProgress::StandardOutputIsConsole() { return IsConsole(STD_OUTPUT_HANDLE); }

bool JoinProgress::StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }

JoinProgress::Where JoinProgress::Choose(bool reportOnOutput) {
    if (reportOnOutput ? StandardOutputIsConsole() : StandardErrorIsConsole()) return kOnReport;
    if (reportOnOutput && StandardErrorIsConsole()) return kOnStandardError;
    return kNowhere;
}

JoinProgress::JoinProgress(JoinReport& report, Where where)
    : report_(report),
      where_(where),
      size_(-1),
      dots_(0),
      total_(0),
      before_(0),
      read_(0),
      allRead_(0),
      startTicks_(where != kNowhere ? GetTickCount64() : 0),
      shownTicks_(0),
      drawn_(0) {
    name_[0] = '\0';
}

void JoinProgress::SetTotal(int64_t bytes) { total_ = bytes; }

void JoinProgress::StartPiece(const char* name, int64_t size, int64_t before) {
    size_ = size;
    dots_ = 0;
    before_ = before;
    read_ = 0;
    if (where_ == kNowhere) return;
    const size_t length = strlen(name);
    const size_t kept = length < sizeof name_ ? length : sizeof name_ - 1;
    memcpy(name_, name, kept);
    name_[kept] = '\0';
    if (where_ == kOnReport) report_.OpenPieceLine(name);
}

void JoinProgress::Advance(int64_t bytesRead) {
    if (where_ == kNowhere) return;
    allRead_ += bytesRead - read_;
    read_ = bytesRead;
    bool dotted = false;
    if (size_ > 0) {
        // Far from overflow: 34 times any size a file system holds.
        const int steps =
            bytesRead >= size_ ? kSteps : static_cast<int>(bytesRead * kSteps / size_);
        if (steps > dots_) {
            if (where_ == kOnReport) report_.PrintProgressDots(steps - dots_);
            dots_ = steps;
            dotted = true;
        }
    }
    ShowStatus(dotted);
}

void JoinProgress::ShowStatus(bool force) {
    if (total_ <= 0) return;
    const uint64_t now = GetTickCount64();
    if (!force && now - shownTicks_ < kStatusMilliseconds) return;
    shownTicks_ = now;
    int64_t done = before_ + read_;
    if (done > total_) done = total_;
    const int percent = static_cast<int>(done * 100 / total_);
    const uint64_t elapsed = now - startTicks_;
    // Tenths of MiB/s from bytes per millisecond, in integers.
    const int64_t tenths =
        elapsed > 0
            ? static_cast<int64_t>(allRead_ * 10000 / (1048576 * static_cast<int64_t>(elapsed)))
            : 0;
    char status[128];
    if (where_ == kOnReport) {
        snprintf(status, sizeof status, GetJoinText(kProgressStatus), percent,
                 static_cast<long long>(tenths / 10), static_cast<int>(tenths % 10));
        report_.ShowStatus(status);
        return;
    }
    const int length =
        snprintf(status, sizeof status, GetJoinText(kProgressStatusApart), name_, percent,
                 static_cast<long long>(tenths / 10), static_cast<int>(tenths % 10));
    fprintf(stderr, "\r%s", status);
    for (int i = length; i < drawn_; ++i) fputc(' ', stderr);
    if (length > drawn_) drawn_ = length;
    fflush(stderr);
}

void JoinProgress::Finish() {
    if (where_ != kOnStandardError || drawn_ == 0) return;
    fputc('\r', stderr);
    for (int i = 0; i < drawn_; ++i) fputc(' ', stderr);
    fputc('\r', stderr);
    fflush(stderr);
    drawn_ = 0;
}
