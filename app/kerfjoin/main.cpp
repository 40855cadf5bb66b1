#include <stdio.h>
#include <string.h>

#include "app/ExactArguments.h"
#include "app/Interruption.h"
#include "app/LastError.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/JoinSplit.h"
#include "app/kerfjoin/JoinUsage.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

#ifndef KERFCUT_VERSION
#error "KERFCUT_VERSION comes from the build"
#endif

// kerfjoin [--check] [--force] SCRIPT
// Exit code 0 when everything matched, 1 when anything failed, 2 for a wrong
// command line (with the usage text on standard error).
int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    EndRunsOnInterruption();
    TemporaryTarget::RemoveOnInterruption();
    int options = 0;
    const char* script = nullptr;
    int scriptIndex = 0;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!optionsEnd && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--help") == 0) {
                PrintJoinUsage(stdout, KERFCUT_VERSION);
                return 0;
            }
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
                PrintJoinError(kUnknownOption, argument);
                PrintJoinUsage(stderr, KERFCUT_VERSION);
                return 2;
            }
        } else if (script == nullptr) {
            script = argument;
            scriptIndex = i;
        } else {
            PrintJoinError(kOneScriptOnly, argument);
            PrintJoinUsage(stderr, KERFCUT_VERSION);
            return 2;
        }
    }
    if (script == nullptr) {
        PrintJoinUsage(stderr, KERFCUT_VERSION);
        return 2;
    }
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
