#ifndef KERFCUT_APP_KERFJOIN_JOINREPORT_H
#define KERFCUT_APP_KERFJOIN_JOINREPORT_H

#include <stdint.h>

// The texts kerfjoin prints (JoinTexts.inc), by name.
enum JoinText {
#define JOIN_TEXT(name, format) name,
#include "app/kerfjoin/JoinTexts.inc"
#undef JOIN_TEXT
    kJoinTextCount
};

// Prints text (a JoinText) with its arguments on standard output. The text
// is passed as an int: the parameter before the arguments must keep its type
// under argument promotion, which an enumeration does not. While a piece's
// line is open (OpenPieceLine), a text that begins with that piece's name
// goes on after its dots, without the name; any other text first ends the
// open line.
void PrintJoinText(int text, ...);
// Prints text (a JoinText) with its arguments on standard error.
void PrintJoinError(int text, ...);
// Opens the line of the piece named name, for the progress a terminal shows:
// prints "name: " at once, and the line stays open for PrintProgressDots and
// for the text that ends it (PrintJoinText).
void OpenPieceLine(const char* name);
// Prints count dots on the open piece line.
void PrintProgressDots(int count);

// The text itself, for a part that goes into another line as an argument.
const char* GetJoinText(JoinText text);

// Replaces text (at least 24 bytes) with "1 piece" or "N pieces".
void GetPieceCountText(int count, char* text);
// Replaces text (at least 24 bytes) with the decimal digits of count.
void FormatByteCount(int64_t count, char* text);

#endif
