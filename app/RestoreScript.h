#ifndef KERFCUT_APP_RESTORESCRIPT_H
#define KERFCUT_APP_RESTORESCRIPT_H

class CvkString;
class CvkWinFileIdentity;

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
// when the base name holds a byte that no quoting can carry through the
// interpreter (a double quote or a control character); such a name cannot
// exist on Windows.
int BuildRestoreScript(const char* wholeDigestText, const char* pieceList,
                       const char* sourceBaseName, CvkString& script);

// The path of the restore script: beside the pieces, that is in the output
// directory when one was given, else at the source path; ".salvage.bat" added.
void BuildRestoreScriptPath(const char* sourcePath, const char* sourceBaseName,
                            const char* outputDirectory, CvkString& path);

// Prepares a run's restore script before the first piece is written, so that
// a run that fails later leaves no script naming another run's pieces and
// digest. Refuses a source whose base name the script cannot carry
// (ERROR_INVALID_NAME); empties (to 0 bytes) a script of this run's name that
// exists already, unless it is the source itself; creates none. Returns 1
// when the run may go on, 0 with the last error saying why; prints nothing.
int StartRestoreScript(const char* sourcePath, const char* outputDirectory,
                       const CvkWinFileIdentity& source);

// Writes the script to path, replacing any file there unless it is the file
// source names. Returns 1 when all length bytes of text went in, the file is
// now exactly that long and it closed; 0 otherwise, with the last error
// saying why (ERROR_SHARING_VIOLATION for the source, ERROR_DISK_FULL for a
// short write without a code of its own); prints nothing.
int WriteRestoreScript(const char* path, const char* text, int length,
                       const CvkWinFileIdentity& source);

#endif
