#ifndef KERFCUT_APP_FILENAMEPART_H
#define KERFCUT_APP_FILENAMEPART_H

class CvkString;

// Replaces output with the last component of path, a code page 932 text: the
// part after the last backslash or slash, or after the colon of a drive
// letter at the start ("X:name" is name on drive X). A backslash separates
// only where it stands as a character of its own, never as the second byte
// of a double-byte character (the slash byte is never part of one); a path
// without a separator is returned whole, one that ends in one gives empty
// text.
void GetFileNamePart(const char* path, CvkString& output);

// Replaces folder with the folder part of path, its separator included (""
// for a bare name), so that the folder followed by a name is that name beside
// path's file. "X:name" names a file in the current folder of drive X, whose
// folder part is "X:".
void GetFolderPart(const char* path, CvkString& folder);

// Replaces result with the path of the file called name in the folder of
// path's file: path's folder part followed by name.
void GetPathBeside(const char* path, const char* name, CvkString& result);

// The one rule for the names a split may have: null when name, the base name
// of a split's source and so of its rebuilt file, can be a file of the
// folder the pieces lie in on Windows and be carried through the restore
// script; otherwise why it cannot, in English (after "the name "). kerfcut
// refuses such a source before it creates anything, and kerfjoin a script
// that names such a file. Refused:
// - an empty name;
// - a path separator: a slash, or a backslash that stands as a character of
//   its own;
// - a byte no Windows file name holds: control characters and " * : < > ? |
//   (a bar as the second byte of a double-byte character is that character);
// - a lead byte without a second byte after it, at the end or before any
//   other byte: no Windows name's code page 932 form holds one;
// - a name ending in a dot or a blank, which Windows drops when it opens the
//   file, so that "." and ".." are refused too;
// - the device names CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and
//   LPT0 to LPT9 in any case, alone or before an extension ("aux.tar.gz").
const char* CheckSplitName(const char* name);

// The rule for the output directory a split is given: null when every
// folder name of directory (a code page 932 path, separated by backslashes
// and slashes, after an optional drive "X:") is one Windows opens as typed;
// otherwise why not, in English (after "the folder "). A folder name that
// ends in a dot or a blank is refused: Windows drops those when it opens the
// path, so that "out." would be "out", while Linux keeps them. "." and ".."
// stand for folders and are no names; a trailing separator is allowed.
// kerfcut refuses such a directory before it creates anything, on both
// builds alike.
const char* CheckOutputDirectory(const char* directory);

// Replaces path with the file name in directory: the directory, one
// backslash, the name. A directory that is a lone separator ("\" or "/", the
// root of the current drive) or a bare drive ("X:", the current directory on
// that drive) takes the name directly, since a backslash added there would
// make a network path ("\\name") or the drive's root ("X:\name"). Any other
// directory is used as typed, a trailing separator included.
void JoinPath(const char* directory, const char* name, CvkString& path);

#endif
