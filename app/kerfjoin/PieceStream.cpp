#include "app/kerfjoin/PieceStream.h"

#include <vector>

#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinState.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/WorkerPool.h"
#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "digest/Crc32.h"

namespace {

// The bytes the second read asks for at a time, a part of each block small
// enough to stay in the processor's cache until its CRC-32 is taken.
const unsigned kStreamStep = 256u << 10;

// The blocks of a piece the second read reads at once, each on a thread of
// its own through a handle of its own, before they go out in order: copying
// the bytes from the system is most of that read's time.
const int kStreamSlots = 4;

// One block of the second read: where it is read, its bytes, and what the
// read found.
struct StreamSlot {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<unsigned char> bytes;
    uint64_t offset = 0;
    unsigned got = 0;
    uint32_t crc = 0;
    bool failed = false;
    DWORD error = ERROR_SUCCESS;
};

// Reads slot index's block, up to a block's bytes or the file's end, in
// steps that are summed while they are still in the processor's cache.
void ReadStreamSlot(void* context, int index) {
    StreamSlot& slot = static_cast<StreamSlot*>(context)[index];
    slot.got = 0;
    slot.crc = 0;
    slot.failed = false;
    while (slot.got < PieceBlockRecord::kBlockBytes) {
        const unsigned left = PieceBlockRecord::kBlockBytes - slot.got;
        const int64_t read =
            ReadFileAt(slot.file, slot.offset + slot.got, slot.bytes.data() + slot.got,
                       left < kStreamStep ? left : kStreamStep);
        if (read < 0) {
            slot.failed = true;
            slot.error = GetLastError();
            return;
        }
        if (read == 0) return;
        slot.crc = Crc32Update(slot.crc, slot.bytes.data() + slot.got, static_cast<size_t>(read));
        slot.got += static_cast<unsigned>(read);
    }
}

// Closes the slots' handles of one piece as its sending ends, on any path.
struct SlotCloser {
    StreamSlot* slots;
    ~SlotCloser() {
        for (int s = 0; s < kStreamSlots; ++s) {
            if (slots[s].file != INVALID_HANDLE_VALUE) CloseHandle(slots[s].file);
            slots[s].file = INVALID_HANDLE_VALUE;
        }
    }
};

}  // namespace

int PieceStream::Send() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const int workers = WorkerPool::ChooseWorkers();
    WorkerPool pool(workers < kStreamSlots - 1 ? workers : kStreamSlots - 1);
    StreamSlot slots[kStreamSlots];
    for (StreamSlot& slot : slots) slot.bytes.resize(PieceBlockRecord::kBlockBytes);
    CvkString pieceName, piecePath, shownName;
    for (int number = 1; number <= state_.pieceCount; ++number) {
        const int folder = state_.takenFolders[static_cast<size_t>(number)];
        GetPieceName(state_.targetName.GetText(), number, pieceName);
        state_.folders.GetPath(folder, pieceName.GetText(), piecePath);
        state_.folders.GetShownName(folder, pieceName.GetText(), shownName);
        const char* const name = shownName.GetText();
        CvkWinReadableFile piece;
        if (!piece.Open(piecePath.GetText())) {
            PrintWithLastError(state_.report, kPieceCannotOpen, name);
            return Stop();
        }
        const JoinText refusal = state_.RefusalOf(piece);
        if (refusal != kJoinTextCount) {
            state_.report.Print(kPieceRefused, name, GetJoinText(refusal), "");
            return Stop();
        }
        SlotCloser closer{slots};
        for (StreamSlot& slot : slots) {
            slot.file = CreateFileA(piecePath.GetText(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (slot.file == INVALID_HANDLE_VALUE) {
                PrintWithLastError(state_.report, kPieceCannotOpen, name);
                return Stop();
            }
        }
        // Blocks of kStreamSlots at a time, one more than the record's
        // last block read to show a piece grown; each goes out in order
        // once it is checked, so what goes out and every line are those
        // of reading the blocks one after another.
        bool ended = false;
        for (uint32_t first = 0; !ended; first += kStreamSlots) {
            for (int s = 0; s < kStreamSlots; ++s) {
                slots[s].offset = static_cast<uint64_t>(first + s) * PieceBlockRecord::kBlockBytes;
            }
            pool.Run(ReadStreamSlot, slots, kStreamSlots);
            for (int s = 0; s < kStreamSlots && !ended; ++s) {
                const StreamSlot& slot = slots[s];
                if (slot.failed) {
                    SetLastError(slot.error);
                    PrintWithLastError(state_.report, kPieceCannotRead, name);
                    return Stop();
                }
                if (!SendBlock(out, number, first + s, slot.bytes.data(), slot.got, slot.crc,
                               name)) {
                    return 0;
                }
                ended = slot.got == 0;
            }
        }
    }
    return 1;
}

int PieceStream::SendBlock(HANDLE out, int number, uint32_t index, const unsigned char* bytes,
                           unsigned size, uint32_t crc, const char* name) {
    if (!state_.takenBlocks.Matches(number, index, crc, size)) {
        char from[24];
        FormatByteCount(static_cast<int64_t>(index) * PieceBlockRecord::kBlockBytes, from);
        state_.report.Print(kPieceChangedMeanwhile, name, from);
        return Stop();
    }
    DWORD written = 0;
    if (size == 0 || WriteFile(out, bytes, size, &written, nullptr)) return 1;
    const DWORD error = GetLastError();
    // How a pipe whose reader went away fails: Windows says
    // ERROR_NO_DATA, wine ERROR_PIPE_NOT_CONNECTED.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA && error != ERROR_PIPE_NOT_CONNECTED) {
        PrintWithLastError(state_.report, kStreamWriteFailed, state_.targetName.GetText());
    }
    return 0;
}

int PieceStream::Stop() {
    state_.report.Print(kStreamCutShort, state_.targetName.GetText());
    return 0;
}
