#ifndef KERFCUT_MEDIA_CVKINPUTSTREAM_H
#define KERFCUT_MEDIA_CVKINPUTSTREAM_H

// A sink that bytes are put into. It knows nothing of positions or storage.
class CvkInputStream {
public:
    // Puts length bytes from data into the stream; returns how many went in.
    virtual int Input(const void* data, int length) = 0;
    // Does nothing here and returns 0; a medium resets itself through it.
    virtual int Reset();

    // Puts value as 4 bytes, most significant first. Whether all 4 went in is
    // not reported.
    CvkInputStream& InputInt32(int value);

protected:
    // Not deleted through this interface: it has no virtual destructor.
    ~CvkInputStream() = default;
};

#endif
