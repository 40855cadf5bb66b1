// The buffer family's shared byte-form reader and the general scrambling and
// filling of a buffer. Not provided yet: each reports failure.
#include "media/CvkBuffer.h"

int CvkBuffer::Load(CvkOutputStream&) { return 0; }

int CvkBuffer::Scramble(int) { return 0; }

int CvkBuffer::Fill(int) { return 0; }
