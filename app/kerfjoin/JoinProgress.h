#ifndef KERFCUT_APP_KERFJOIN_JOINPROGRESS_H
#define KERFCUT_APP_KERFJOIN_JOINPROGRESS_H

#include <stdint.h>
#include <stdio.h>

class JoinReport;

// The progress of a join on a console, so that a large piece, minutes of
// reading from a slow medium, never leaves it silent. Where the report itself
// goes to the console, a piece's line opens with the piece's name as soon as
// the piece is open, a dot follows for each 34th of the piece read, and the
// piece's text ends the line after the dots (OpenPieceLine); while the line
// is open, a status after the dots, redrawn in place, gives the share of the
// run's bytes read so far and the rate (ShowStatus), and the line ends as it
// would without it. Where the report goes elsewhere (a file, a pipe) and
// standard error is a console, a status line of its own goes there and is
// blanked at the end. Anywhere else nothing is printed here, so the report is
// exactly its lines.
class JoinProgress {
public:
    // The dots of a whole piece.
    static const int kSteps = 34;

    // Where the progress goes.
    enum Where {
        kNowhere,
        kOnReport,         // on the report's open piece lines
        kOnStandardError,  // a status line alone, on standard error
    };

    JoinProgress(JoinReport& report, Where where);

    // Whether standard output is a console: a character device that takes
    // console modes (natively a terminal), not NUL, a pipe or a file.
    static bool StandardOutputIsConsole();
    // The same for standard error.
    static bool StandardErrorIsConsole();
    // Where progress goes for a report on standard output (reportOnOutput)
    // or on standard error: on the report when its stream is a console;
    // else on standard error when that is one; else nowhere.
    static Where Choose(bool reportOnOutput);

    // The bytes the run is to read in all, for the share read; 0 or less
    // shows no share.
    void SetTotal(int64_t bytes);
    // The piece named name is open and about to be read; size is its size in
    // bytes, or -1 when the system cannot tell it, which shows no dots;
    // before is the bytes of the run before it.
    void StartPiece(const char* name, int64_t size, int64_t before = 0);
    // bytesRead bytes of the piece have been read: the dots up to that
    // share of it, all kSteps once its size is read (and no more, should
    // the piece have grown meanwhile), and the status now and then.
    void Advance(int64_t bytesRead);
    // Blanks a status line of its own (kOnStandardError); the run's lines
    // go on below.
    void Finish();

private:
    void ShowStatus(bool force);

    JoinReport& report_;
    const Where where_;
    int64_t size_;
    int dots_;
    int64_t total_;
    int64_t before_;   // the run's bytes before the piece
    int64_t read_;     // the piece's bytes read
    int64_t allRead_;  // every byte read, copies passed over included, for the rate
    uint64_t startTicks_;
    uint64_t shownTicks_;
    int drawn_;  // the length of the status line of its own on standard error
    char name_[64];
};

#endif
