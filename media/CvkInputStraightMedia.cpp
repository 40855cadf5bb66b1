/*
 * Rewinds the input cursor; the stream part holds no state to reset.
 */
#include "media/CvkInputStraightMedia.h"

int CvkInputStraightMedia::Reset() {
    CvkLowLevelStraightMedia::Reset();
    CvkInputStream::Reset();
    return 0;
}
