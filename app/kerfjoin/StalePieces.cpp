#include "app/kerfjoin/StalePieces.h"

#include <stdio.h>
#include <string.h>

#include "app/FileNamePart.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinReport.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// The number of the piece of targetName that name is, as the split names
// its pieces; 0 when name is no such piece.
int PieceNumberOf(const char* name, const char* targetName) {
    // GetPieceName gives the target, a dot, the number of at least three
    // digits and ".div": read the digits between, then ask it for the name
    // of that number, which must be name again.
    const size_t targetLength = strlen(targetName);
    const size_t length = strlen(name);
    const size_t suffixLength = 4;  // ".div"
    if (length < targetLength + 1 + 3 + suffixLength ||
        length > targetLength + 1 + 9 + suffixLength ||
        strncmp(name, targetName, targetLength) != 0 || name[targetLength] != '.') {
        return 0;
    }
    int number = 0;
    for (size_t i = targetLength + 1; i < length - suffixLength; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + (name[i] - '0');
    }
    if (number == 0) return 0;
    CvkString expected;
    GetPieceName(targetName, number, expected);
    return strcmp(expected.GetText(), name) == 0 ? number : 0;
}

}  // namespace

void PrintStalePieces(JoinReport& report, const char* scriptPath, const char* targetName,
                      int pieceCount) {
    CvkString pattern(targetName);
    pattern.Append(".*.div");
    CvkString search;
    GetPathBeside(scriptPath, pattern.GetText(), search);
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(search.GetText(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    int count = 0;
    int lowest = 0;
    int highest = 0;
    CvkString first;
    CvkString last;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const int number = PieceNumberOf(entry.cFileName, targetName);
        if (number <= pieceCount) continue;
        ++count;
        if (lowest == 0 || number < lowest) {
            lowest = number;
            first.Set(entry.cFileName);
        }
        if (number > highest) {
            highest = number;
            last.Set(entry.cFileName);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    if (count == 1) {
        report.Print(kOneStalePiece, targetName, first.GetText());
    } else if (count > 1) {
        report.Print(kManyStalePieces, targetName, count, first.GetText(), last.GetText());
    }
}
