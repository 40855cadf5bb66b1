#ifndef KERFCUT_APP_KERFJOIN_SMALLFILE_H
#define KERFCUT_APP_KERFJOIN_SMALLFILE_H

class CvkString;
class CvkWinReadableFile;

// Reads the rest of the open file into bytes (a NUL after the last byte) and
// sets length, when it holds at most maxLength bytes. Returns 1 when it did;
// 0 when the file cannot be read, with the system's last error telling why,
// or when it is longer, with the last error ERROR_FILE_TOO_LARGE.
int LoadSmallFile(CvkWinReadableFile& file, int maxLength, CvkString& bytes, int& length);

#endif
