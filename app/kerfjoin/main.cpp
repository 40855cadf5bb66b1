#include <stdio.h>

#include "app/ExactArguments.h"
#include "app/Interruption.h"
#include "app/LastError.h"
#include "app/kerfjoin/JoinCommandLine.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/JoinSplit.h"
#include "app/kerfjoin/JoinUsage.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/ProtectSplit.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

#ifndef KERFCUT_VERSION
#error "KERFCUT_VERSION comes from the build"
#endif

namespace {

// A wrong command line: what is wrong, one line, and where to find the
// right one, on standard error. Returns the exit code 2.
int RejectCommandLine(const JoinCommandLine& line) {
    PrintJoinError(line.GetError(), line.GetErrorArgument(0), line.GetErrorArgument(1));
    PrintJoinError(kTryHelp);
    return 2;
}

// The count of --protect: decimal digits only, from 1 to kProtectMaxPieces
// (no split has more pieces); -1 for anything else.
int ParseProtectCount(const char* text) {
    int count = 0;
    if (*text == '\0') return -1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        count = count * 10 + (*p - '0');
        if (count > kProtectMaxPieces) return -1;
    }
    return count >= 1 ? count : -1;
}

}  // namespace

// kerfjoin [OPTION]... SCRIPT (JoinCommandLine reads it, JoinUsage tells it)
// Exit code 0 when everything matched, 1 when anything failed, 2 for a wrong
// command line.
int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    // The report unbuffered, as kerfcut's: every line is written at once, so
    // none is lost when an interruption ends the process, which flushes no
    // stream.
    setvbuf(stdout, nullptr, _IONBF, 0);
    EndRunsOnInterruption();
    JoinCommandLine line;
    switch (line.Parse(argc, argv)) {
    case JoinCommandLine::kShowHelp:
        PrintJoinUsage(stdout, KERFCUT_VERSION);
        return 0;
    case JoinCommandLine::kShowVersion:
        PrintJoinVersion(stdout, KERFCUT_VERSION);
        return 0;
    case JoinCommandLine::kWrong:
        return RejectCommandLine(line);
    case JoinCommandLine::kRun:
        break;
    }
    // A name the code page cannot carry would open another file; options are
    // taken as they come.
    for (int k = 0; k < line.GetFileArgumentCount(); ++k) {
        if (!CheckExactArguments(argc, argv, line.GetFileArgument(k), 1)) {
            CvkString error;
            FormatLastErrorInEnglish(error);
            PrintJoinError(kArgumentUnreachable, error.GetText());
            return 2;
        }
    }
    int options = 0;
    if (line.IsGiven(kOptionCheck)) options |= kJoinCheckOnly;
    if (line.IsGiven(kOptionForce)) options |= kJoinReplace;
    if (line.IsGiven(kOptionRepair)) options |= kJoinRepair;
    PieceFolders folders(line.GetScript());
    for (int k = 0; k < line.GetValueCount(kOptionPieces); ++k) {
        folders.Add(line.GetValue(kOptionPieces, k));
    }
    if (line.IsGiven(kOptionProtect)) {
        const char* const count = line.GetValue(kOptionProtect);
        ProtectRequest protect = {line.GetScript(), ParseProtectCount(count),     0,
                                  &folders,         line.GetValue(kOptionOutput), KERFCUT_VERSION};
        if (protect.recoveryPieces < 0) {
            PrintJoinError(kProtectCountInvalid, count);
            PrintJoinError(kTryHelp);
            return 2;
        }
        if (line.IsGiven(kOptionForce)) protect.options |= kProtectReplace;
        return ProtectSplit(protect) ? 0 : 1;
    }
    const JoinRequest request = {line.GetScript(), options, &folders, line.GetValue(kOptionOutput)};
    return JoinSplit(request) ? 0 : 1;
}
