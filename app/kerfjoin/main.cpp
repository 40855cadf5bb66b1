#include <stdio.h>

#include "app/ExactArguments.h"
#include "app/Interruption.h"
#include "app/LastError.h"
#include "app/kerfjoin/JoinCommandLine.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/JoinSplit.h"
#include "app/kerfjoin/JoinUsage.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/TemporaryTarget.h"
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

}  // namespace

// kerfjoin [OPTION]... SCRIPT (JoinCommandLine reads it, JoinUsage tells it)
// Exit code 0 when everything matched, 1 when anything failed, 2 for a wrong
// command line.
int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    EndRunsOnInterruption();
    TemporaryTarget::RemoveOnInterruption();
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
    PieceFolders folders(line.GetScript());
    for (int k = 0; k < line.GetValueCount(kOptionPieces); ++k) {
        folders.Add(line.GetValue(kOptionPieces, k));
    }
    const JoinRequest request = {line.GetScript(), options, &folders, line.GetValue(kOptionOutput)};
    return JoinSplit(request) ? 0 : 1;
}
