#ifndef KERFCUT_MEDIA_CVKIOSTRAIGHTMEDIA_H
#define KERFCUT_MEDIA_CVKIOSTRAIGHTMEDIA_H

#include "media/CvkInputStraightMedia.h"
#include "media/CvkOutputStraightMedia.h"

// A medium with both sides. The inheritance is not virtual, so the object holds
// two separate cursors: the input side's first, then the output side's.
class CvkIOStraightMedia : public CvkInputStraightMedia, public CvkOutputStraightMedia {
public:
    // Resets the input side, then the output side; returns 0.
    int Reset() override;

protected:
    ~CvkIOStraightMedia() = default;
};

#endif
