#ifndef KERFCUT_MEDIA_CVKLOWLEVELSTRAIGHTMEDIA_H
#define KERFCUT_MEDIA_CVKLOWLEVELSTRAIGHTMEDIA_H

// One cursor over a straight medium: a signed 32-bit byte offset that moves
// only to positions the medium accepts. A medium with an input side and an
// output side carries one of these per side, each with its own position.
class CvkLowLevelStraightMedia {
public:
    CvkLowLevelStraightMedia();

    // 1 when the medium accepts position as a cursor position, 0 otherwise.
    virtual int IsValidPosition(int position) const = 0;
    // Moves the cursor by delta when the target is valid (the sum wraps in 32
    // bits). Returns the position afterwards, moved or not, so MovePosition(0)
    // reads the current position.
    virtual int MovePosition(int delta);
    // Moves the cursor to position when it is valid. Returns the position
    // afterwards; a refused move shows as a result other than position.
    virtual int SetPosition(int position);
    // Position 0; returns 0.
    virtual int Reset();

protected:
    // Not deleted through this interface: it has no virtual destructor.
    ~CvkLowLevelStraightMedia() = default;

    int position_;
};

#endif
