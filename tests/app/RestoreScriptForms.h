// The restore script's writer and reader called with standard strings, for the
// unit tests and the fuzz target alike: it uses no test framework.
#ifndef KERFCUT_TESTS_APP_RESTORESCRIPTFORMS_H
#define KERFCUT_TESTS_APP_RESTORESCRIPTFORMS_H

#include <string>

#include "app/RestoreScript.h"
#include "core/CvkString.h"

// What ReadRestoreScript gave for a text.
struct ScriptRead {
    int result;
    std::string digest;
    std::string target;
    int pieces;
    std::string problem;
};

// Reads text as a restore script. The digest and target start as "unset"
// and the count as -1, so that a value the reader leaves alone shows.
inline ScriptRead ReadScript(const std::string& text) {
    CvkString digest("unset");
    CvkString target("unset");
    CvkString problem;
    int pieces = -1;
    ScriptRead read;
    read.result = ReadRestoreScript(text.data(), static_cast<int>(text.size()), digest, target,
                                    pieces, problem);
    read.digest = digest.GetText();
    read.target = target.GetText();
    read.pieces = pieces;
    read.problem = problem.GetText();
    return read;
}

// Builds into script the restore script kerfcut writes for pieces 1 ...
// pieces of base, listed by GetPieceName and AppendPieceListEntry, with the
// whole-file digest given. Returns BuildRestoreScript's result.
inline int WriteScript(const std::string& digest, const std::string& base, int pieces,
                       std::string& script) {
    CvkString list;
    CvkString name;
    for (int n = 1; n <= pieces; ++n) {
        GetPieceName(base.c_str(), n, name);
        AppendPieceListEntry(list, name.GetText());
    }
    CvkString built;
    const int result = BuildRestoreScript(digest.c_str(), list.GetText(), base.c_str(), built);
    script = built.GetText();
    return result;
}

#endif
