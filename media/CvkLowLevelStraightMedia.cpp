/*
 * Moves a cursor only after IsValidPosition accepts the target; Reset skips that check.
 */
#include "media/CvkLowLevelStraightMedia.h"

CvkLowLevelStraightMedia::CvkLowLevelStraightMedia() : position_(0) {}

int CvkLowLevelStraightMedia::MovePosition(int delta) {
    // Unsigned arithmetic gives the 32-bit wrap without signed overflow.
    const int target =
        static_cast<int>(static_cast<unsigned>(position_) + static_cast<unsigned>(delta));
    // In a buffer of size 10, position 8 plus delta 5 gives 13, which is refused, so 8 is
    // returned.
    if (IsValidPosition(target)) position_ = target;
    return position_;
}

int CvkLowLevelStraightMedia::SetPosition(int position) {
    if (IsValidPosition(position)) position_ = position;
    return position_;
}

int CvkLowLevelStraightMedia::Reset() {
    position_ = 0;
    return 0;
}
