/*
 * Holds the text in one heap block that is replaced whole, never resized in place. Set and Append
 * fill the new block before they free the old one, while Allocate frees first. No length is
 * stored, so it is found by scanning to the NUL.
 */
#include "core/CvkString.h"

#include "platform/Platform.h"

namespace {

char* NewEmptyBlock(int size) {
    char* block = new char[size];
    block[0] = '\0';
    return block;
}

}  // namespace

CvkString::CvkString() : text_(NewEmptyBlock(1)) {}

CvkString::CvkString(const char* text) : text_(NewEmptyBlock(1)) { Set(text); }

CvkString::~CvkString() { delete[] text_; }

int CvkString::GetTypeCode() const { return 0; }

unsigned CvkString::GetHash(unsigned divisor) const {
    unsigned sum = 0;
    for (unsigned i = 0; text_[i] != '\0' && i < divisor; ++i) {
        // Bytes from 0x80 up count as negative and wrap in the unsigned sum. For "ab" and divisor
        // 10: 97 * 1 + 98 * 2 = 293, so the result is 3.
        sum += static_cast<unsigned>(static_cast<signed char>(text_[i])) * (i + 1);
    }
    return sum % divisor;
}

CvkString& CvkString::Set(const char* text) {
    // The new block is filled before the old one goes, so a text that lies in
    // this string's own block is copied safely.
    char* block = NewEmptyBlock(lstrlenA(text) + 1);
    if (text != nullptr) lstrcpyA(block, text);
    delete[] text_;
    text_ = block;
    return *this;
}

CvkString& CvkString::Set(const CvkString& other) {
    if (other.text_ == text_) return *this;
    return Set(other.text_);
}

CvkString& CvkString::Append(const char* text) {
    // lstrlenA gives 0 for a null text, so the block then just fits the old text and its NUL.
    char* block = NewEmptyBlock(GetLength() + lstrlenA(text) + 1);
    lstrcatA(block, text_);
    if (text != nullptr) lstrcatA(block, text);
    delete[] text_;
    text_ = block;
    return *this;
}

int CvkString::GetLength() const { return lstrlenA(text_); }

void CvkString::Empty() { Allocate(1); }

void CvkString::Allocate(int size) {
    delete[] text_;
    text_ = NewEmptyBlock(size < 1 ? 1 : size);
}

char* CvkString::GetText() const { return text_; }

bool CvkString::IsEmpty() const { return text_[0] == '\0'; }

void CvkString::Attach(char* text) {
    delete[] text_;
    text_ = text;
}
