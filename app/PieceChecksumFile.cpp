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

void WriteText(CvkWinWritableFile& file, const char* text) {
    file.Write(text, static_cast<unsigned>(lstrlenA(text)));
}

}  // namespace

void GetPieceChecksumPath(const char* piecePath, CvkString& path) {
    CvkString result(piecePath);
    result.Append(kChecksumSuffix);
    path.Set(result);
}

int WritePieceChecksumFile(const char* piecePath, const char* digestText,
                           const CvkWinFileIdentity& source) {
    // The time is the moment the operation starts, before the file is made.
    const time_t clock = time(nullptr);
    CvkString name;
    GetPieceChecksumPath(piecePath, name);

    CvkWinWritableFile file;
    if (!file.OpenReplacing(name.GetText(), source)) return 0;

    CvkString timestamp;
    FormatTimestamp(clock, timestamp);

    // Every part is written even after a failed one; the sticky error flag
    // tells at the end whether all of them went in.
    WriteText(file, "//\n");
    WriteText(file, "// ");
    WriteText(file, kBanner);
    WriteText(file, "\n");
    WriteText(file, "//\n");
    WriteText(file, "//    現在時刻: ");
    WriteText(file, timestamp.GetText());
    WriteText(file, "\n");
    WriteText(file, "//\n");
    WriteText(file, "\n");
    WriteText(file, digestText);
    WriteText(file, " ");
    WriteText(file, piecePath);
    WriteText(file, "\n");

    // The first failed write tells why; closing may fail on its own too.
    const int written = file.GetError() ? 0 : 1;
    const DWORD code = file.GetErrorCode();
    if (!file.Close()) return 0;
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
            if (lineLength != 0 && (lineLength < 2 || line[0] != '/' || line[1] != '/')) return 0;
            line = next;
            continue;
        }
        // The last line: 32 digits, one blank, the path.
        if (lineLength < 34 || line[32] != ' ' || !IsMd5Hex(line, 32)) return 0;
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
