#ifndef KERFCUT_APP_KERFJOIN_JOINREPORT_H
#define KERFCUT_APP_KERFJOIN_JOINREPORT_H

#include <stdint.h>

// The texts kerfjoin prints, in English, with the names as their bytes are.
// Beside each, what its printf arguments are, in order.
enum JoinText {
    // The command line, on standard error; a wrong one gives one of the
    // three lines after the first, then kTryHelp.
    kArgumentUnreachable,  // the system's reason
    kUnknownOption,        // the option
    kOneScriptOnly,        // the second script
    kNoScript,             // none
    kTryHelp,              // none
    // The script: the run's only line.
    kScriptUnreadable,  // script path, reason
    kScriptMalformed,   // script path, what is wrong
    kScriptRefused,     // script path, a kIs... text
    kScriptTooLarge,    // script path
    // The target, before any piece: the run's only line.
    kTargetIsFolder,   // target
    kTargetExists,     // target
    kTargetDangling,   // target
    kNoTemporaryFile,  // target, reason
    // Before the pieces, when earlier runs left temporary files.
    kOneLeftover,    // target, the file's path
    kManyLeftovers,  // target, their count, the first one's path, the last one's
    // A piece's line.
    kPieceOk,                 // piece
    kPieceUnchecked,          // piece
    kPieceMissing,            // piece
    kPieceCannotOpen,         // piece, reason
    kPieceCannotRead,         // piece, reason
    kChecksumFileUnreadable,  // piece, reason
    kChecksumFileTooLarge,    // piece
    kChecksumFileMalformed,   // piece
    kChecksumFileForOther,    // piece, the piece name it records
    kPieceDigestDiffers,      // piece, its MD5, the MD5 recorded
    // The run's last line; "pieces" is GetPieceCountText's, "bytes" the
    // count in digits, "written" kNothingWritten or empty text.
    kTemporaryWriteFailed,  // target, temporary path, reason
    kPieceRefused,          // piece, a kIs... text, written
    kChecksumFileRefused,   // piece, a kIs... text, written
    kPiecesWrong,           // target, pieces, missing count, failed count, written
    kWholeDigestDiffers,    // target, pieces, bytes, MD5, MD5 recorded, unlisted and
                            // the next piece's name (both empty text, or
                            // kUnlistedPiece and the name), written
    kTargetAppeared,        // target, pieces, bytes, MD5, reason
    kRenameFailed,          // target, pieces, bytes, MD5, reason
    kJoinChecked,           // target, pieces, bytes, MD5
    kJoinWritten,           // target, pieces, bytes, MD5, the path written
    // Parts of the lines above.
    kNothingWritten,  // none
    kUnlistedPiece,   // none
    kOnePiece,        // none
    kPieceCount,      // the count
    // Why a file is not one to read, after "it" or "its checksum file".
    kIsNotRegularFile,  // none
    kIsTemporaryFile,   // none
    kIsScript,          // none
    // A piece's line on a terminal while the piece is read: its start, the
    // progress dot, and what stands between the dots and the line's text.
    kPieceLineStart,  // piece
    kProgressDot,     // none
    kProgressEnd,     // none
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
