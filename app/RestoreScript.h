#ifndef KERFCUT_APP_RESTORESCRIPT_H
#define KERFCUT_APP_RESTORESCRIPT_H

class CvkString;
class CvkWinFileIdentity;

// The fixed parts of a restore script, which the writer writes and the
// reader expects: the two comment lines (the second followed by the whole
// file's digest), the line that turns delayed expansion off, the start of a
// COPY /B line, the line end, and what the script's path adds to the source.
inline constexpr char kScriptFirstLine[] = "rem ファイルを復元します。";
inline constexpr char kScriptDigestLinePrefix[] = "rem 復元後のファイルのMD5: ";
inline constexpr char kScriptSetlocalLine[] = "setlocal DisableDelayedExpansion";
inline constexpr char kScriptCopyPrefix[] = "COPY /B ";
inline constexpr char kScriptLineEnd[] = "\r\n";
inline constexpr char kScriptSuffix[] = ".salvage.bat";

// Replaces name with the name the split gives piece number (1 for the first)
// of the source base name: the base name, ".", the number zero-filled to at
// least three digits, ".div". Given the source's path instead, it gives the
// path of the piece beside the source.
void GetPieceName(const char* sourceBaseName, int number, CvkString& name);

// Adds one piece to the restore script's piece list: "+" when the list is not
// empty, then the piece's base name in double quotes, written so that the
// command interpreter reads it back unchanged (a percent sign is doubled).
void AppendPieceListEntry(CvkString& pieceList, const char* pieceBaseName);

// Builds the restore script text: two comment lines, the second holding the
// whole-file digest, an empty line, and a COPY /B line that joins the listed
// pieces into the source base name, all with CR LF line ends. A list too long
// for one line of the command interpreter is joined over several COPY /B
// lines, the later ones appending to the rebuilt file. When a name
// holds an exclamation mark, a line that turns delayed expansion off comes
// before COPY /B, so the command interpreter reads the name as written.
// Returns 0, leaving script untouched and the last error ERROR_INVALID_NAME,
// when the base name is not one a split may have (CheckSplitName): no
// script is written that ReadRestoreScript would refuse.
int BuildRestoreScript(const char* wholeDigestText, const char* pieceList,
                       const char* sourceBaseName, CvkString& script);

// The path of the restore script: beside the pieces, that is in the output
// directory when one was given, else at the source path; ".salvage.bat" added.
void BuildRestoreScriptPath(const char* sourcePath, const char* sourceBaseName,
                            const char* outputDirectory, CvkString& path);

// Prepares a run's restore script before the first piece is written, so that
// a run that fails later leaves no script naming another run's pieces and
// digest: empties (to 0 bytes) a script of this run's name that exists
// already, unless it is the source itself; creates none. Returns 1 when the
// run may go on, 0 with the last error saying why; prints nothing.
int StartRestoreScript(const char* sourcePath, const char* outputDirectory,
                       const CvkWinFileIdentity& source);

// Whether a restore script of length bytes is the mark of a split that did
// not finish: StartRestoreScript empties the script before the first piece,
// and only WriteRestoreScript, at the split's end, gives it its text, so an
// empty script is one whose split stopped in between (killed, or failed).
inline bool IsUnfinishedSplitScript(int length) { return length == 0; }

// Writes the script to path, replacing any file there unless it is the file
// source names. Returns 1 when all length bytes of text went in, the file is
// now exactly that long and it closed; 0 otherwise, with the last error
// saying why (ERROR_SHARING_VIOLATION for the source, ERROR_DISK_FULL for a
// short write without a code of its own); prints nothing.
int WriteRestoreScript(const char* path, const char* text, int length,
                       const CvkWinFileIdentity& source);

// ---- Reading a restore script back ----------------------------------------

// Reads the length bytes of a restore script, in every form BuildRestoreScript
// writes: the two comment lines, the second holding the whole-file digest, an
// empty line, optionally the line that turns delayed expansion off, and one
// COPY /B line or several, the later ones appending to the rebuilt file, with
// doubled percent signs; every line ended by CR LF, nothing after the last,
// and no COPY /B line longer than the 8191 bytes the writer keeps to (the
// command interpreter refuses a longer one).
// Every piece must carry the name the split gives it, in order, and the
// rebuilt file's name must pass CheckSplitName (app/FileNamePart.h).
// Returns 1 with wholeDigestText (32 lowercase hexadecimal digits), targetName
// (percent signs undoubled) and pieceCount (at least 1): the pieces are
// GetPieceName(targetName, 1 ... pieceCount). Returns 0 when the text is
// anything else, with problem set to "line N: " and what is wrong, in English.
int ReadRestoreScript(const char* text, int length, CvkString& wholeDigestText,
                      CvkString& targetName, int& pieceCount, CvkString& problem);

#endif
