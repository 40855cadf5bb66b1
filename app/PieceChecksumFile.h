#ifndef KERFCUT_APP_PIECECHECKSUMFILE_H
#define KERFCUT_APP_PIECECHECKSUMFILE_H

class CvkWinFileIdentity;

// Writes the checksum file of one piece, the piece path followed by ".md5":
// a comment block with the time, an empty line and "<digest> <piece path>",
// all with bare line feeds. An existing file of that name is replaced, unless
// it is the file source names, which is left as it is. Returns 1 when the
// file was created, every write succeeded and it closed; 0 otherwise, with
// the last error of the first failing call; prints nothing, and keeps
// whatever it managed to write.
int WritePieceChecksumFile(const char* piecePath, const char* digestText,
                           const CvkWinFileIdentity& source);

#endif
