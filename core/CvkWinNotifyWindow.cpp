/*
 * Gives the window class an empty constructor and destructor, nothing more.
 */
#include "core/CvkWinNotifyWindow.h"

CvkWinNotifyWindow::CvkWinNotifyWindow() {}

CvkWinNotifyWindow::~CvkWinNotifyWindow() {}
