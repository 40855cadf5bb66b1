#ifndef KERFCUT_CORE_CVKAUTODELETE3_H
#define KERFCUT_CORE_CVKAUTODELETE3_H

// Owns one heap array of plain values, made by new T[], from construction on.
template <class T>
class CvkAutoDelete3 {
public:
    explicit CvkAutoDelete3(T* array) : array_(array) {}
    CvkAutoDelete3(const CvkAutoDelete3&) = delete;
    CvkAutoDelete3& operator=(const CvkAutoDelete3&) = delete;
    virtual ~CvkAutoDelete3() {
        delete[] array_;
        array_ = nullptr;
    }

    T* Get() const { return array_; }

private:
    T* array_;
};

#endif
