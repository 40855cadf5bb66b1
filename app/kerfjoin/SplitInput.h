#ifndef KERFCUT_APP_KERFJOIN_SPLITINPUT_H
#define KERFCUT_APP_KERFJOIN_SPLITINPUT_H

#include <stdint.h>

#include "app/kerfjoin/JoinReport.h"
#include "platform/Platform.h"

class CvkString;
class CvkWinFileIdentity;

// What kerfjoin's runs (the join, the recovery set's writer) read of a split
// alike: its restore script, ranges of its pieces, and the limits of the
// files they read whole.

// The largest files read whole, passed to the texts that refuse a larger
// one. A script: far above any the split writes (a thousand pieces of long
// names take some hundred kilobytes), and far below what would strain memory.
const int kMaxScriptMiB = 64;
// A checksum file is some hundred bytes; more is not one.
const int kMaxChecksumFileKiB = 64;

// Prints text on report for name with the system's last error, in English,
// as its reason; with a path, the text names the path before the reason.
void PrintWithLastError(JoinReport& report, JoinText text, const char* name,
                        const char* path = nullptr);

// Reads the restore script at scriptPath into its whole digest, the target's
// name and the pieces' count, and takes its identity into identity when that
// is not null. Only a regular file on a disk is read, and only one kerfcut
// writes: an empty one is the mark of a split that did not finish. 1 when it
// is such a script; 0 after printing on report why not.
int ReadSplitScript(JoinReport& report, const char* scriptPath, CvkWinFileIdentity* identity,
                    CvkString& wholeDigest, CvkString& targetName, int& pieceCount);

// Reads length bytes at offset of file into buffer: the count read (fewer at
// the end of the file), or -1 when a read failed (the last error tells why).
int64_t ReadFileAt(HANDLE file, uint64_t offset, unsigned char* buffer, unsigned length);

#endif
