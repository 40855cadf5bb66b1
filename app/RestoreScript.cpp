#include "app/RestoreScript.h"

#include <string.h>

#include "app/FileNamePart.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "media/CvkWinFile.h"
#include "platform/Platform.h"

namespace {

// Appends a name for use inside double quotes in a batch file. Inside quotes
// the interpreter still expands %...%, so each percent sign is doubled. The
// byte 0x25 is never the second byte of a double-byte character, so the
// doubling cannot split one.
void AppendQuotedName(CvkString& text, const char* name) {
    CvkString quoted;
    quoted.Allocate(2 * lstrlenA(name) + 3);
    char* out = quoted.GetText();
    *out++ = '"';
    for (const char* p = name; *p != '\0'; ++p) {
        *out++ = *p;
        if (*p == '%') *out++ = '%';
    }
    *out++ = '"';
    *out = '\0';
    text.Append(quoted.GetText());
}

bool HoldsByte(const char* text, char byte) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == byte) return true;
    }
    return false;
}

bool IsQuotable(const char* name) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p) {
        if (*p == '"' || *p < 0x20) return false;
    }
    return true;
}

// The command interpreter refuses a line of more than 8191 characters, and
// then joins nothing. A COPY /B line, its line end not counted, is kept
// within this many bytes (every character is at least one byte, so counting
// bytes is safe).
const int kMaxCopyLineBytes = 8191;

void AppendBytes(CvkString& text, const char* bytes, int length) {
    CvkString part;
    part.Allocate(length + 1);
    memcpy(part.GetText(), bytes, static_cast<size_t>(length));
    part.GetText()[length] = '\0';
    text.Append(part.GetText());
}

// Appends the COPY /B lines that join the pieces of pieceList ("a"+"b"+...)
// into target, a quoted name: one line while the list fits, else as many as
// it takes, each one after the first appending its pieces to the file that
// the lines before it made.
void AppendCopyLines(CvkString& script, const char* pieceList, const char* target) {
    const int fixedBytes = lstrlenA("COPY /B ") + 1 + lstrlenA(target);
    const char* entry = pieceList;
    while (*entry != '\0') {
        CvkString line("COPY /B ");
        int bytes = fixedBytes;
        if (entry != pieceList) {
            line.Append(target);
            line.Append("+");
            bytes += lstrlenA(target) + 1;
        }
        for (bool first = true; *entry != '\0'; first = false) {
            // A name holds no double quote, so the next one closes the entry.
            const char* close = strchr(entry + 1, '"');
            if (close == nullptr) return;
            const int length = static_cast<int>(close - entry) + 1;
            if (!first && bytes + 1 + length > kMaxCopyLineBytes) break;
            if (!first) line.Append("+");
            AppendBytes(line, entry, length);
            bytes += length + (first ? 0 : 1);
            entry = close[1] == '+' ? close + 2 : close + 1;
        }
        line.Append(" ");
        line.Append(target);
        line.Append("\r\n");
        script.Append(line.GetText());
    }
}

// Whether the file open in file is the one source names. The result is 1 when
// it is not; 0, with the last error ERROR_SHARING_VIOLATION (the file is in
// use as the source), when it is.
int IsNotSource(const CvkWinFile& file, const CvkWinFileIdentity& source) {
    CvkWinFileIdentity identity;
    file.GetIdentity(identity);
    if (!identity.IsSameFileAs(source)) return 1;
    SetLastError(ERROR_SHARING_VIOLATION);
    return 0;
}

}  // namespace

void AppendPieceListEntry(CvkString& pieceList, const char* pieceBaseName) {
    if (!pieceList.IsEmpty()) pieceList.Append("+");
    AppendQuotedName(pieceList, pieceBaseName);
}

int BuildRestoreScript(const char* wholeDigestText, const char* pieceList,
                       const char* sourceBaseName, CvkString& script) {
    // Every piece name is the base name and a suffix of digits, so checking
    // the base name covers the list too.
    if (!IsQuotable(sourceBaseName)) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    script.Set("rem ファイルを復元します。\r\n");
    script.Append("rem 復元後のファイルのMD5: ");
    script.Append(wholeDigestText);
    script.Append("\r\n\r\n");
    if (HoldsByte(sourceBaseName, '!')) script.Append("setlocal DisableDelayedExpansion\r\n");
    CvkString target;
    AppendQuotedName(target, sourceBaseName);
    AppendCopyLines(script, pieceList, target.GetText());
    return 1;
}

void BuildRestoreScriptPath(const char* sourcePath, const char* sourceBaseName,
                            const char* outputDirectory, CvkString& path) {
    if (outputDirectory != nullptr && outputDirectory[0] != '\0') {
        JoinPath(outputDirectory, sourceBaseName, path);
    } else {
        path.Set(sourcePath);
    }
    path.Append(".salvage.bat");
}

int StartRestoreScript(const char* sourcePath, const char* outputDirectory,
                       const CvkWinFileIdentity& source) {
    CvkString baseName;
    GetFileNamePart(sourcePath, baseName);
    if (!IsQuotable(baseName.GetText())) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    CvkString path;
    BuildRestoreScriptPath(sourcePath, baseName.GetText(), outputDirectory, path);
    CvkWinFile file;
    if (!file.OpenExisting(path.GetText())) {
        // No script there: nothing to empty, and none is made. A missing
        // directory is left to the first piece, which fails on it.
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 1 : 0;
    }
    if (!IsNotSource(file, source)) return 0;
    if (file.Clear() != 0) return 0;
    return file.Close();
}

int WriteRestoreScript(const char* path, const char* text, int length,
                       const CvkWinFileIdentity& source) {
    CvkWinFile file;
    if (!file.Open(path)) return 0;
    if (!IsNotSource(file, source)) return 0;
    // Cutting or extending to the new length first, then writing from the
    // first byte, replaces an existing script exactly. The write is checked
    // too: a resized file whose text did not go in is not a script. Opening
    // an existing file leaves a code behind, so the last error starts clear
    // and tells afterwards whether a step gave a reason.
    SetLastError(ERROR_SUCCESS);
    const int sized = file.SetSize(length);
    const int written = text != nullptr ? file.Input(text, length) : 0;
    const bool done = sized == length && written == length && file.GetSize() == length;
    if (!done && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    const DWORD code = GetLastError();
    if (!file.Close()) return 0;
    SetLastError(code);
    return done ? 1 : 0;
}
