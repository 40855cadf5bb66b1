/*
 * Vets and parses a restore script, and reads byte ranges through a handle. ReadSplitScript
 * reports its own failures, whereas ReadFileAt prints nothing and leaves the reason in the last
 * error. That value is shared state: no other system call may come between a failure and
 * PrintWithLastError.
 */
#include "app/kerfjoin/SplitInput.h"

#include "app/LastError.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/SmallFile.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "core/CvkWinReadableFile.h"

void PrintWithLastError(JoinReport& report, JoinText text, const char* name, const char* path) {
    CvkString error;
    FormatLastErrorInEnglish(error);
    if (path != nullptr) {
        report.Print(text, name, path, error.GetText());
    } else {
        report.Print(text, name, error.GetText());
    }
}

int ReadSplitScript(JoinReport& report, const char* scriptPath, CvkWinFileIdentity* identity,
                    CvkString& wholeDigest, CvkString& targetName, int& pieceCount) {
    CvkWinReadableFile file;
    CvkString text;
    int length = 0;
    if (!file.Open(scriptPath)) {
        PrintWithLastError(report, kScriptUnreadable, scriptPath);
        return 0;
    }
    // Tested before any read, since reading a pipe or device might never end.
    if (!file.IsDiskFile()) {
        report.Print(kScriptRefused, scriptPath, GetJoinText(kIsNotRegularFile));
        return 0;
    }
    // Taken from the open handle, so it belongs to the file read here even if the path is later
    // renamed; it is filled in even when the script is refused below.
    if (identity != nullptr) file.GetIdentity(*identity);
    if (!LoadSmallFile(file, kMaxScriptMiB << 20, text, length)) {
        if (GetLastError() == ERROR_FILE_TOO_LARGE) {
            report.Print(kScriptTooLarge, scriptPath, kMaxScriptMiB);
        } else {
            PrintWithLastError(report, kScriptUnreadable, scriptPath);
        }
        return 0;
    }
    // Comes before the parser, so that an unfinished split gets its own message rather than a
    // malformed one.
    if (IsUnfinishedSplitScript(length)) {
        report.Print(kScriptUnfinished, scriptPath);
        return 0;
    }
    CvkString problem;
    if (!ReadRestoreScript(text.GetText(), length, wholeDigest, targetName, pieceCount, problem)) {
        report.Print(kScriptMalformed, scriptPath, problem.GetText());
        return 0;
    }
    return 1;
}

int64_t ReadFileAt(HANDLE file, uint64_t offset, unsigned char* buffer, unsigned length) {
    LONG high = static_cast<LONG>(offset >> 32);
    // 0xFFFFFFFF is both the failure value and a valid low half, as for offset 0x1FFFFFFFF, so
    // only a last error cleared beforehand tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD low =
        SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return -1;
    unsigned done = 0;
    // A read may return less than asked; only zero bytes means the end. The handle's position
    // moves, so threads must not share one.
    while (done < length) {
        DWORD got = 0;
        if (!ReadFile(file, buffer + done, length - done, &got, nullptr)) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}
