#ifndef KERFCUT_CORE_CVKWINWRITEERROR_H
#define KERFCUT_CORE_CVKWINWRITEERROR_H

#include "platform/Platform.h"

// Called after a WriteFile that wrote fewer bytes than it was given, with
// WriteFile's result. A call that reported success (a short write) or failed
// without a code says nothing of its own, and a code left by an earlier call
// would tell a wrong reason; the last error then becomes ERROR_DISK_FULL,
// which is what a short write of a disk file means. A failure with a code
// keeps it.
void SetShortWriteError(BOOL succeeded);

#endif
