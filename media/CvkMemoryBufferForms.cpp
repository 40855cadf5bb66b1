// The memory buffer's byte form, scrambling and filling. Not provided yet:
// each reports failure.
#include "media/CvkMemoryBuffer.h"

int CvkMemoryBuffer::Store(CvkInputStream&) { return 0; }

int CvkMemoryBuffer::Scramble(int) { return 0; }

int CvkMemoryBuffer::Fill(int) { return 0; }
