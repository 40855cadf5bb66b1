#include "app/kerfjoin/TemporaryTarget.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "app/TemporaryFileList.h"
#include "core/CvkWinFileIdentity.h"

namespace {

// The bytes written between two requests for a flush behind the join.
// Requests made while a flush runs are served by one more flush, so the
// step bounds how often the disk is asked, not how far behind it may fall.
// On a virtual disk whose host writes only when it is flushed, a flush
// every 8 MiB kept the disk closest behind the join (4 MiB and 32 MiB were
// slower; starting the writes without a flush, sync_file_range, left most
// of the writing to the last flush).
const unsigned kFlushStep = 8u << 20;

// The bytes of small writes gathered into one request to the system: a
// request per 4 KiB block cost the join's thread more than reading and
// digesting did, natively and under wine alike.
const unsigned kGatherBytes = 64u << 10;

// Opens the temporary file at path for writing, with the disposition given:
// writing shared for the second handle the flushes behind the join go
// through, deletion for the console handler of an interrupted run.
HANDLE OpenTemporary(const char* path, DWORD disposition) {
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void TemporaryTarget::GetNumberedPath(const char* targetPath, int number, CvkString& path) {
    char suffix[32];
    sprintf(suffix, ".join-%d.tmp", number);
    path.Set(targetPath);
    path.Append(suffix);
}

TemporaryTarget::TemporaryTarget()
    : handle_(INVALID_HANDLE_VALUE), number_(0), flushBehind_(kFlushStep) {}

TemporaryTarget::~TemporaryTarget() {
    Discard();
    ReleaseGather();
}

void TemporaryTarget::ReleaseGather() {
    delete[] gather_;
    gather_ = nullptr;
    gathered_ = 0;
}

int TemporaryTarget::Create(const char* targetPath) {
    Discard();
    number_ = 0;
    for (int n = 1; n < INT_MAX; ++n) {
        CvkString path;
        GetNumberedPath(targetPath, n, path);
        // CREATE_NEW: a file left by someone else keeps its bytes.
        handle_ = OpenTemporary(path.GetText(), CREATE_NEW);
        if (handle_ != INVALID_HANDLE_VALUE) {
            // On the run's list, or not made at all: an interruption must
            // find every file it is to delete.
            if (!TemporaryFileList::ForRun().Add(path.GetText())) {
                CloseHandle(handle_);
                handle_ = INVALID_HANDLE_VALUE;
                DeleteFileA(path.GetText());
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return 0;
            }
            path_.Set(path);
            number_ = n;
            StartFlushBehind();
            return 1;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return 0;
    }
    return 0;
}

// Opens the second handle the flushes behind the join go through, by the
// name the file was just made under. A file that is no longer the one made
// (replaced under that name meanwhile) is not flushed behind: the commit's
// own flush then does all of it, through the join's handle.
void TemporaryTarget::StartFlushBehind() {
    const HANDLE second = OpenTemporary(path_.GetText(), OPEN_EXISTING);
    if (second == INVALID_HANDLE_VALUE) return;
    CvkWinFileIdentity made;
    CvkWinFileIdentity opened;
    if (made.Read(handle_) && opened.Read(second) && made.IsSameFileAs(opened)) {
        flushBehind_.Start(second);
    } else {
        CloseHandle(second);
    }
}

int TemporaryTarget::Write(const void* bytes, unsigned size) {
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (gathered_ + size > kGatherBytes && !HandOver()) return 0;
    if (size < kGatherBytes && gather_ == nullptr) {
        gather_ = new (std::nothrow) unsigned char[kGatherBytes];
    }
    if (size >= kGatherBytes || gather_ == nullptr) return WriteNow(bytes, size);
    memcpy(gather_ + gathered_, bytes, size);
    gathered_ += size;
    return 1;
}

int TemporaryTarget::WriteNow(const void* bytes, unsigned size) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, size, &written, nullptr)) return 0;
    if (written != size) {
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    flushBehind_.Wrote(size);
    return 1;
}

int TemporaryTarget::HandOver() {
    if (gathered_ == 0) return 1;
    const unsigned size = gathered_;
    // Handed over or lost: a failed write fails the file.
    gathered_ = 0;
    return WriteNow(gather_, size);
}

int TemporaryTarget::SetPosition(int64_t offset) {
    if (!HandOver()) return 0;
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(ERROR_SUCCESS);
    const DWORD low =
        SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    // INVALID_SET_FILE_POINTER is also a valid low half: the last error tells.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return 0;
    return 1;
}

int TemporaryTarget::CutBackTo(int64_t size) {
    if (!HandOver()) return 0;
    LONG high = static_cast<LONG>(size >> 32);
    // A low half of 0xFFFFFFFF is a position too: only the last error tells.
    SetLastError(ERROR_SUCCESS);
    const DWORD low =
        SetFilePointer(handle_, static_cast<LONG>(size & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return 0;
    return SetEndOfFile(handle_) ? 1 : 0;
}

int TemporaryTarget::Flush() {
    if (!IsOpen()) {
        // Flushed and closed before, or never made.
        if (!path_.IsEmpty()) return 1;
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Most of the bytes are on the disk already, flushed behind the join;
    // the last flush starts only once every write is handed over, so it
    // covers them all. A flush behind that failed fails, even though the
    // last flush may then succeed: the bytes it lost are not written again.
    // A failure to hand over, flush or close may be the last write failing,
    // so it fails too.
    const int handedOver = HandOver();
    ReleaseGather();
    if (!handedOver || !flushBehind_.Finish()) {
        Discard();
        return 0;
    }
    const BOOL flushed = FlushFileBuffers(handle_);
    const DWORD flushError = GetLastError();
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!flushed) SetLastError(flushError);
    if (flushed && closed) return 1;
    Discard();
    return 0;
}

int TemporaryTarget::Commit(const char* targetPath, int replace) {
    // The bytes go to the disk before the name does: renamed first, a power
    // loss could leave the target's name on an empty or partial file.
    if (!Flush()) return 0;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(path_.GetText(), targetPath, flags)) {
        // Forgotten only now: a handler that runs before finds no file under
        // the old name once the rename is done, and deletes nothing.
        TemporaryFileList::ForRun().Remove(path_.GetText());
        path_.Empty();
        return 1;
    }
    Discard();
    return 0;
}

void TemporaryTarget::Discard() {
    if (path_.IsEmpty()) return;
    const DWORD error = GetLastError();
    flushBehind_.Finish();
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    ReleaseGather();
    DeleteFileA(path_.GetText());
    TemporaryFileList::ForRun().Remove(path_.GetText());
    path_.Empty();
    SetLastError(error);
}

int TemporaryTarget::GetNumber() const { return number_; }

int TemporaryTarget::GetIdentity(CvkWinFileIdentity& identity) const {
    if (!IsOpen()) return 0;
    return identity.Read(handle_);
}

int TemporaryTarget::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE ? 1 : 0; }

const char* TemporaryTarget::GetPath() const { return path_.GetText(); }
