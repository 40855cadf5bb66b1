#ifndef KERFCUT_APP_KERFJOIN_JOINREPORT_H
#define KERFCUT_APP_KERFJOIN_JOINREPORT_H

#include <stdint.h>
#include <stdio.h>

#include "core/CvkString.h"

// The texts kerfjoin prints (JoinTexts.inc), by name.
enum JoinText {
#define JOIN_TEXT(name, format) name,
#include "app/kerfjoin/JoinTexts.inc"
#undef JOIN_TEXT
    kJoinTextCount
};

// The report of one run: its lines, on the stream its owner gives it
// (standard output, or standard error when standard output carries the
// rebuilt file), and the piece line a console shows open while the piece is
// read, from OpenPieceLine to the next Print.
class JoinReport {
public:
    explicit JoinReport(FILE* stream);
    JoinReport(const JoinReport&) = delete;
    JoinReport& operator=(const JoinReport&) = delete;

    // Prints text (a JoinText) with its arguments. The text is passed as an
    // int: the parameter before the arguments must keep its type under
    // argument promotion, which an enumeration does not. While a piece's
    // line is open, a text that begins with that piece's name goes on after
    // its dots, without the name; any other text first ends the open line.
    void Print(int text, ...);
    // Opens the line of the piece named name, for the progress a console
    // shows: prints "name: " at once, and the line stays open for
    // PrintProgressDots and for the text that ends it (Print).
    void OpenPieceLine(const char* name);
    // Prints count dots on the open piece line; while it shows a status,
    // they show with the next ShowStatus, before the status.
    void PrintProgressDots(int count);
    // Shows status (one line's worth, no line end) after the dots of the
    // open piece line, in place of the status shown before: the line is
    // drawn again from its start. Print takes the status away before the
    // text that ends the line, so the line ends as it would without.
    void ShowStatus(const char* status);

private:
    FILE* const stream_;
    // Draws the open line again from its start, as far as its dots.
    void RedrawStart();

    bool open_;  // a piece line is open
    int dots_;   // the dots on it
    CvkString name_;
    CvkString status_;  // the status after the dots, or empty text
};

// Prints text (a JoinText) with its arguments on standard error: the lines
// about the command line, before any report.
void PrintJoinError(int text, ...);

// The text itself, for a part that goes into another line as an argument.
const char* GetJoinText(JoinText text);

// Replaces text (at least 24 bytes) with "1 piece" or "N pieces".
void GetPieceCountText(int count, char* text);
// Replaces text (at least 24 bytes) with the decimal digits of count.
void FormatByteCount(int64_t count, char* text);

#endif
