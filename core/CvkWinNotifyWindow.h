#ifndef KERFCUT_CORE_CVKWINNOTIFYWINDOW_H
#define KERFCUT_CORE_CVKWINNOTIFYWINDOW_H

// A window that the library notifies. This program creates none: the class is
// here as the element type of the library's notify-window list, which deletes
// its elements through this virtual destructor.
class CvkWinNotifyWindow {
public:
    CvkWinNotifyWindow();
    CvkWinNotifyWindow(const CvkWinNotifyWindow&) = delete;
    CvkWinNotifyWindow& operator=(const CvkWinNotifyWindow&) = delete;
    virtual ~CvkWinNotifyWindow();
};

#endif
