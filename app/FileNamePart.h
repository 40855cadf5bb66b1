#ifndef KERFCUT_APP_FILENAMEPART_H
#define KERFCUT_APP_FILENAMEPART_H

class CvkString;

// Replaces output with the last component of path, a code page 932 text: the
// part after the last backslash or slash. A backslash separates only where it
// stands as a character of its own, never as the second byte of a
// double-byte character (the slash byte is never part of one); a path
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

// Whether byte starts a double-byte character of code page 932, whatever the
// system's code page; the byte after it is then part of that character.
bool IsCp932LeadByte(unsigned char byte);

// Replaces path with the file name in directory: the directory, one
// backslash, the name. A directory that is a lone separator ("\" or "/", the
// root of the current drive) or a bare drive ("X:", the current directory on
// that drive) takes the name directly, since a backslash added there would
// make a network path ("\\name") or the drive's root ("X:\name"). Any other
// directory is used as typed, a trailing separator included.
void JoinPath(const char* directory, const char* name, CvkString& path);

#endif
