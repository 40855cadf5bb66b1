#include "app/kerfjoin/JoinReport.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// The formats, in the order of JoinText: both come from one list.
const char* const kJoinTexts[] = {
#define JOIN_TEXT(name, format) format,
#include "app/kerfjoin/JoinTexts.inc"
#undef JOIN_TEXT
};

}  // namespace

JoinReport::JoinReport(FILE* stream) : stream_(stream), open_(false), dots_(0) {}

void JoinReport::Print(int text, ...) {
    va_list arguments;
    va_start(arguments, text);
    const char* format = kJoinTexts[text];
    if (open_) {
        if (!status_.IsEmpty()) {
            // Blanks over the status, then the line's start again.
            RedrawStart();
            for (int i = status_.GetLength(); i > 0; --i) fputc(' ', stream_);
            status_.Empty();
            RedrawStart();
        }
        open_ = false;
        // kPieceLineStart is "%s: ", the name and what follows it: a text
        // that starts so, for the open line's piece, goes on after the dots.
        const char* const start = kJoinTexts[kPieceLineStart];
        const size_t startLength = strlen(start);
        bool continues = false;
        if (strncmp(format, start, startLength) == 0) {
            va_list peek;
            va_copy(peek, arguments);
            continues = strcmp(va_arg(peek, const char*), name_.GetText()) == 0;
            va_end(peek);
        }
        if (continues) {
            va_arg(arguments, const char*);  // the name, shown already
            format += startLength;
            if (dots_ > 0) fputs(kJoinTexts[kProgressEnd], stream_);
        } else {
            fputs("\n", stream_);
        }
    }
    vfprintf(stream_, format, arguments);
    va_end(arguments);
}

void JoinReport::OpenPieceLine(const char* name) {
    if (open_) fputs("\n", stream_);
    fprintf(stream_, kJoinTexts[kPieceLineStart], name);
    open_ = true;
    dots_ = 0;
    name_.Set(name);
    status_.Empty();
}

void JoinReport::PrintProgressDots(int count) {
    if (!open_ || count <= 0) return;
    dots_ += count;
    // Behind a status the dots show with the next one, which comes at once.
    if (!status_.IsEmpty()) return;
    for (int i = 0; i < count; ++i) fputs(kJoinTexts[kProgressDot], stream_);
}

void JoinReport::ShowStatus(const char* status) {
    if (!open_) return;
    RedrawStart();
    fputs(status, stream_);
    for (int i = status_.GetLength() - lstrlenA(status); i > 0; --i) fputc(' ', stream_);
    status_.Set(status);
    fflush(stream_);
}

void JoinReport::RedrawStart() {
    fputc('\r', stream_);
    fprintf(stream_, kJoinTexts[kPieceLineStart], name_.GetText());
    for (int i = 0; i < dots_; ++i) fputs(kJoinTexts[kProgressDot], stream_);
}

void PrintJoinError(int text, ...) {
    va_list arguments;
    va_start(arguments, text);
    vfprintf(stderr, kJoinTexts[text], arguments);
    va_end(arguments);
}

// The pointer stays valid for the whole program. Some texts are formats themselves and still need
// their arguments.
const char* GetJoinText(JoinText text) { return kJoinTexts[text]; }

// text needs room for 19 bytes, the longest int with " pieces" and the terminator; a count of 0
// gives "0 pieces".
void GetPieceCountText(int count, char* text) {
    if (count == 1) {
        sprintf(text, "%s", kJoinTexts[kOnePiece]);
    } else {
        sprintf(text, kJoinTexts[kPieceCount], count);
    }
}

// count must not be negative, and text needs up to 20 bytes: 19 digits and the terminator. The
// digits come out last first, 120 as 0, 2, 1, and are then copied backwards.
void FormatByteCount(int64_t count, char* text) {
    char digits[24];
    int n = 0;
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    while (n > 0) *text++ = digits[--n];
    *text = '\0';
}
