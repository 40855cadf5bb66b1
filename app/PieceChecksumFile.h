#ifndef KERFCUT_APP_PIECECHECKSUMFILE_H
#define KERFCUT_APP_PIECECHECKSUMFILE_H

class CvkString;
class CvkWinFileIdentity;

// Replaces path with the path of the checksum file of the piece at
// piecePath: the piece path followed by ".md5".
void GetPieceChecksumPath(const char* piecePath, CvkString& path);

// Writes the checksum file of one piece, the piece path followed by ".md5":
// a comment block with the time, an empty line and "<digest> <piece path>",
// all with bare line feeds. An existing file of that name is replaced, unless
// it is the file source names, which is left as it is. Returns 1 when the
// file was created, every write succeeded and it closed; 0 otherwise, with
// the last error of the first failing call; prints nothing, and keeps
// whatever it managed to write.
int WritePieceChecksumFile(const char* piecePath, const char* digestText,
                           const CvkWinFileIdentity& source);

// Reads the length bytes of a piece checksum file back: comment lines
// (starting with "//") and empty lines, then the checksum line, "<digest>
// <piece path>", as the last line; every line ended by a line feed, which a
// carriage return may precede (a file that went through a text-mode copy).
// Returns 1 with digestText (32 lowercase hexadecimal digits) and piecePath
// (the path as recorded, whatever folder it names); 0 when the text is
// anything else.
int ReadPieceChecksumFile(const char* text, int length, CvkString& digestText,
                          CvkString& piecePath);

#endif
