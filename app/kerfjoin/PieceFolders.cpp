/*
 * Turns a folder number and a file name into a path or a name to show. The script's folder is kept
 * apart from the added ones, so number 0 takes a different route: its path is formed from the
 * script's own path, not from a typed folder.
 */
#include "app/kerfjoin/PieceFolders.h"

#include "app/FileNamePart.h"

PieceFolders::PieceFolders(const char* scriptPath) : scriptPath_(scriptPath) {
    GetFolderPart(scriptPath, scriptFolder_);
}

void PieceFolders::Add(const char* folder) { others_.Add(new CvkString(folder)); }

int PieceFolders::GetCount() const { return 1 + others_.GetCount(); }

const char* PieceFolders::GetFolder(int index) const {
    // Added folders start at 1 here but at 0 in others_.
    return index == 0 ? scriptFolder_.GetText() : others_.GetAt(index - 1)->GetText();
}

void PieceFolders::GetPath(int index, const char* name, CvkString& path) const {
    if (index == 0) {
        GetPathBeside(scriptPath_.GetText(), name, path);
    } else {
        GetPathIn(GetFolder(index), name, path);
    }
}

void PieceFolders::GetPathIn(const char* folder, const char* name, CvkString& path) {
    // A folder typed with its separator at the end ("E:\", "sticks/") takes
    // the name directly, as one without takes one backslash before it.
    CvkString last;
    GetFileNamePart(folder, last);
    // No file name part means the folder ends in a separator: "E:\" gives "E:\a.001", while
    // "sticks" goes through JoinPath to "sticks\a.001".
    if (last.IsEmpty()) {
        path.Set(folder);
        path.Append(name);
    } else {
        JoinPath(folder, name, path);
    }
}

void PieceFolders::GetShownName(int index, const char* name, CvkString& text) const {
    if (index == 0) {
        text.Set(name);
    } else {
        GetPath(index, name, text);
    }
}
