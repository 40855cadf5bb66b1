#ifndef KERFCUT_MEDIA_CVKOUTPUTSTRAIGHTMEDIA_H
#define KERFCUT_MEDIA_CVKOUTPUTSTRAIGHTMEDIA_H

#include "media/CvkLowLevelStraightMedia.h"
#include "media/CvkOutputStream.h"

// The output side of a medium: a cursor where Output takes bytes.
class CvkOutputStraightMedia : public CvkLowLevelStraightMedia, public CvkOutputStream {
public:
    // Overrides the Reset of both bases: position 0, then the stream's Reset.
    // Returns 0.
    int Reset() override;

protected:
    ~CvkOutputStraightMedia() = default;
};

#endif
