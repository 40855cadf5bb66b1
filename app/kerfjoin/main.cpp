#include <stdio.h>
#include <string.h>

#include "app/ExactArguments.h"
#include "app/Interruption.h"
#include "app/LastError.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/JoinSplit.h"
#include "app/kerfjoin/JoinUsage.h"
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

}  // namespace

// kerfjoin [--check] [--force] SCRIPT
// Exit code 0 when everything matched, 1 when anything failed, 2 for a wrong
// command line. The help or the version, asked for among the options, is
// shown whatever else the command line holds, short of an unknown option
// before it.
int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    // The report unbuffered, as kerfcut's: every line is written at once, so
    // none is lost when an interruption ends the process, which flushes no
    // stream.
    setvbuf(stdout, nullptr, _IONBF, 0);
    EndRunsOnInterruption();
    int options = 0;
    const char* script = nullptr;
    int scriptIndex = 0;
    const char* extraScript = nullptr;
    bool optionsEnd = false;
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
    return JoinSplit(script, options) ? 0 : 1;
}
