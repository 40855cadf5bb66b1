#include "app/kerfjoin/TemporaryTarget.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <system_error>
#include <thread>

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

// The buffers small writes are gathered into: one the writer fills, the
// others handed to the target's thread or free. The system takes most
// requests in tens of microseconds, but now and then holds one up far
// longer; the buffers let the writer go on meanwhile.
const unsigned kGatherBuffers = 8;

// Writes size bytes through handle: 1 when all went in, 0 otherwise with
// the last error (ERROR_DISK_FULL for a short write).
int WriteAll(HANDLE handle, const void* bytes, unsigned size) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, size, &written, nullptr)) return 0;
    if (written != size) {
        SetLastError(ERROR_DISK_FULL);
        return 0;
    }
    return 1;
}

// Opens the temporary file at path for writing, with the disposition given:
// writing shared for the second handle the flushes behind the join go
// through, deletion for the console handler of an interrupted run.
HANDLE OpenTemporary(const char* path, DWORD disposition) {
    return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The gathered writes and the thread that makes them. Buffer n (counted
// from 0, modulo 2^32) is Buffer(n); the writer fills buffer handed, then
// hands it over by raising handed, and the thread writes the buffers below
// handed in their order, raising written after each. A buffer is the
// writer's again once written passed it.
struct TemporaryTarget::WriteBehind {
    explicit WriteBehind(unsigned char* buffers);
    ~WriteBehind() { delete[] memory; }

    unsigned char* Buffer(uint32_t number) const {
        return memory + (number % kGatherBuffers) * kGatherBytes;
    }
    void Run();
    // Waits, with the lock held, until fewer than bound of the buffers
    // handed to the thread are not written yet: 1 waits until it is through
    // them all, kGatherBuffers until the next buffer is free.
    void WaitUntilHandedBelow(uint32_t bound);

    unsigned char* const memory;
    // Set by the writer before the thread starts (which publishes them), read
    // by the thread: the handle it writes through and the flushes behind the
    // writes, which it tells of every write it made.
    HANDLE handle;
    FlushBehind* flushBehind;
    // Written and read by the writer only: whether the thread runs, and
    // whether the system refused it (the writes are then made at once).
    bool started;
    bool refused;
    std::thread thread;

    // Under lock. The lengths of the buffers and handed: written by the
    // writer; written: by the thread; stopping (the thread ends once through
    // the buffers handed) and dropping (it skips those it has not written):
    // by the writer; failed and its last error: by the thread, at the first
    // write that failed, after which it writes nothing more; waiting: by the
    // writer, while it sleeps until the thread is through some buffers.
    unsigned lengths[kGatherBuffers];
    uint32_t handed;
    uint32_t written;
    bool stopping;
    bool dropping;
    bool failed;
    DWORD error;
    bool waiting;
    SRWLOCK lock;
    CONDITION_VARIABLE work;  // the thread sleeps on it; the writer wakes it
    CONDITION_VARIABLE room;  // the writer sleeps on it; the thread wakes it
};

TemporaryTarget::WriteBehind::WriteBehind(unsigned char* buffers)
    : memory(buffers),
      handle(INVALID_HANDLE_VALUE),
      flushBehind(nullptr),
      started(false),
      refused(false),
      lengths(),
      handed(0),
      written(0),
      stopping(false),
      dropping(false),
      failed(false),
      error(ERROR_SUCCESS),
      waiting(false) {
    InitializeSRWLock(&lock);
    InitializeConditionVariable(&work);
    InitializeConditionVariable(&room);
}

void TemporaryTarget::WriteBehind::Run() {
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        while (!stopping && written == handed) {
            SleepConditionVariableSRW(&work, &lock, INFINITE, 0);
        }
        if (written == handed) break;
        const uint32_t number = written;
        const unsigned length = lengths[number % kGatherBuffers];
        const bool skip = failed || dropping;
        ReleaseSRWLockExclusive(&lock);
        int done = 1;
        DWORD writeError = ERROR_SUCCESS;
        if (!skip) {
            done = WriteAll(handle, Buffer(number), length);
            if (done) {
                flushBehind->Wrote(length);
            } else {
                writeError = GetLastError();
            }
        }
        AcquireSRWLockExclusive(&lock);
        if (!done && !failed) {
            failed = true;
            error = writeError;
        }
        written = number + 1;
        if (waiting) WakeConditionVariable(&room);
    }
    ReleaseSRWLockExclusive(&lock);
}

void TemporaryTarget::WriteBehind::WaitUntilHandedBelow(uint32_t bound) {
    while (handed - written >= bound) {
        waiting = true;
        SleepConditionVariableSRW(&room, &lock, INFINITE, 0);
    }
    waiting = false;
}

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
    ReleaseGather(0);
}

int TemporaryTarget::ReleaseGather(int write) {
    if (behind_ == nullptr) return 1;
    const int result = write ? HandOver() : 1;
    const DWORD error = GetLastError();
    WriteBehind& b = *behind_;
    if (b.started) {
        // What is left unwritten is dropped: after HandOver nothing is.
        AcquireSRWLockExclusive(&b.lock);
        b.stopping = true;
        b.dropping = true;
        WakeConditionVariable(&b.work);
        ReleaseSRWLockExclusive(&b.lock);
        b.thread.join();
    }
    delete behind_;
    behind_ = nullptr;
    gather_ = nullptr;
    gathered_ = 0;
    SetLastError(error);
    return result;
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
    if (gathered_ + size > kGatherBytes && !PassGathered(1)) return 0;
    // A write too large to gather goes at once, after every byte before it.
    if (size >= kGatherBytes) return HandOver() ? WriteNow(bytes, size) : 0;
    if (behind_ == nullptr) {
        unsigned char* const buffers =
            new (std::nothrow) unsigned char[kGatherBuffers * kGatherBytes];
        if (buffers != nullptr) behind_ = new (std::nothrow) WriteBehind(buffers);
        if (behind_ == nullptr) {
            delete[] buffers;
            return WriteNow(bytes, size);
        }
        gather_ = behind_->Buffer(0);
    }
    memcpy(gather_ + gathered_, bytes, size);
    gathered_ += size;
    return 1;
}

int TemporaryTarget::PassGathered(int full) {
    if (gathered_ == 0) return 1;
    const unsigned size = gathered_;
    // Handed over or lost: a failed write fails the file.
    gathered_ = 0;
    WriteBehind& b = *behind_;
    if (full && !b.started && !b.refused) {
        b.handle = handle_;
        b.flushBehind = &flushBehind_;
        try {
            b.thread = std::thread(&WriteBehind::Run, &b);
            b.started = true;
        } catch (const std::system_error&) {
            b.refused = true;
        }
    }
    if (!b.started) return WriteNow(gather_, size);
    AcquireSRWLockExclusive(&b.lock);
    b.lengths[b.handed % kGatherBuffers] = size;
    ++b.handed;
    WakeConditionVariable(&b.work);
    b.WaitUntilHandedBelow(kGatherBuffers);
    const bool failed = b.failed;
    const DWORD error = b.error;
    gather_ = b.Buffer(b.handed);
    ReleaseSRWLockExclusive(&b.lock);
    if (failed) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

int TemporaryTarget::WriteNow(const void* bytes, unsigned size) {
    if (!WriteAll(handle_, bytes, size)) return 0;
    flushBehind_.Wrote(size);
    return 1;
}

int TemporaryTarget::HandOver() {
    if (!PassGathered(0)) return 0;
    if (behind_ == nullptr || !behind_->started) return 1;
    WriteBehind& b = *behind_;
    AcquireSRWLockExclusive(&b.lock);
    b.WaitUntilHandedBelow(1);
    const bool failed = b.failed;
    const DWORD error = b.error;
    ReleaseSRWLockExclusive(&b.lock);
    if (failed) {
        SetLastError(error);
        return 0;
    }
    return 1;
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
    return SetPosition(size) && SetEndOfFile(handle_) ? 1 : 0;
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
    const int handedOver = ReleaseGather(1);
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
    // The thread first: it writes through the handle and tells flushBehind_.
    ReleaseGather(0);
    flushBehind_.Finish();
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    DeleteFileA(path_.GetText());
    TemporaryFileList::ForRun().Remove(path_.GetText());
    path_.Empty();
    SetLastError(error);
}

int TemporaryTarget::GetNumber() const { return number_; }

int TemporaryTarget::GetIdentity(CvkWinFileIdentity& identity) const {
    if (!IsOpen()) return 0;
    // The size and time as the writes handed over leave them, not as one
    // under way makes them.
    if (behind_ != nullptr && behind_->started) {
        AcquireSRWLockExclusive(&behind_->lock);
        behind_->WaitUntilHandedBelow(1);
        ReleaseSRWLockExclusive(&behind_->lock);
    }
    return identity.Read(handle_);
}

int TemporaryTarget::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE ? 1 : 0; }

const char* TemporaryTarget::GetPath() const { return path_.GetText(); }

HANDLE TemporaryTarget::OpenForRebuild() const {
    return CreateFileA(path_.GetText(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
