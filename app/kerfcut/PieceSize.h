#ifndef KERFCUT_APP_KERFCUT_PIECESIZE_H
#define KERFCUT_APP_KERFCUT_PIECESIZE_H

// The piece size in MiB that a size argument asks for. It reads the number as
// atoi does (leading white space, an optional sign, the leading digits) and
// gives 1 for anything that is not a number above 1. A number beyond the range
// of a 32-bit int counts as the largest int instead of overflowing.
int ParsePieceSize(const char* text);

#endif
