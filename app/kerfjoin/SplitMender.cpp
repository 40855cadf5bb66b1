#include "app/kerfjoin/SplitMender.h"

#include <string.h>

#include <map>
#include <memory>

#include "app/RecoveryPackets.h"
#include "app/RecoverySetReader.h"
#include "app/RecoverySliceCheck.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/RecoveryLookup.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/WorkerPool.h"
#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "digest/Crc32.h"
#include "digest/Crc32Shift.h"
#include "digest/Md5.h"
#include "recovery/Gf16.h"
#include "recovery/Gf16Multiplier.h"
#include "recovery/RecoveryConstants.h"

namespace {

// The bytes read at once.
const unsigned kChunk = 1u << 20;
// The rebuilt data held in memory at once, unless set otherwise; more is
// rebuilt in passes over sub-ranges of the slices, each pass's result put
// into the scratch file.
const uint64_t kMemoryBudget = uint64_t{128} << 20;
// The largest slice the mender takes: readers differ above 2 GB, and a
// slice must fit the 32-bit exe's arithmetic on sizes.
const uint64_t kMaxSliceSize = uint64_t{1} << 30;
// The bytes of targets a rebuild task keeps in the processor's cache while
// it applies every source to them (within the 512 KiB of a second-level
// cache of today's processors, beside the source's band and the tables),
// in bands of whole units of the multiplier's blocks.
const uint64_t kCachedTargetBytes = uint64_t{448} << 10;
const uint64_t kBandUnit = 2048;
// The most bytes of accumulators a rebuild task holds.
const uint64_t kMostTaskBytes = uint64_t{2} << 20;
// The passes a rebuild with a sink takes at least, when the lost data fits
// in memory.
const uint64_t kSinkPasses = 4;
// Above this many factor products (input slices × lost slices²) the factors
// of every present slice are not folded into one matrix: the syndromes are
// gathered first and the inverse applied to them after.
const uint64_t kMostFoldedProducts = uint64_t{1} << 26;

// Writes length bytes at offset of file: 1, or 0 with the last error.
int WriteAt(HANDLE file, uint64_t offset, const unsigned char* bytes, uint64_t length) {
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(ERROR_SUCCESS);
    const DWORD low =
        SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return 0;
    while (length > 0) {
        const unsigned step = length > kChunk ? kChunk : static_cast<unsigned>(length);
        DWORD written = 0;
        if (!WriteFile(file, bytes, step, &written, nullptr)) return 0;
        if (written != step) {
            SetLastError(ERROR_DISK_FULL);
            return 0;
        }
        bytes += step;
        length -= step;
    }
    return 1;
}

HANDLE OpenForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string HexOf(const unsigned char digest[16]) {
    CvkString text;
    Md5ToHex(digest, text);
    return text.GetText();
}

// Buffers of one size, zeroed, freed together.
struct Regions {
    std::vector<unsigned char*> buffers;
    ~Regions() { Release(); }
    void Release() {
        for (unsigned char* buffer : buffers) delete[] buffer;
        buffers.clear();
    }
    // count buffers of size bytes, zeroed unless told otherwise (for buffers
    // whose every byte is written before it is read): 1, or 0 when the
    // memory is refused.
    int Allocate(size_t count, uint64_t size, bool zeroed = true) {
        Release();
        for (size_t i = 0; i < count; ++i) {
            unsigned char* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
            if (buffer == nullptr) return 0;
            if (zeroed) memset(buffer, 0, static_cast<size_t>(size));
            buffers.push_back(buffer);
        }
        return 1;
    }
};

}  // namespace

SplitMender::SplitMender(const RecoveryLookup& lookup, const PieceFolders& folders,
                         const std::vector<MendPiece>& pieces)
    : lookup_(lookup),
      folders_(folders),
      pieces_(pieces),
      failure_(kMendPossible),
      sliceSize_(0),
      checked_(0),
      scratch_(INVALID_HANDLE_VALUE),
      scratchBase_(0),
      memoryBudget_(kMemoryBudget),
      rounds_(0) {}

SplitMender::~SplitMender() {
    CloseFiles();
    for (unsigned char* buffer : rebuilt_) delete[] buffer;
}

void SplitMender::CloseFiles() {
    for (SetFile& file : files_) {
        for (HANDLE& handle : file.handles) {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            handle = INVALID_HANDLE_VALUE;
        }
    }
}

int SplitMender::Fail(MendFailure failure) {
    failure_ = failure;
    return 0;
}

void SplitMender::FindFiles() {
    const RecoverySetRecord& set = lookup_.GetSet();
    std::map<std::string, int> pieceByName;
    for (size_t p = 0; p < pieces_.size(); ++p) {
        std::string utf8, utf16;
        if (ConvertRecoveryName(pieces_[p].name.c_str(), utf8, utf16)) {
            pieceByName.emplace(utf8, static_cast<int>(p));
        }
    }
    pieceFile_.assign(pieces_.size(), -1);
    uint32_t first = 0;
    for (const RecoveryId& id : set.fileIds) {
        SetFile file;
        file.record = set.FindFile(id);
        file.firstSlice = first;
        file.sliceCount =
            static_cast<uint32_t>(CountRecoverySlices(file.record->length, sliceSize_));
        first += file.sliceCount;
        const auto piece = pieceByName.find(file.record->name);
        if (piece != pieceByName.end() && pieceFile_[static_cast<size_t>(piece->second)] < 0) {
            file.piece = piece->second;
            const MendPiece& piece = pieces_[static_cast<size_t>(file.piece)];
            file.path = piece.path;
            // At most 255 copies beside the first: a slice's copy is a byte.
            for (const std::string& copy : piece.copies) {
                if (copy != file.path && file.copies.size() < 255) file.copies.push_back(copy);
            }
            pieceFile_[static_cast<size_t>(file.piece)] = static_cast<int>(files_.size());
        } else {
            FindOtherFile(file);
        }
        files_.push_back(file);
    }
}

// A file of the set that is no piece: looked for by its name, in code page
// 932, in the folders in order. Its name is taken from its UniFileN packet,
// or as it stands when it is ASCII; another name cannot be looked for.
void SplitMender::FindOtherFile(SetFile& file) {
    std::string name;
    const std::string& wide = file.record->unicodeName;
    if (!wide.empty() && wide.size() % 2 == 0) {
        std::vector<WCHAR> units(wide.size() / 2 + 1, 0);
        for (size_t i = 0; i + 1 < wide.size(); i += 2) {
            units[i / 2] = static_cast<WCHAR>(static_cast<unsigned char>(wide[i]) |
                                              static_cast<unsigned char>(wide[i + 1]) << 8);
        }
        char bytes[4 * MAX_PATH];
        const int length =
            WideCharToMultiByte(932, 0, units.data(), -1, bytes, sizeof bytes, nullptr, nullptr);
        if (length > 0) name = bytes;
    } else {
        bool ascii = true;
        for (const char c : file.record->name) ascii = ascii && c > 0x1F && c < 0x7F;
        if (ascii) name = file.record->name;
    }
    // A name with a separator would reach outside the folders searched.
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return;
    for (int folder = 0; folder < folders_.GetCount(); ++folder) {
        CvkString path;
        folders_.GetPath(folder, name.c_str(), path);
        const DWORD attributes = GetFileAttributesA(path.GetText());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            file.path = path.GetText();
            return;
        }
    }
}

int SplitMender::SurveyFile(SetFile& file) {
    file.intact.assign(file.sliceCount, false);
    file.from.assign(file.sliceCount, 0);
    file.handles.assign(file.copies.size() + 1, INVALID_HANDLE_VALUE);
    file.mend = true;
    if (file.path.empty()) return 1;
    if (file.piece >= 0) {
        const MendPiece& piece = pieces_[static_cast<size_t>(file.piece)];
        if (!piece.digest.empty() && piece.digest == HexOf(file.record->md5)) {
            file.intact.assign(file.sliceCount, true);
            file.mend = false;
            return 1;
        }
        CvkWinReadableFile copy;
        if (piece.trusted && copy.Open(file.path.c_str()) &&
            copy.GetSize() == static_cast<int64_t>(file.record->length)) {
            file.intact.assign(file.sliceCount, true);
            file.mend = false;
            return 1;
        }
    }
    // A file that cannot be read has lost every slice. The slices the first
    // copy lost are taken from the first other copy that holds them intact.
    CheckRecoveryFileSlices(file.path.c_str(), *file.record, sliceSize_, file.intact);
    for (size_t c = 0; c < file.copies.size(); ++c) {
        bool lost = false;
        for (const bool intact : file.intact) lost = lost || !intact;
        if (!lost) break;
        std::vector<bool> intact;
        CheckRecoveryFileSlices(file.copies[c].c_str(), *file.record, sliceSize_, intact);
        for (uint32_t s = 0; s < file.sliceCount && s < intact.size(); ++s) {
            if (file.intact[s] || !intact[s]) continue;
            file.intact[s] = true;
            file.from[s] = static_cast<uint8_t>(c + 1);
        }
    }
    return 1;
}

int SplitMender::Plan() {
    const RecoverySetRecord& set = lookup_.GetSet();
    sliceSize_ = set.sliceSize;
    if (sliceSize_ == 0 || sliceSize_ % 4 != 0 || sliceSize_ > kMaxSliceSize) {
        return Fail(kMendUnusableSet);
    }
    FindFiles();
    for (size_t p = 0; p < pieces_.size(); ++p) {
        if (pieceFile_[p] < 0 && (pieces_[p].missing || pieces_[p].failed)) {
            return Fail(kMendNotInSet);
        }
    }
    uint32_t inputs = 0;
    for (SetFile& file : files_) {
        SurveyFile(file);
        inputs += file.sliceCount;
    }
    lostIndex_.assign(inputs, -1);
    return Replan();
}

namespace {

// What the tasks of one check of recovery slices share: the places to check,
// and for each whether its packet is sound (each task writes its own).
struct CheckWork {
    const RecoverySetRecord* set;
    const RecoveryLookup* lookup;
    uint64_t sliceSize;
    const std::vector<size_t>* places;
    std::vector<char> sound;
};

// Whether the recovery slice at one place of the set's list is sound: its
// packet's MD5, over the set ID, the exponent and the slice, is the one its
// header records.
void RunCheckTask(void* context, int index) {
    CheckWork& work = *static_cast<CheckWork*>(context);
    const RecoverySliceLocation& slice =
        work.set->recoverySlices[(*work.places)[static_cast<size_t>(index)]];
    const HANDLE file = OpenForReading(work.lookup->GetSourcePath(slice.source));
    if (file == INVALID_HANDLE_VALUE) return;
    std::vector<unsigned char> buffer(kChunk);
    MD5_CTX digest;
    StartRecoverySliceDigest(work.set->setId.bytes, slice.exponent, &digest);
    bool sound = true;
    for (uint64_t done = 0; done < work.sliceSize && sound;) {
        const uint64_t left = work.sliceSize - done;
        const unsigned step = left > kChunk ? kChunk : static_cast<unsigned>(left);
        sound = ReadFileAt(file, slice.offset + done, buffer.data(), step) == step;
        if (sound) MD5Update(&digest, buffer.data(), step);
        done += step;
    }
    CloseHandle(file);
    unsigned char md5[16];
    MD5Final(md5, &digest);
    work.sound[static_cast<size_t>(index)] = sound && memcmp(md5, slice.packetMd5, 16) == 0;
}

}  // namespace

void SplitMender::CheckRecoverySlices(size_t count) {
    const RecoverySetRecord& set = lookup_.GetSet();
    if (exponentSeen_.empty()) exponentSeen_.assign(kRecoveryMaxExponent + 1, false);
    std::unique_ptr<WorkerPool> pool;
    while (checked_ < set.recoverySlices.size() && sound_.size() < count) {
        // The next places, as many as are still wanted, checked side by
        // side. Packets of one exponent with other MD5s: the first sound one
        // counts, so a batch ends before a second packet of an exponent in it.
        const size_t wanted = count - sound_.size();
        std::vector<size_t> places;
        std::vector<bool> inBatch(kRecoveryMaxExponent + 1, false);
        while (checked_ < set.recoverySlices.size() && places.size() < wanted) {
            const uint32_t exponent = set.recoverySlices[checked_].exponent;
            if (inBatch[exponent]) break;
            if (!exponentSeen_[exponent]) {
                inBatch[exponent] = true;
                places.push_back(checked_);
            }
            ++checked_;
        }
        if (places.empty()) continue;
        if (!pool) pool.reset(new WorkerPool(WorkerPool::ChooseWorkers()));
        CheckWork work;
        work.set = &set;
        work.lookup = &lookup_;
        work.sliceSize = sliceSize_;
        work.places = &places;
        work.sound.assign(places.size(), 0);
        pool->Run(RunCheckTask, &work, static_cast<int>(places.size()));
        for (size_t i = 0; i < places.size(); ++i) {
            if (!work.sound[i]) continue;
            const uint32_t exponent = set.recoverySlices[places[i]].exponent;
            exponentSeen_[exponent] = true;
            sound_.push_back(places[i]);
            soundExponents_.push_back(exponent);
        }
    }
}

uint32_t SplitMender::CheckAllRecoverySlices(RecoveryLookup& lookup) {
    CheckRecoverySlices(static_cast<size_t>(-1));
    const RecoverySetRecord& set = lookup_.GetSet();
    std::vector<bool> sound(set.recoverySlices.size(), false);
    for (const size_t place : sound_) sound[place] = true;
    // A file holding an unsound packet is damaged, even when a sound copy
    // of that exponent lies elsewhere.
    for (size_t place = 0; place < sound.size(); ++place) {
        if (!sound[place]) lookup.MarkSourceDamaged(set.recoverySlices[place].source);
    }
    return GetSoundRecoverySlices();
}

uint32_t SplitMender::GetMostSlicesOfAPiece() const {
    uint32_t most = 0;
    for (const SetFile& file : files_) {
        if (file.piece >= 0 && file.sliceCount > most) most = file.sliceCount;
    }
    return most;
}

int SplitMender::ChooseAndSolve() {
    const size_t k = lost_.size();
    CheckRecoverySlices(k);
    for (;;) {
        if (sound_.size() >= k &&
            matrix_.Solve(lost_.data(), static_cast<int>(k), soundExponents_.data(),
                          static_cast<int>(soundExponents_.size()))) {
            return 1;
        }
        if (sound_.size() >= k) {
            const int why = matrix_.Failure();
            if (why == kRecoveryMatrixTooManyLost) return Fail(kMendTooManyLost);
            if (why == kRecoveryMatrixTooLarge || why == kRecoveryMatrixNoMemory) {
                return Fail(kMendNoMemory);
            }
        }
        // Singular with the slices at hand, or too few: one more, if any.
        const size_t before = sound_.size();
        CheckRecoverySlices(before < k ? k : before + 1);
        if (sound_.size() == before) return Fail(before < k ? kMendTooFewSlices : kMendSingular);
    }
}

uint32_t SplitMender::GetPieceSlices(int piece) const {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    return f < 0 ? 0 : files_[static_cast<size_t>(f)].sliceCount;
}

uint32_t SplitMender::GetPieceLostSlices(int piece) const {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    if (f < 0) return 0;
    uint32_t lost = 0;
    for (const bool intact : files_[static_cast<size_t>(f)].intact) lost += intact ? 0 : 1;
    return lost;
}

const char* SplitMender::PathOfSlice(const SetFile& file, uint32_t slice) {
    const uint8_t copy = slice < file.from.size() ? file.from[slice] : 0;
    return copy == 0 ? file.path.c_str() : file.copies[copy - 1u].c_str();
}

uint32_t SplitMender::GetPieceCopiedSlices(int piece) const {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    if (f < 0) return 0;
    const SetFile& file = files_[static_cast<size_t>(f)];
    uint32_t copied = 0;
    for (uint32_t s = 0; s < file.sliceCount && s < file.from.size(); ++s) {
        copied += file.intact[s] && file.from[s] != 0 ? 1 : 0;
    }
    return copied;
}

HANDLE SplitMender::OpenFile(SetFile& file, size_t copy) {
    HANDLE& handle = file.handles[copy];
    if (handle == INVALID_HANDLE_VALUE) {
        handle = OpenForReading(copy == 0 ? file.path.c_str() : file.copies[copy - 1].c_str());
    }
    return handle;
}

int SplitMender::ReadSetFile(SetFile& file, uint64_t offset, unsigned char* buffer,
                             unsigned length) {
    const uint64_t recorded = file.record->length;
    const uint64_t available = offset < recorded ? recorded - offset : 0;
    const unsigned wanted = available < length ? static_cast<unsigned>(available) : length;
    unsigned got = 0;
    if (wanted > 0) {
        const uint64_t slice = offset / sliceSize_;
        const HANDLE handle = OpenFile(file, slice < file.from.size() ? file.from[slice] : 0);
        if (handle == INVALID_HANDLE_VALUE) return 0;
        const int64_t read = ReadFileAt(handle, offset, buffer, wanted);
        if (read < 0) return 0;
        got = static_cast<unsigned>(read);
    }
    // Past the recorded end, and past a file that shrank since it was
    // checked, the slice is zeros (a short read of an intact slice shows in
    // the mended piece's MD5).
    if (got < length) memset(buffer + got, 0, length - got);
    return 1;
}

bool SplitMender::ViaSyndromes() const {
    const size_t k = lost_.size();
    return static_cast<uint64_t>(lostIndex_.size()) * k * k > kMostFoldedProducts;
}

uint64_t SplitMender::GetPassWidth() const {
    const uint64_t k = lost_.size();
    const uint64_t perByte = ViaSyndromes() ? 2 * k : k;
    if (perByte * sliceSize_ <= memoryBudget_) return sliceSize_;
    const uint64_t width = memoryBudget_ / perByte / 64 * 64;
    return width < 64 ? 64 : width;
}

bool SplitMender::FitsInMemory() const { return lost_.empty() || GetPassWidth() == sliceSize_; }

// One region that a rebuild pass applies to the lost slices: a present input
// slice or a chosen recovery slice, where it lies, how many of its bytes the
// file holds (the rest reads as zeros), and its factors, one a target.
struct MendPassSource {
    const char* path;
    uint64_t offset;     // of the slice's first byte in its file
    uint64_t available;  // bytes of the slice the file holds, from offset
    std::vector<uint16_t> factors;
    // For a present input slice with a checksum in the set: its place
    // (file and slice of files_) and the CRC32 the set records, checked as
    // the passes read it; file -1 for one not checked.
    int file = -1;
    uint32_t slice = 0;
    uint32_t crc32 = 0;
};

namespace {

typedef MendPassSource PassSource;

// What the tasks of one rebuild pass share: written by the caller before the
// batch, then only read, but for each task's own range of the targets and
// its own failed flag.
struct PassWork {
    const std::vector<PassSource>* sources;
    const std::vector<unsigned char*>* targets;
    uint64_t start;  // of the pass's range within every slice
    uint64_t width;
    uint64_t step;  // the bytes of the range each task takes
    std::vector<char> failed;
    // By task, then source: the CRC32 of the task's band of each source
    // that is checked (each task writes its own row).
    std::vector<uint32_t> crcs;
};

// Applies every source's bytes in the task's band of the pass's range to
// the targets' band, which is small enough to stay in the processor's cache
// from the first source to the last: its own multiplier, buffer and file
// handles, so that tasks run side by side, and reads of one task overlap
// the arithmetic of the others. The sources come file by file, so one
// handle at a time serves them.
void RunPassTask(void* context, int index) {
    PassWork& work = *static_cast<PassWork*>(context);
    const uint64_t low = static_cast<uint64_t>(index) * work.step;
    if (low >= work.width) return;
    const uint64_t high = low + work.step < work.width ? low + work.step : work.width;
    const std::vector<unsigned char*>& targets = *work.targets;
    Gf16Multiplier multiplier;
    const unsigned span = static_cast<unsigned>(high - low);
    // The band's accumulators side by side, one after the other: the
    // targets' own bands lie a slice apart, where the cache would hold few
    // of them at once.
    std::vector<unsigned char> buffer(span + static_cast<size_t>(span) * targets.size() + 64);
    unsigned char* const first = buffer.data() + span;
    unsigned char* const sums = first + ((64 - reinterpret_cast<uintptr_t>(first) % 64) % 64);
    std::vector<void*> at(targets.size());
    for (size_t j = 0; j < targets.size(); ++j) at[j] = sums + j * span;
    const char* openPath = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool sound = true;
    uint32_t* const crcs = work.crcs.data() + static_cast<size_t>(index) * work.sources->size();
    for (const PassSource& source : *work.sources) {
        uint32_t& crc = crcs[&source - work.sources->data()];
        if (!multiplier.Prepare(source.factors.data(), static_cast<int>(source.factors.size()))) {
            sound = false;
            break;
        }
        const uint64_t inSlice = work.start + low;
        const uint64_t held = inSlice < source.available ? source.available - inSlice : 0;
        const unsigned wanted = held < span ? static_cast<unsigned>(held) : span;
        int64_t got = 0;
        if (wanted > 0) {
            if (source.path != openPath) {
                if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
                file = OpenForReading(source.path);
                openPath = source.path;
            }
            got = file == INVALID_HANDLE_VALUE
                      ? -1
                      : ReadFileAt(file, source.offset + inSlice, buffer.data(), wanted);
        }
        if (got < 0) {
            sound = false;
            break;
        }
        if (static_cast<unsigned>(got) < span) memset(buffer.data() + got, 0, span - got);
        if (source.file >= 0) crc = Crc32Update(0, buffer.data(), span);
        if (got == 0) continue;  // zeros add nothing
        multiplier.MultiplyAdd(buffer.data(), at.data(), span);
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!sound) {
        work.failed[static_cast<size_t>(index)] = 1;
        return;
    }
    for (size_t j = 0; j < targets.size(); ++j) memcpy(targets[j] + low, at[j], span);
}

}  // namespace

namespace {

// What the tasks that fold the inverse into the present slices' factors
// share: each task takes its own range of the sources.
struct FoldWork {
    std::vector<MendPassSource>* sources;
    const RecoveryMatrix* matrix;
    const std::vector<int>* inputSlices;  // by source: its input slice, or -1
    size_t k;
    size_t step;
};

// Each present slice's share in every lost slice: the chosen rows'
// coefficients of the slice, times the inverse.
void RunFoldTask(void* context, int index) {
    FoldWork& work = *static_cast<FoldWork*>(context);
    const size_t low = static_cast<size_t>(index) * work.step;
    const size_t high =
        low + work.step < work.sources->size() ? low + work.step : work.sources->size();
    const RecoveryMatrix& matrix = *work.matrix;
    for (size_t i = low; i < high; ++i) {
        const int slice = (*work.inputSlices)[i];
        if (slice < 0) continue;
        std::vector<uint16_t>& factors = (*work.sources)[i].factors;
        for (size_t r = 0; r < work.k; ++r) {
            const uint16_t coefficient =
                RecoveryCoefficient(slice, matrix.ChosenExponent(static_cast<int>(r)));
            for (size_t j = 0; j < work.k; ++j) {
                factors[j] ^= Gf16Multiply(matrix.Factor(static_cast<int>(j), static_cast<int>(r)),
                                           coefficient);
            }
        }
    }
}

}  // namespace

void SplitMender::GatherSources(bool viaSyndromes, WorkerPool& pool,
                                std::vector<MendPassSource>& sources) const {
    const size_t k = lost_.size();
    const RecoverySetRecord& set = lookup_.GetSet();
    std::vector<int> inputSlices;
    for (const SetFile& file : files_) {
        for (uint32_t s = 0; s < file.sliceCount; ++s) {
            if (!file.intact[s]) continue;
            const int slice = static_cast<int>(file.firstSlice + s);
            PassSource source;
            source.path = PathOfSlice(file, s);
            source.offset = s * sliceSize_;
            source.available = file.record->length - source.offset;
            if (s < file.record->slices.size()) {
                source.file = static_cast<int>(&file - files_.data());
                source.slice = s;
                source.crc32 = file.record->slices[s].crc32;
            }
            source.factors.assign(k, 0);
            if (viaSyndromes) {
                for (size_t r = 0; r < k; ++r) {
                    source.factors[r] =
                        RecoveryCoefficient(slice, matrix_.ChosenExponent(static_cast<int>(r)));
                }
            }
            sources.push_back(source);
            inputSlices.push_back(viaSyndromes ? -1 : slice);
        }
    }
    if (!viaSyndromes && !sources.empty()) {
        FoldWork work;
        work.sources = &sources;
        work.matrix = &matrix_;
        work.inputSlices = &inputSlices;
        work.k = k;
        const size_t tasks = static_cast<size_t>(pool.GetThreads()) * 4;
        work.step = (sources.size() + tasks - 1) / tasks;
        pool.Run(RunFoldTask, &work,
                 static_cast<int>((sources.size() + work.step - 1) / work.step));
    }
    for (size_t r = 0; r < k; ++r) {
        const RecoverySliceLocation& slice = set.recoverySlices[sound_[static_cast<size_t>(
            matrix_.ChosenPosition(static_cast<int>(r)))]];
        PassSource source;
        source.path = lookup_.GetSourcePath(slice.source);
        source.offset = slice.offset;
        source.available = sliceSize_;
        source.factors.assign(k, 0);
        if (viaSyndromes) {
            source.factors[r] = 1;
        } else {
            const uint16_t* column = matrix_.SyndromeFactors(static_cast<int>(r));
            for (size_t j = 0; j < k; ++j) source.factors[j] = column[j];
        }
        sources.push_back(source);
    }
}

int SplitMender::Rebuild(HANDLE scratch, int64_t scratchBase, RebuildSink sink, void* context) {
    // Each round that finds damage has lost one slice more at least, so the
    // rounds end.
    for (;;) {
        const int result = RebuildOnce(scratch, scratchBase, sink, context);
        if (result != 2) return result;
    }
}

int SplitMender::RebuildOnce(HANDLE scratch, int64_t scratchBase, RebuildSink sink, void* context) {
    const size_t k = lost_.size();
    if (k == 0) return 1;
    const bool viaSyndromes = ViaSyndromes();
    const bool inMemory = FitsInMemory();
    uint64_t width = GetPassWidth();
    // A sink takes the slices in a few passes even when they fit in memory,
    // so that what it writes of one pass goes to the disk while the next is
    // computed.
    if (inMemory && sink != nullptr) {
        const uint64_t part = (sliceSize_ / kSinkPasses + kBandUnit - 1) / kBandUnit * kBandUnit;
        if (part < width) width = part;
    }
    scratch_ = inMemory ? INVALID_HANDLE_VALUE : scratch;
    scratchBase_ = scratchBase;
    // The sources and their factors. Folded, each present slice's share in
    // every lost slice at once (the inverse applied to its coefficients);
    // via syndromes, its coefficients alone.
    WorkerPool pool(WorkerPool::ChooseWorkers());
    std::vector<PassSource> sources;
    GatherSources(viaSyndromes, pool, sources);
    std::vector<uint32_t> crcs(sources.size(), 0);
    // In memory, the lost slices whole, each pass rebuilding its range of
    // them in place; otherwise one pass's range of each at a time.
    Regions lost, syndromes;
    // Folded, the tasks write every byte of the lost slices; via syndromes
    // they are sums that start from zeros.
    if (!lost.Allocate(k, inMemory ? sliceSize_ : width, viaSyndromes)) {
        return Fail(kMendNoMemory);
    }
    if (viaSyndromes && !syndromes.Allocate(k, width)) return Fail(kMendNoMemory);
    std::vector<unsigned char*> targets(k);
    for (uint64_t start = 0; start < sliceSize_; start += width) {
        const uint64_t span = sliceSize_ - start < width ? sliceSize_ - start : width;
        for (size_t j = 0; j < k; ++j) targets[j] = lost.buffers[j] + (inMemory ? start : 0);
        PassWork work;
        work.sources = &sources;
        work.targets = viaSyndromes ? &syndromes.buffers : &targets;
        work.start = start;
        work.width = span;
        // Bands whose targets stay in cache, each a whole number of the
        // multiplier's blocks; narrower when that gives too few tasks to
        // keep every thread busy. With so many lost slices that one block
        // of each overflows the cache, a band of whole 64-byte units whose
        // accumulators still take at most kMostTaskBytes, so that the
        // threads' accumulators together stay small beside the rebuilt
        // data.
        work.step = kCachedTargetBytes / k / kBandUnit * kBandUnit;
        const uint64_t tasks = static_cast<uint64_t>(pool.GetThreads()) * 4;
        if (work.step > span / tasks) work.step = (span / tasks + 63) / 64 * 64;
        if (work.step < kBandUnit) work.step = kBandUnit;
        if (work.step * k > kMostTaskBytes) {
            work.step = kMostTaskBytes / k / 64 * 64;
            if (work.step < 64) work.step = 64;
        }
        const int count = static_cast<int>((span + work.step - 1) / work.step);
        work.failed.assign(static_cast<size_t>(count), 0);
        work.crcs.assign(static_cast<size_t>(count) * sources.size(), 0);
        pool.Run(RunPassTask, &work, count);
        for (const char failed : work.failed) {
            if (failed) return Fail(kMendReadFailed);
        }
        // Each checked slice's CRC32 so far, its bands joined in order.
        const Crc32Shift band(work.step);
        const Crc32Shift last(span - (count - 1) * work.step);
        for (int t = 0; t < count; ++t) {
            const Crc32Shift& shift = t == count - 1 ? last : band;
            const uint32_t* row = work.crcs.data() + static_cast<size_t>(t) * sources.size();
            for (size_t i = 0; i < sources.size(); ++i) {
                if (sources[i].file >= 0) crcs[i] = shift.Join(crcs[i], row[i]);
            }
        }
        if (viaSyndromes) {
            // The lost slices from the syndromes: each syndrome applied to
            // all.
            Gf16Multiplier multiplier;
            std::vector<void*> at(targets.begin(), targets.end());
            for (size_t r = 0; r < k; ++r) {
                if (!multiplier.Prepare(matrix_.SyndromeFactors(static_cast<int>(r)),
                                        static_cast<int>(k))) {
                    return Fail(kMendNoMemory);
                }
                multiplier.MultiplyAdd(syndromes.buffers[r], at.data(), static_cast<size_t>(span));
            }
        }
        if (sink != nullptr && !sink(context, start, span, targets.data())) return 0;
        if (inMemory) continue;
        for (size_t j = 0; j < k; ++j) {
            const uint64_t offset = static_cast<uint64_t>(scratchBase) + j * sliceSize_ + start;
            if (!WriteAt(scratch, offset, targets[j], span)) return Fail(kMendReadFailed);
            // The next pass adds its syndromes' share into zeros.
            if (viaSyndromes) memset(targets[j], 0, static_cast<size_t>(span));
        }
    }
    // A slice whose CRC32 is not the set's was taken as intact, but is not:
    // it is lost too, and the lost slices solved for again.
    bool damaged = false;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].file < 0 || crcs[i] == sources[i].crc32) continue;
        SetFile& file = files_[static_cast<size_t>(sources[i].file)];
        file.intact[sources[i].slice] = false;
        file.mend = true;
        damaged = true;
    }
    if (!damaged) {
        if (inMemory) {
            rebuilt_ = lost.buffers;
            lost.buffers.clear();
        }
        return 1;
    }
    ++rounds_;
    return Replan() ? 2 : 0;
}

int SplitMender::Replan() {
    CountLost();
    if (lost_.empty()) return 1;
    if (lost_.size() > static_cast<size_t>(kRecoveryMaxLostSlices)) {
        CheckRecoverySlices(static_cast<size_t>(-1));
        return Fail(kMendTooManyLost);
    }
    return ChooseAndSolve();
}

void SplitMender::CountLost() {
    lost_.clear();
    lostIndex_.assign(lostIndex_.size(), -1);
    for (const SetFile& file : files_) {
        for (uint32_t s = 0; s < file.sliceCount; ++s) {
            if (file.intact[s]) continue;
            const int slice = static_cast<int>(file.firstSlice + s);
            lostIndex_[static_cast<size_t>(slice)] = static_cast<int>(lost_.size());
            lost_.push_back(slice);
        }
    }
}

int SplitMender::GetLostSlicePlace(uint32_t lost, int64_t& offset) const {
    const int slice = lost_[lost];
    for (const SetFile& file : files_) {
        if (static_cast<uint32_t>(slice) < file.firstSlice ||
            static_cast<uint32_t>(slice) >= file.firstSlice + file.sliceCount) {
            continue;
        }
        offset = static_cast<int64_t>((slice - file.firstSlice) * sliceSize_);
        return file.piece;
    }
    return -1;
}

bool SplitMender::IsRebuilt(int piece, int64_t offset) const {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    if (f < 0) return false;
    const SetFile& file = files_[static_cast<size_t>(f)];
    const uint64_t slice = static_cast<uint64_t>(offset) / sliceSize_;
    return slice < file.sliceCount && !file.intact[static_cast<size_t>(slice)];
}

uint64_t SplitMender::GetSliceSize() const { return sliceSize_; }

int64_t SplitMender::GetPieceLength(int piece) const {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    if (f >= 0) return static_cast<int64_t>(files_[static_cast<size_t>(f)].record->length);
    CvkWinReadableFile file;
    if (!file.Open(pieces_[static_cast<size_t>(piece)].path.c_str())) return 0;
    return file.GetSize();
}

std::string SplitMender::GetRecordedMd5(int piece) const {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    return f < 0 ? std::string() : HexOf(files_[static_cast<size_t>(f)].record->md5);
}

bool SplitMender::NeedsMending(int piece) const {
    const MendPiece& p = pieces_[static_cast<size_t>(piece)];
    if (p.missing || p.failed) return true;
    const int f = pieceFile_[static_cast<size_t>(piece)];
    return f >= 0 && files_[static_cast<size_t>(f)].mend;
}

int SplitMender::ReadPiece(int piece, int64_t offset, unsigned char* buffer, unsigned length) {
    const int f = pieceFile_[static_cast<size_t>(piece)];
    if (f < 0) {
        // A piece the set does not hold is read as it is: it matched.
        const HANDLE file = OpenForReading(pieces_[static_cast<size_t>(piece)].path.c_str());
        if (file == INVALID_HANDLE_VALUE) return 0;
        const int64_t got = ReadFileAt(file, static_cast<uint64_t>(offset), buffer, length);
        CloseHandle(file);
        if (got != length) {
            if (got >= 0) SetLastError(ERROR_IO_DEVICE);
            return 0;
        }
        return 1;
    }
    SetFile& file = files_[static_cast<size_t>(f)];
    uint64_t at = static_cast<uint64_t>(offset);
    while (length > 0) {
        const uint64_t slice = at / sliceSize_;
        const uint64_t inSlice = at % sliceSize_;
        const uint64_t left = sliceSize_ - inSlice;
        const unsigned step = left < length ? static_cast<unsigned>(left) : length;
        if (slice < file.sliceCount && file.intact[static_cast<size_t>(slice)]) {
            if (!ReadSetFile(file, at, buffer, step)) return 0;
        } else if (slice < file.sliceCount) {
            const int j = lostIndex_[file.firstSlice + static_cast<size_t>(slice)];
            if (scratch_ == INVALID_HANDLE_VALUE) {
                memcpy(buffer, rebuilt_[static_cast<size_t>(j)] + inSlice, step);
            } else {
                const uint64_t where = static_cast<uint64_t>(scratchBase_) +
                                       static_cast<uint64_t>(j) * sliceSize_ + inSlice;
                if (ReadFileAt(scratch_, where, buffer, step) != step) return 0;
            }
        } else {
            memset(buffer, 0, step);
        }
        buffer += step;
        at += step;
        length -= step;
    }
    return 1;
}
