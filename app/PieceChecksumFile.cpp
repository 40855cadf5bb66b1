#include "app/PieceChecksumFile.h"

#include <string.h>
#include <time.h>

#include "app/Banner.h"
#include "app/RunReport.h"
#include "core/CvkString.h"
#include "core/CvkWinWritableFile.h"
#include "digest/Md5.h"
#include "platform/Platform.h"

namespace {

const char kChecksumSuffix[] = ".md5";
// The file's form, for its writer and its reader: a comment block of lines
// that start with kComment, an empty line, then the checksum line, the digest
// and the path with kSeparator between them; every line ends with a line feed.
const char kComment[] = "//";
const size_t kCommentLength = sizeof kComment - 1;
const char kSeparator = ' ';
// The comment line of the time, before the timestamp.
const char kTimeLabel[] = "    現在時刻: ";

// Appends one comment line: kComment, then body (nothing after the mark for
// an empty one), then the line end.
void AppendCommentLine(CvkString& text, const char* body = "") {
    text.Append(kComment);
    text.Append(body);
    text.Append("\n");
}

}  // namespace

void GetPieceChecksumPath(const char* piecePath, CvkString& path) {
    CvkString result(piecePath);
    result.Append(kChecksumSuffix);
    path.Set(result);
}

PieceChecksumFile::PieceChecksumFile() : clock_(-1) {}

int PieceChecksumFile::Create(const char* piecePath, const CvkWinFileIdentity& source) {
    // The time is the moment the operation starts, before the file is made.
    const time_t clock = time(nullptr);
    piecePath_.Set(piecePath);
    CvkString name;
    GetPieceChecksumPath(piecePath, name);
    if (!file_.OpenReplacing(name.GetText(), source)) return 0;
    // A failed time() returns -1, which is also the starting value of clock_, so equality alone
    // would leave the first timestamp unformatted.
    if (clock != clock_ || clock == -1) {
        FormatTimestamp(clock, timestamp_);
        clock_ = clock;
    }
    return 1;
}

int PieceChecksumFile::Finish(const char* digestText) {
    CvkString text;
    CvkString line(" ");
    line.Append(kBanner);
    AppendCommentLine(text);
    AppendCommentLine(text, line.GetText());
    AppendCommentLine(text);
    line.Set(kTimeLabel);
    line.Append(timestamp_.GetText());
    AppendCommentLine(text, line.GetText());
    AppendCommentLine(text);
    text.Append("\n");
    const char separator[] = {kSeparator, '\0'};
    text.Append(digestText);
    text.Append(separator);
    text.Append(piecePath_.GetText());
    text.Append("\n");
    file_.Write(text.GetText(), static_cast<unsigned>(text.GetLength()));

    // A failed write tells why; closing may fail on its own too.
    const int written = file_.GetError() ? 0 : 1;
    const DWORD code = file_.GetErrorCode();
    if (!file_.Close()) return 0;
    if (!written) SetLastError(code);
    return written;
}

int ReadPieceChecksumFile(const char* text, int length, CvkString& digestText,
                          CvkString& piecePath) {
    const char* end = text + length;
    if (length == 0 || end[-1] != '\n' || memchr(text, '\0', static_cast<size_t>(length))) {
        return 0;
    }
    for (const char* line = text; line < end;) {
        const char* lineEnd = static_cast<const char*>(memchr(line, '\n', end - line));
        const char* next = lineEnd + 1;
        if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;
        const int lineLength = static_cast<int>(lineEnd - line);
        if (next < end) {
            // Before the checksum line: the comment block and empty lines.
            if (lineLength != 0 && (static_cast<size_t>(lineLength) < kCommentLength ||
                                    memcmp(line, kComment, kCommentLength) != 0)) {
                return 0;
            }
            line = next;
            continue;
        }
        // The last line: 32 digits, one blank, the path.
        if (lineLength < 34 || line[32] != kSeparator || !IsMd5Hex(line, 32)) return 0;
        if (memchr(line + 33, '\r', lineEnd - (line + 33)) != nullptr) return 0;
        char digits[33];
        memcpy(digits, line, 32);
        digits[32] = '\0';
        CvkString path;
        path.Allocate(lineLength - 33 + 1);
        memcpy(path.GetText(), line + 33, static_cast<size_t>(lineLength - 33));
        path.GetText()[lineLength - 33] = '\0';
        digestText.Set(digits);
        piecePath.Set(path);
        return 1;
    }
    return 0;
}
