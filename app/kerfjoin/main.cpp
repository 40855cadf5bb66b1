#include <stdio.h>
#include <string.h>

#include "app/ExactArguments.h"
#include "app/Interruption.h"
#include "app/LastError.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/JoinSplit.h"
#include "app/kerfjoin/JoinUsage.h"
#include "app/kerfjoin/ProtectSplit.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

#ifndef KERFCUT_VERSION
#error "KERFCUT_VERSION comes from the build"
#endif

namespace {

// The ways to ask for the help: the usual two, and Windows' own, which is
// taken on every build since no restore script can be named "/?".
bool IsHelpOption(const char* argument) {
    return strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0 ||
           strcmp(argument, "/?") == 0;
}

// A wrong command line: what is wrong, one line, and where to find the
// right one, on standard error. Returns the exit code 2.
int RejectCommandLine(JoinText text, const char* argument = nullptr) {
    PrintJoinError(text, argument);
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

// kerfjoin [--check] [--force] [--protect K] [-o DIR] SCRIPT
// Exit code 0 when everything matched, 1 when anything failed, 2 for a wrong
// command line. The help or the version, asked for among the options, is
// shown whatever else the command line holds, short of an unknown option
// before it.
int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    EndRunsOnInterruption();
    TemporaryTarget::RemoveOnInterruption();
    int options = 0;
    const char* script = nullptr;
    int scriptIndex = 0;
    const char* extraScript = nullptr;
    bool optionsEnd = false;
    int protect = 0;
    const char* outputFolder = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnd && IsHelpOption(argument)) {
            PrintJoinUsage(stdout, KERFCUT_VERSION);
            return 0;
        }
        if (!optionsEnd && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--version") == 0) {
                PrintJoinVersion(stdout, KERFCUT_VERSION);
                return 0;
            }
            if (strcmp(argument, "--check") == 0) {
                options |= kJoinCheckOnly;
            } else if (strcmp(argument, "--force") == 0) {
                options |= kJoinReplace;
            } else if (strcmp(argument, "--protect") == 0) {
                if (i + 1 >= argc) return RejectCommandLine(kProtectCountMissing);
                protect = ParseProtectCount(argv[++i]);
                if (protect < 0) return RejectCommandLine(kProtectCountInvalid, argv[i]);
            } else if (strcmp(argument, "-o") == 0) {
                if (i + 1 >= argc) return RejectCommandLine(kOutputFolderMissing);
                outputFolder = argv[++i];
            } else if (strcmp(argument, "--") == 0) {
                optionsEnd = true;
            } else {
                return RejectCommandLine(kUnknownOption, argument);
            }
        } else if (script == nullptr) {
            script = argument;
            scriptIndex = i;
        } else if (extraScript == nullptr) {
            extraScript = argument;
        }
    }
    if (extraScript != nullptr) return RejectCommandLine(kOneScriptOnly, extraScript);
    if (script == nullptr) return RejectCommandLine(kNoScript);
    // A name the code page cannot carry would open another file; options are
    // taken as they come.
    if (!CheckExactArguments(argc, argv, scriptIndex, 1)) {
        CvkString error;
        FormatLastErrorInEnglish(error);
        PrintJoinError(kArgumentUnreachable, error.GetText());
        return 2;
    }
    if (protect > 0) {
        return ProtectSplit(script, protect, outputFolder,
                            (options & kJoinReplace) ? kProtectReplace : 0, KERFCUT_VERSION)
                   ? 0
                   : 1;
    }
    return JoinSplit(script, options) ? 0 : 1;
}
