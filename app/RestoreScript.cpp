#include "app/RestoreScript.h"

#include <stdio.h>
#include <string.h>

#include "app/FileNamePart.h"
#include "core/CvkString.h"
#include "core/CvkWinFileIdentity.h"
#include "digest/Md5.h"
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
    const int fixedBytes = lstrlenA(kScriptCopyPrefix) + 1 + lstrlenA(target);
    const char* entry = pieceList;
    while (*entry != '\0') {
        CvkString line(kScriptCopyPrefix);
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
        line.Append(kScriptLineEnd);
        script.Append(line.GetText());
    }
}

}  // namespace

void GetPieceName(const char* sourceBaseName, int number, CvkString& name) {
    char suffix[32];
    sprintf(suffix, ".%03d.div", number);
    CvkString result(sourceBaseName);
    result.Append(suffix);
    name.Set(result);
}

void AppendPieceListEntry(CvkString& pieceList, const char* pieceBaseName) {
    if (!pieceList.IsEmpty()) pieceList.Append("+");
    AppendQuotedName(pieceList, pieceBaseName);
}

int BuildRestoreScript(const char* wholeDigestText, const char* pieceList,
                       const char* sourceBaseName, CvkString& script) {
    // Every piece name is the base name and a suffix of digits, so checking
    // the base name covers the list too: no script is written that its reader
    // would refuse.
    if (CheckSplitName(sourceBaseName) != nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    script.Set(kScriptFirstLine);
    script.Append(kScriptLineEnd);
    script.Append(kScriptDigestLinePrefix);
    script.Append(wholeDigestText);
    script.Append(kScriptLineEnd);
    script.Append(kScriptLineEnd);
    if (HoldsByte(sourceBaseName, '!')) {
        script.Append(kScriptSetlocalLine);
        script.Append(kScriptLineEnd);
    }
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
    path.Append(kScriptSuffix);
}

int StartRestoreScript(const char* sourcePath, const char* outputDirectory,
                       const CvkWinFileIdentity& source) {
    CvkString baseName;
    GetFileNamePart(sourcePath, baseName);
    CvkString path;
    BuildRestoreScriptPath(sourcePath, baseName.GetText(), outputDirectory, path);
    if (GetFileAttributesA(path.GetText()) == INVALID_FILE_ATTRIBUTES) {
        // No script there: nothing to empty, and none is made. A missing
        // directory is left to the first piece, which fails on it.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return 1;
    }
    CvkWinFile file;
    if (!file.OpenReplacing(path.GetText(), source)) return 0;
    return file.Close();
}

int WriteRestoreScript(const char* path, const char* text, int length,
                       const CvkWinFileIdentity& source) {
    CvkWinFile file;
    if (!file.OpenReplacing(path, source)) return 0;
    // The new, empty file is extended to its length first, which reserves
    // the room for the text, then the text goes in from the first byte; the
    // write is checked too. A script whose text did not all go in is emptied
    // again: the empty script is the marker of a split that did not finish,
    // never a file of NUL bytes or of part of the text. The last error starts
    // clear and tells afterwards whether a step gave a reason.
    SetLastError(ERROR_SUCCESS);
    const int sized = file.SetSize(length);
    const int written = sized == length && text != nullptr ? file.Input(text, length) : 0;
    const bool done = sized == length && written == length && file.GetSize() == length;
    if (!done && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    const DWORD code = GetLastError();
    if (!done) file.Clear();
    if (!file.Close()) return 0;
    SetLastError(code);
    return done ? 1 : 0;
}

// ---- Reading a restore script back ----------------------------------------

namespace {

const int kDigestLength = 32;

// One line of the script: its bytes from begin up to end (CR LF excluded).
struct ScriptLine {
    const char* begin;
    const char* end;

    int GetLength() const { return static_cast<int>(end - begin); }
    bool Is(const char* text) const {
        const int length = lstrlenA(text);
        return GetLength() == length && memcmp(begin, text, static_cast<size_t>(length)) == 0;
    }
    bool StartsWith(const char* text) const {
        const int length = lstrlenA(text);
        return GetLength() >= length && memcmp(begin, text, static_cast<size_t>(length)) == 0;
    }
};

void SetProblem(CvkString& problem, int lineNumber, const char* what) {
    char prefix[32];
    sprintf(prefix, "line %d: ", lineNumber);
    problem.Set(prefix);
    problem.Append(what);
}

// Takes the name quoted from begin to end (both quotes excluded) back to the
// name it stands for, undoubling every percent sign. 0 when a percent sign
// stands alone, which the writer never leaves.
int UnquoteName(const char* begin, const char* end, CvkString& name) {
    name.Allocate(static_cast<int>(end - begin) + 1);
    char* out = name.GetText();
    for (const char* p = begin; p < end; ++p) {
        if (*p == '%') {
            if (p + 1 == end || p[1] != '%') {
                *name.GetText() = '\0';
                return 0;
            }
            ++p;
        }
        *out++ = *p;
    }
    *out = '\0';
    return 1;
}

// Reads the target of a COPY /B line whose piece list starts at listBegin:
// the last quoted name, after the last blank outside the quotes (a name
// holds no double quote, so the two last quotes enclose it). On the first
// line it is the rebuilt file, whose name must pass CheckSplitName and
// goes to targetName; a later line must name the same file. Sets listEnd to
// the blank before the target. 0 after setting problem.
int ReadCopyTarget(const ScriptLine& line, const char* listBegin, int lineNumber, bool first,
                   CvkString& targetName, const char*& listEnd, CvkString& problem) {
    const char* close = line.end - 1;
    const char* open = close - 1;
    while (open > listBegin && *open != '"') --open;
    if (close <= listBegin || *close != '"' || open <= listBegin || *open != '"' ||
        open[-1] != ' ') {
        SetProblem(problem, lineNumber, "the COPY /B line does not end in a quoted file name");
        return 0;
    }
    CvkString target;
    if (!UnquoteName(open + 1, close, target)) {
        SetProblem(problem, lineNumber, "a percent sign in a name is not doubled");
        return 0;
    }
    listEnd = open - 1;
    if (!first) {
        if (strcmp(target.GetText(), targetName.GetText()) == 0) return 1;
        SetProblem(problem, lineNumber, "the COPY /B line rebuilds another file than the first");
        return 0;
    }
    const char* why = CheckSplitName(target.GetText());
    if (why != nullptr) {
        CvkString what("the rebuilt file's name ");
        what.Append(why);
        SetProblem(problem, lineNumber, what.GetText());
        return 0;
    }
    targetName.Set(target);
    return 1;
}

// Reads the quoted entry of a piece list that starts at entry, before
// listEnd, into name (percent signs undoubled). Returns the byte after its
// closing quote; null after setting problem.
const char* ReadListEntry(const char* entry, const char* listEnd, int lineNumber, CvkString& name,
                          CvkString& problem) {
    const char* nameEnd = entry < listEnd && *entry == '"' ? entry + 1 : listEnd;
    while (nameEnd < listEnd && *nameEnd != '"') ++nameEnd;
    if (nameEnd >= listEnd || nameEnd == entry + 1) {
        SetProblem(problem, lineNumber, "the list of pieces is not understood");
        return nullptr;
    }
    if (!UnquoteName(entry + 1, nameEnd, name)) {
        SetProblem(problem, lineNumber, "a percent sign in a name is not doubled");
        return nullptr;
    }
    return nameEnd + 1;
}

// Checks that name is the next piece, the name the split gives piece
// pieceCount + 1 of the rebuilt file, and counts it. 0 after setting problem.
int CountPiece(const char* name, const CvkString& targetName, int lineNumber, int& pieceCount,
               CvkString& problem) {
    CvkString expected;
    GetPieceName(targetName.GetText(), pieceCount + 1, expected);
    if (strcmp(name, expected.GetText()) != 0) {
        char what[96];
        sprintf(what, "piece %d is not named as the split names it", pieceCount + 1);
        SetProblem(problem, lineNumber, what);
        return 0;
    }
    ++pieceCount;
    return 1;
}

// Reads one COPY /B line: "COPY /B ", the pieces joined by "+", one blank,
// the quoted target. A line after the first starts its list with the target,
// the file the lines before made. Checks every piece against the name the
// split gives piece *pieceCount + 1 and counts it.
int ReadCopyLine(const ScriptLine& line, int lineNumber, bool first, CvkString& targetName,
                 int& pieceCount, CvkString& problem) {
    if (!line.StartsWith(kScriptCopyPrefix)) {
        SetProblem(problem, lineNumber, "not a COPY /B line");
        return 0;
    }
    // The command interpreter refuses a longer line and joins nothing, so
    // such a script does not rebuild what kerfjoin would.
    if (line.GetLength() > kMaxCopyLineBytes) {
        SetProblem(problem, lineNumber,
                   "the COPY /B line is longer than the command interpreter reads");
        return 0;
    }
    const char* listBegin = line.begin + lstrlenA(kScriptCopyPrefix);
    const char* listEnd = nullptr;
    if (!ReadCopyTarget(line, listBegin, lineNumber, first, targetName, listEnd, problem)) {
        return 0;
    }
    CvkString name;
    const int piecesBefore = pieceCount;
    for (const char* entry = listBegin;;) {
        const char* after = ReadListEntry(entry, listEnd, lineNumber, name, problem);
        if (after == nullptr) return 0;
        if (entry == listBegin && !first) {
            if (strcmp(name.GetText(), targetName.GetText()) != 0) {
                SetProblem(problem, lineNumber,
                           "a COPY /B line after the first does not append to the rebuilt file");
                return 0;
            }
        } else if (!CountPiece(name.GetText(), targetName, lineNumber, pieceCount, problem)) {
            return 0;
        }
        if (after == listEnd) break;
        if (*after != '+') {
            SetProblem(problem, lineNumber, "the list of pieces is not understood");
            return 0;
        }
        entry = after + 1;
    }
    if (pieceCount == piecesBefore) {
        SetProblem(problem, lineNumber, "the COPY /B line adds no piece");
        return 0;
    }
    return 1;
}

}  // namespace

int ReadRestoreScript(const char* text, int length, CvkString& wholeDigestText,
                      CvkString& targetName, int& pieceCount, CvkString& problem) {
    const char* end = text + length;
    const char* at = text;
    int lineNumber = 0;
    int copyLines = 0;
    CvkString target;
    CvkString digest;
    int pieces = 0;
    while (at < end) {
        ++lineNumber;
        ScriptLine line = {at, at};
        while (line.end < end && *line.end != '\r' && *line.end != '\n' && *line.end != '\0') {
            ++line.end;
        }
        if (line.end < end && *line.end == '\0') {
            SetProblem(problem, lineNumber, "holds a NUL byte");
            return 0;
        }
        if (line.end == end) {
            SetProblem(problem, lineNumber, "the script is cut short: the line has no line end");
            return 0;
        }
        if (line.end + 1 == end || line.end[0] != '\r' || line.end[1] != '\n') {
            SetProblem(problem, lineNumber, "the line does not end in CR LF");
            return 0;
        }
        at = line.end + 2;

        if (lineNumber == 1) {
            if (!line.Is(kScriptFirstLine)) {
                SetProblem(problem, lineNumber, "not the first line of a restore script");
                return 0;
            }
        } else if (lineNumber == 2) {
            const int prefix = lstrlenA(kScriptDigestLinePrefix);
            if (!line.StartsWith(kScriptDigestLinePrefix) ||
                !IsMd5Hex(line.begin + prefix, line.GetLength() - prefix)) {
                SetProblem(problem, lineNumber, "the line does not record the whole file's MD5");
                return 0;
            }
            char digits[kDigestLength + 1];
            memcpy(digits, line.begin + prefix, kDigestLength);
            digits[kDigestLength] = '\0';
            digest.Set(digits);
        } else if (lineNumber == 3) {
            if (line.GetLength() != 0) {
                SetProblem(problem, lineNumber, "the line after the MD5 is not empty");
                return 0;
            }
        } else if (lineNumber == 4 && line.Is(kScriptSetlocalLine)) {
            // Written before the COPY /B lines when a name holds "!"; scripts
            // written before that line existed are read as well.
        } else {
            if (!ReadCopyLine(line, lineNumber, copyLines == 0, target, pieces, problem)) return 0;
            ++copyLines;
        }
    }
    if (copyLines == 0) {
        SetProblem(problem, lineNumber + 1, "the script is cut short: it has no COPY /B line");
        return 0;
    }
    wholeDigestText.Set(digest);
    targetName.Set(target);
    pieceCount = pieces;
    return 1;
}
