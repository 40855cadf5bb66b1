#include "app/PieceChecksumFile.h"

#include <time.h>

#include "app/RunReport.h"
#include "core/CvkString.h"
#include "core/CvkWinWritableFile.h"
#include "platform/Platform.h"

namespace {

void WriteText(CvkWinWritableFile& file, const char* text) {
    file.Write(text, static_cast<unsigned>(lstrlenA(text)));
}

}  // namespace

int WritePieceChecksumFile(const char* piecePath, const char* digestText,
                           const CvkWinFileIdentity& source) {
    // The time is the moment the operation starts, before the file is made.
    const time_t clock = time(nullptr);
    CvkString name(piecePath);
    name.Append(".md5");

    CvkWinWritableFile file;
    if (!file.OpenReplacing(name.GetText(), source)) return 0;

    CvkString timestamp;
    FormatTimestamp(clock, timestamp);

    // Every part is written even after a failed one; the sticky error flag
    // tells at the end whether all of them went in.
    WriteText(file, "//\n");
    WriteText(file, "// Kerfcut [Version 0.00.2 : Jan 23 2006]\n");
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
