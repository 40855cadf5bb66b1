#ifndef KERFCUT_APP_KERFJOIN_PIECEFOLDERS_H
#define KERFCUT_APP_KERFJOIN_PIECEFOLDERS_H

#include "core/CvkList.h"
#include "core/CvkString.h"

// The folders in which the files of a split (its pieces and their checksum
// files, and whatever else travels with them) are looked for, in the order
// they are searched: the restore script's own folder first, then each folder
// the user named, as typed, one a medium. Folder 0 is always the script's.
class PieceFolders {
public:
    // The list of one folder, that of the script at scriptPath.
    explicit PieceFolders(const char* scriptPath);
    PieceFolders(const PieceFolders&) = delete;
    PieceFolders& operator=(const PieceFolders&) = delete;

    // Appends folder, as typed, to be searched after those before it.
    void Add(const char* folder);
    int GetCount() const;
    // Folder number index (1 to GetCount() - 1) as it was typed; for 0, the
    // script's folder part ("" when the script was named without one).
    const char* GetFolder(int index) const;
    // Replaces path with that of the file called name in folder number index:
    // beside the script for 0 (its name joined to the script's folder part),
    // GetPathIn for the others.
    void GetPath(int index, const char* name, CvkString& path) const;
    // Replaces path with that of the file called name in folder, as typed:
    // the two with one separator between them, whatever folder ends in.
    static void GetPathIn(const char* folder, const char* name, CvkString& path);
    // Replaces text with the file called name in folder number index as the
    // report names it: the bare name in the script's folder, the path in any
    // other, so that a line says where each file came from.
    void GetShownName(int index, const char* name, CvkString& text) const;

private:
    CvkString scriptPath_;
    CvkString scriptFolder_;
    CvkList<CvkString> others_;
};

#endif
