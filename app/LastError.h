#ifndef KERFCUT_APP_LASTERROR_H
#define KERFCUT_APP_LASTERROR_H

class CvkString;

// Replaces output with "[0x%08X] " and the system's message text for the
// calling thread's last error, line end included (a bare line end when the
// system has no text for the code). Returns the code.
unsigned FormatLastError(CvkString& output);

// Prints the error line "error: " and the formatted last error. It adds no
// line end of its own: the message brings one.
void PrintLastError();

// Replaces output with "error 0x%08X" for the calling thread's last error
// and, when the system has an English text for the code, ": " and that text
// without its line end. Whatever the system's language, the result is plain
// ASCII: a text in another language or with other bytes is left out. Returns
// the code.
unsigned FormatLastErrorInEnglish(CvkString& output);

#endif
