#ifndef KERFCUT_CORE_CVKAUTODELETE_H
#define KERFCUT_CORE_CVKAUTODELETE_H

// Owns one heap object (or nothing) and deletes it through its virtual
// destructor when it is replaced or the holder is destroyed.
template <class T>
class CvkAutoDelete {
public:
    CvkAutoDelete() : object_(nullptr) {}
    CvkAutoDelete(const CvkAutoDelete&) = delete;
    CvkAutoDelete& operator=(const CvkAutoDelete&) = delete;
    virtual ~CvkAutoDelete() {
        delete object_;
        object_ = nullptr;
    }

    T* Get() const { return object_; }

    // Deletes the held object, then holds object. The caller made object
    // first, so the new one exists before the old one is gone.
    void Attach(T* object) {
        delete object_;
        object_ = object;
    }

private:
    T* object_;
};

#endif
