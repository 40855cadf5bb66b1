#ifndef KERFCUT_APP_KERFJOIN_STALEPIECES_H
#define KERFCUT_APP_KERFJOIN_STALEPIECES_H

class JoinReport;

// Names, in one line, the files beside the restore script at scriptPath that
// carry the name the split gives a piece of targetName (GetPieceName, byte
// for byte) with a number past the script's pieceCount: pieces that an
// earlier split of the same file into more pieces left, which the join never
// reads but a glob such as "A.bin.*.div" would take, on report. Prints nothing when
// there is none or the folder cannot be listed; changes nothing.
void PrintStalePieces(JoinReport& report, const char* scriptPath, const char* targetName,
                      int pieceCount);

#endif
