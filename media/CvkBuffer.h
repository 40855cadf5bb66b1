#ifndef KERFCUT_MEDIA_CVKBUFFER_H
#define KERFCUT_MEDIA_CVKBUFFER_H

#include "core/CvkObject.h"
#include "media/CvkIOStraightMedia.h"

// The random-access medium: a size and two cursors, the input position where
// Input puts bytes and the output position where Output takes them. It owns the
// cursor rules, bounded taking, growing putting, positional access and the
// choice between growing and shrinking; a concrete class supplies the storage
// through the raw copies and the resize operations.
//
// The two sides are reached as the CvkInputStraightMedia and
// CvkOutputStraightMedia bases (InputSide, OutputSide); MovePosition and
// SetPosition on a side move only that side's cursor. Both sides are bounded by
// the same GetSize, and Reset through any of the object's interfaces runs the
// most derived Reset, which resets the whole object.
//
// The virtual operations below are declared in the order of the buffer family's
// table; concrete classes keep it and append their own before anything else.
class CvkBuffer : public CvkIOStraightMedia, public CvkObject {
public:
    CvkBuffer();

    // 1 when 0 <= position <= GetSize (the virtual one), else 0. The end
    // position is valid.
    int IsValidPosition(int position) const override;
    // Size 0 and both positions 0; releases nothing here. Returns 0.
    int Reset() override;

protected:
    // Writes exactly length bytes at the input position. Moves no position and
    // does not change the size: Input has already grown the medium to cover
    // the write. Returns the number of bytes written.
    virtual int WriteRaw(const void* data, int length) = 0;
    // Reads length bytes at the output position into buffer, moving no
    // position; Output never asks for more than size - output position.
    // Returns the number of bytes read.
    virtual int ReadRaw(void* buffer, int length) = 0;

public:
    // Empties the medium; each concrete class says what it keeps.
    virtual int Clear() = 0;

protected:
    // Make the medium newSize (>= 0) bytes long and set the size field; return
    // newSize, or -1 when the medium could not be resized. SetSize chooses
    // between them.
    virtual int Grow(int newSize) = 0;
    virtual int Shrink(int newSize) = 0;

public:
    // Input of length bytes at position: 0 and nothing put when the input
    // position cannot be set there (beyond the size); at the size it appends.
    // The input position is left after the bytes put.
    virtual int InputAt(const void* data, int length, int position);
    // The same on the output side with Output.
    virtual int OutputAt(void* buffer, int length, int position);
    // Makes the medium exactly newSize bytes long, fitting its storage to it.
    virtual int SetSizeExact(int newSize) = 0;
    // Grow when newSize is above the size field, otherwise (equal or smaller)
    // Shrink; their result. A negative newSize is refused with -1 and changes
    // nothing.
    virtual int SetSize(int newSize);
    // The size field; a file answers with its length on disk.
    virtual int GetSize() const;
    // Scrambles the whole content with the keystream of seed; 1 done, 0 failed.
    virtual int Scramble(int seed);
    // Sets every content byte to the low 8 bits of value.
    virtual int Fill(int value);

    // Puts length bytes at the input position, first growing the medium when
    // they would pass the size, and moves the input position by the count
    // written. Returns that count; a negative length puts nothing.
    int Input(const void* data, int length) override;
    // Takes at most length bytes at the output position, never past the size
    // field, and moves the output position by the count read. Returns that
    // count: 0 at or beyond the size, and for a negative length.
    int Output(void* buffer, int length) override;

    // 65 for the whole buffer family.
    int GetTypeCode() const override;
    // The buffer family's shared reader of the buffer byte form.
    int Load(CvkOutputStream& stream) override;
    // Releases nothing: the concrete classes release their storage. Declared
    // after the buffer operations so that they keep the first places of the
    // object's main table.
    ~CvkBuffer() override;

    CvkInputStraightMedia& InputSide() { return *this; }
    CvkOutputStraightMedia& OutputSide() { return *this; }

protected:
    int GetInputPosition() const { return CvkInputStraightMedia::position_; }
    int GetOutputPosition() const { return CvkOutputStraightMedia::position_; }

    // Content bytes as the buffer records them; Input and Output are bounded by it.
    int size_;
};

#endif
