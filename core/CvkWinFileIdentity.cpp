/*
 * Records what Windows tells about an open file and compares two such records. Read fills the
 * fields through Set, which marks the record as known; a failed Read resets it, so no earlier
 * file's values linger.
 */
#include "core/CvkWinFileIdentity.h"

CvkWinFileIdentity::CvkWinFileIdentity()
    : volume_(0),
      indexHigh_(0),
      indexLow_(0),
      sizeHigh_(0),
      sizeLow_(0),
      lastWrite_{0, 0},
      known_(false) {}

int CvkWinFileIdentity::Read(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information) == FALSE) {
        *this = CvkWinFileIdentity();
        return 0;
    }
    Set(information);
    return 1;
}

void CvkWinFileIdentity::Set(const BY_HANDLE_FILE_INFORMATION& information) {
    volume_ = information.dwVolumeSerialNumber;
    indexHigh_ = information.nFileIndexHigh;
    indexLow_ = information.nFileIndexLow;
    sizeHigh_ = information.nFileSizeHigh;
    sizeLow_ = information.nFileSizeLow;
    lastWrite_ = information.ftLastWriteTime;
    known_ = true;
}

bool CvkWinFileIdentity::IsSameFileAs(const CvkWinFileIdentity& other) const {
    // Two records that were never filled hold equal zeros, so without this test they would pass
    // for one file.
    if (!known_ || !other.known_) return false;
    // Checking this side is enough: a zero index on the other side alone fails the comparison
    // below.
    if (indexHigh_ == 0 && indexLow_ == 0) return false;
    return volume_ == other.volume_ && indexHigh_ == other.indexHigh_ &&
           indexLow_ == other.indexLow_ && sizeHigh_ == other.sizeHigh_ &&
           sizeLow_ == other.sizeLow_ &&
           lastWrite_.dwLowDateTime == other.lastWrite_.dwLowDateTime &&
           lastWrite_.dwHighDateTime == other.lastWrite_.dwHighDateTime;
}
