// The string's byte form on a stream. It lives with the streams so that the
// core layer does not depend on the media layer.
#include "core/CvkString.h"

int CvkString::Store(CvkInputStream&) { return 0; }

int CvkString::Load(CvkOutputStream&) { return 0; }
