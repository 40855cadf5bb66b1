#ifndef KERFCUT_MEDIA_CVKINPUTSTRAIGHTMEDIA_H
#define KERFCUT_MEDIA_CVKINPUTSTRAIGHTMEDIA_H

#include "media/CvkInputStream.h"
#include "media/CvkLowLevelStraightMedia.h"

// The input side of a medium: a cursor where Input puts bytes.
class CvkInputStraightMedia : public CvkLowLevelStraightMedia, public CvkInputStream {
public:
    // Overrides the Reset of both bases: position 0, then the stream's Reset.
    // Returns 0.
    int Reset() override;

protected:
    ~CvkInputStraightMedia() = default;
};

#endif
