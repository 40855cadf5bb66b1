#ifndef KERFCUT_APP_KERFJOIN_JOINPROGRESS_H
#define KERFCUT_APP_KERFJOIN_JOINPROGRESS_H

#include <stdint.h>

class JoinReport;

// The progress of a join on a console, so that a large piece, minutes of
// reading from a slow medium, never leaves it silent: a piece's line opens
// with the piece's name as soon as the piece is open, a dot follows for each
// 34th of the piece read, and the piece's text ends the line after the dots
// (OpenPieceLine). Anywhere else (a pipe, a file, NUL) nothing is printed
// here, so the report is exactly its lines.
class JoinProgress {
public:
    // The dots of a whole piece.
    static const int kSteps = 34;

    // Shows the progress on report's open piece lines, only when shown is
    // true.
    JoinProgress(JoinReport& report, bool shown);

    // Whether standard output is a console: a character device that takes
    // console modes (natively a terminal), not NUL, a pipe or a file.
    static bool StandardOutputIsConsole();
    // The same for standard error.
    static bool StandardErrorIsConsole();

    // The piece named name is open and about to be read; size is its size in
    // bytes, or -1 when the system cannot tell it, which shows no dots.
    void StartPiece(const char* name, int64_t size);
    // bytesRead bytes of the piece have been read: the dots up to that
    // share of it, all kSteps once its size is read (and no more, should
    // the piece have grown meanwhile).
    void Advance(int64_t bytesRead);

private:
    JoinReport& report_;
    const bool shown_;
    int64_t size_;
    int dots_;
};

#endif
