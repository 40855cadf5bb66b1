#ifndef KERFCUT_CORE_CVKSTRING_H
#define KERFCUT_CORE_CVKSTRING_H

#include "core/CvkObject.h"

// An owned, NUL-terminated 8-bit text on the heap, exactly as large as its
// text (or as Allocate asked): no length field, no spare capacity. The block is
// never null between construction and destruction, and never shared: copy a
// string into another with Set. Bytes are kept as they are, so a code page 932
// double-byte character counts two bytes.
class CvkString : public CvkObject {
public:
    CvkString();
    // Holds a copy of text; a null text counts as empty.
    explicit CvkString(const char* text);
    CvkString(const CvkString&) = delete;
    CvkString& operator=(const CvkString&) = delete;

    int GetTypeCode() const override;
    int Store(CvkInputStream& stream) override;
    int Load(CvkOutputStream& stream) override;
    ~CvkString() override;
    // A weighted sum of the first divisor bytes (signed), modulo divisor (>= 1).
    virtual unsigned GetHash(unsigned divisor) const;

    // Replaces the text with a copy of text (null counts as empty).
    CvkString& Set(const char* text);
    // As Set of other's text; nothing happens when other is this string.
    CvkString& Set(const CvkString& other);
    // Adds text at the end (null adds nothing); the string's own text may be appended.
    CvkString& Append(const char* text);
    // The number of bytes before the first NUL.
    int GetLength() const;
    // Holds empty text in a fresh 1-byte block.
    void Empty();
    // A fresh block of size bytes (size >= 1), its first byte NUL, the rest
    // undefined, for the caller to fill through GetText.
    void Allocate(int size);
    // The block; valid until the next Set, Append, Empty, Allocate or Attach.
    char* GetText() const;
    bool IsEmpty() const;
    // Takes over text, a non-null NUL-terminated block made by new char[].
    void Attach(char* text);

private:
    char* text_;
};

#endif
