#ifndef KERFCUT_APP_KERFJOIN_SMALLFILE_H
#define KERFCUT_APP_KERFJOIN_SMALLFILE_H

class CvkString;

// Reads the whole file at path into bytes (a NUL after the last byte) and
// sets length, when the file holds at most maxLength bytes. Returns 1 when it
// did; 0 when the file cannot be opened or read, with the system's last error
// telling why, or when it is longer, with the last error ERROR_FILE_TOO_LARGE.
int LoadSmallFile(const char* path, int maxLength, CvkString& bytes, int& length);

#endif
