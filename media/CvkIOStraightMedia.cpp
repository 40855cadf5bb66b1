/*
 * Resets both sides through qualified calls, since virtual ones would recurse here.
 */
#include "media/CvkIOStraightMedia.h"

int CvkIOStraightMedia::Reset() {
    CvkInputStraightMedia::Reset();
    CvkOutputStraightMedia::Reset();
    return 0;
}
