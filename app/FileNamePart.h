#ifndef KERFCUT_APP_FILENAMEPART_H
#define KERFCUT_APP_FILENAMEPART_H

class CvkString;

// Replaces output with the last component of path, a code page 932 text.
// A backslash separates only where it stands as a character of its own, never
// as the second byte of a double-byte character; a path without one is
// returned whole, one that ends in one gives empty text. Where the system's
// own separator is the slash, the component also starts after the last slash
// byte, whichever comes later.
void GetFileNamePart(const char* path, CvkString& output);

// Whether byte starts a double-byte character of code page 932, whatever the
// system's code page; the byte after it is then part of that character.
bool IsCp932LeadByte(unsigned char byte);

#endif
