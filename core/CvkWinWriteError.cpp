/*
 * Makes sure an incomplete write leaves a last error.
 */
#include "core/CvkWinWriteError.h"

void SetShortWriteError(BOOL succeeded) {
    // After success any old code is stale, so it goes unread.
    if (succeeded || GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
}
