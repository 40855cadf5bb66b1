// The file's byte form. Not provided yet: it reports failure.
#include "media/CvkWinFile.h"

int CvkWinFile::Store(CvkInputStream&) { return 0; }
