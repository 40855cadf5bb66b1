/*
 * One override serves both bases, so either interface resets both parts.
 */
#include "media/CvkOutputStraightMedia.h"

int CvkOutputStraightMedia::Reset() {
    CvkLowLevelStraightMedia::Reset();
    CvkOutputStream::Reset();
    return 0;
}
