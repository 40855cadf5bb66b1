#ifndef KERFCUT_CORE_CVKLIST_H
#define KERFCUT_CORE_CVKLIST_H

#include <type_traits>

// An owning list of element pointers. Added elements belong to the list, which
// deletes them through their virtual destructor when it is destroyed; a null
// pointer may be added, counts as an element and is skipped then.
//
// The array is exactly capacity pointers long and grows by a step that starts
// at 5 and becomes count / 10 + 5 at each growth, so larger lists grow in
// larger steps. Slots from count up to capacity - 1 hold null.
//
// The list does no locking. Its fields are protected so that lists built on it
// can add their own operations.
template <class T>
class CvkList {
public:
    CvkList() : growStep_(5), capacity_(0), count_(0), items_(nullptr) {}
    CvkList(const CvkList&) = delete;
    CvkList& operator=(const CvkList&) = delete;

    // Deletes every non-null element, then releases the array. The growth
    // step keeps its value.
    ~CvkList() {
        static_assert(std::has_virtual_destructor<T>::value,
                      "the list deletes its elements through their virtual destructor");
        for (int i = 0; i < count_; ++i) {
            if (items_[i] != nullptr) delete items_[i];
        }
        delete[] items_;
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    // Appends element, which the list then owns. The array is replaced before
    // anything else changes, so a failed allocation leaves the list as it was
    // (and the element with the caller).
    void Add(T* element) {
        const int count = count_ + 1;
        if (count > capacity_) Grow(count);
        items_[count_] = element;
        count_ = count;
    }

    int GetCount() const { return count_; }

    // The pointer in slot index, 0 <= index < GetCount().
    T* GetAt(int index) const { return items_[index]; }

protected:
    int growStep_;  // slots the next growth adds
    int capacity_;  // slots in the array
    int count_;     // slots in use
    T** items_;     // capacity_ pointers, or null while no array exists

private:
    // Makes room for count elements (count - 1 are held now): the capacity
    // grows by the step, and the next step is worked out from count.
    void Grow(int count) {
        const int capacity = capacity_ + growStep_;
        T** items = new T*[capacity];
        for (int i = 0; i < count_; ++i) items[i] = items_[i];
        for (int i = count_; i < capacity; ++i) items[i] = nullptr;
        delete[] items_;
        items_ = items;
        capacity_ = capacity;
        growStep_ = count / 10 + 5;
    }
};

#endif
