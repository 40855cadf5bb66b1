#ifndef KERFCUT_APP_PIECECHECKSUMFILE_H
#define KERFCUT_APP_PIECECHECKSUMFILE_H

#include <time.h>

#include "core/CvkString.h"
#include "core/CvkWinWritableFile.h"

class CvkWinFileIdentity;

// Replaces path with the path of the checksum file of the piece at
// piecePath: the piece path followed by ".md5".
void GetPieceChecksumPath(const char* piecePath, CvkString& path);

// A piece's checksum file, the piece path followed by ".md5": a comment block
// with the time, an empty line and "<digest> <piece path>", all with bare
// line feeds. It is written in two steps, so that a split can make the file
// while the piece's last blocks are still being digested: Create takes the
// time and creates the file, Finish writes the whole text, in one write, and
// closes it. An existing file of that name is replaced, unless it is the file
// source names, which is left as it is. Nothing is printed; whatever was
// written stays. One object serves a run's pieces in turn; a time already
// formatted is kept for the next file made within the same second.
class PieceChecksumFile {
public:
    PieceChecksumFile();
    PieceChecksumFile(const PieceChecksumFile&) = delete;
    PieceChecksumFile& operator=(const PieceChecksumFile&) = delete;

    // Creates the checksum file of the piece at piecePath (a file left open
    // by a Create without its Finish is closed first). 1 when it is open,
    // else 0 with the system's last error.
    int Create(const char* piecePath, const CvkWinFileIdentity& source);
    // Writes the text with the digest and closes the file. 1 when every byte
    // went in and it closed; else 0 with the last error of the first failing
    // call.
    int Finish(const char* digestText);

private:
    CvkWinWritableFile file_;
    CvkString piecePath_;
    time_t clock_;  // the time timestamp_ shows; -1 before the first Create
    CvkString timestamp_;
};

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
