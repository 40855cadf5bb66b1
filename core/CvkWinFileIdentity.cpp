#include "core/CvkWinFileIdentity.h"

CvkWinFileIdentity::CvkWinFileIdentity() : volume_(0), indexHigh_(0), indexLow_(0), known_(false) {}

int CvkWinFileIdentity::Read(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    known_ = GetFileInformationByHandle(file, &information) != FALSE;
    volume_ = known_ ? information.dwVolumeSerialNumber : 0;
    indexHigh_ = known_ ? information.nFileIndexHigh : 0;
    indexLow_ = known_ ? information.nFileIndexLow : 0;
    return known_ ? 1 : 0;
}

bool CvkWinFileIdentity::IsSameFileAs(const CvkWinFileIdentity& other) const {
    return known_ && other.known_ && volume_ == other.volume_ && indexHigh_ == other.indexHigh_ &&
           indexLow_ == other.indexLow_;
}
