#ifndef KERFCUT_MEDIA_CVKOUTPUTSTREAM_H
#define KERFCUT_MEDIA_CVKOUTPUTSTREAM_H

// A source that bytes are taken out of. It knows nothing of positions or storage.
class CvkOutputStream {
public:
    // Takes at most length bytes into buffer; returns how many came.
    virtual int Output(void* buffer, int length) = 0;
    // Does nothing here and returns 0; a medium resets itself through it.
    virtual int Reset();

    // Takes 4 bytes, most significant first, into value. When fewer than 4
    // come, the ones that did land in value's first bytes in memory, value is
    // not converted and its sign bit is set, so that a short read always gives
    // a negative value (a caller presets -1, which the bytes that came cannot
    // make positive on any host).
    CvkOutputStream& OutputInt32(int& value);

protected:
    // Not deleted through this interface: it has no virtual destructor.
    ~CvkOutputStream() = default;
};

#endif
