#ifndef KERFCUT_CORE_CVKOBJECT_H
#define KERFCUT_CORE_CVKOBJECT_H

class CvkInputStream;
class CvkOutputStream;

// Root of every object that can be written to a stream and read back.
class CvkObject {
public:
    // The concrete kind of object: 0 for a string, 65 for the buffer family.
    virtual int GetTypeCode() const = 0;
    // Puts the object's byte form into the stream; 1 done, 0 failed.
    virtual int Store(CvkInputStream& stream) = 0;
    // Replaces the object with the byte form taken from the stream; 1 done, 0 failed.
    virtual int Load(CvkOutputStream& stream) = 0;
    virtual ~CvkObject() {}
};

#endif
