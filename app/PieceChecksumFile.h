#ifndef KERFCUT_APP_PIECECHECKSUMFILE_H
#define KERFCUT_APP_PIECECHECKSUMFILE_H

// Writes the checksum file of one piece, the piece path followed by ".md5":
// a comment block with the time, an empty line and "<digest> <piece path>",
// all with bare line feeds. An existing file of that name is replaced.
// Returns 1 when the file was created and every write succeeded, 0 otherwise;
// prints nothing, and keeps whatever it managed to write.
int WritePieceChecksumFile(const char* piecePath, const char* digestText);

#endif
