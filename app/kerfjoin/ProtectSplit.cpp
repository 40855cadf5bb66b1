#include "app/kerfjoin/ProtectSplit.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/FileNamePart.h"
#include "app/LastError.h"
#include "app/PieceChecksumFile.h"
#include "app/RecoveryPackets.h"
#include "app/RecoverySet.h"
#include "app/RestoreScript.h"
#include "app/kerfjoin/JoinProgress.h"
#include "app/kerfjoin/JoinReport.h"
#include "app/kerfjoin/PieceFolders.h"
#include "app/kerfjoin/SmallFile.h"
#include "app/kerfjoin/SplitInput.h"
#include "app/kerfjoin/TemporaryTarget.h"
#include "app/kerfjoin/WorkerPool.h"
#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "digest/Crc32.h"
#include "digest/Md5.h"
#include "digest/Md5Lanes.h"
#include "digest/Md5Pair.h"
#include "platform/Platform.h"
#include "recovery/Gf16Multiplier.h"
#include "recovery/RecoveryConstants.h"

namespace {

// One stripe buffer: a chunk of every piece. Two of them, one being hashed
// while the other's arithmetic runs (and a third being read, when the reads
// run in tasks of their own: ProtectRun::readAhead). Two, with the
// accumulators' blocks a step works on, stay well inside a 32 MiB
// last-level cache, so that the system's copy from the page cache writes
// into cache and the hash and GF tasks read from it; at 16 MiB they spilled
// to memory, and below 6 MiB the steps grow too many for their fixed costs.
const int64_t kStripeBudget = int64_t(8) << 20;
const unsigned kMaxChunk = 1u << 20;
// The accumulator bytes a GF task works on at once, so that all R of them
// stay in cache while every source is applied to them.
const unsigned kCacheBytes = 256u << 10;
// A read of the checking pass, for each piece of a task's group.
const unsigned kCheckBlock = 256u << 10;
// The pieces one hash task takes, their chains side by side in the lanes of
// the multi-buffer MD5: in a run of passes each piece's slice chain, eight
// lanes; in a run of one pass also each piece's own chain, so up to eight
// pieces for sixteen lanes (ChooseHashGroup).
const int kMaxHashGroup = 8;
const int kOnePassHashGroup = 8;

// A run's array of objects that can be neither copied nor moved (they hold
// CvkStrings), made once its size is known.
template <typename T>
class FixedArray {
public:
    void Reset(size_t size) {
        items_.reset(new T[size]);
        size_ = size;
    }
    size_t size() const { return size_; }
    T* data() const { return items_.get(); }
    T* begin() const { return items_.get(); }
    T* end() const { return items_.get() + size_; }
    T& operator[](size_t index) const { return items_[index]; }

private:
    std::unique_ptr<T[]> items_;
    size_t size_ = 0;
};

// Rounds value up to a multiple of step.
int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// The running checksums of one input slice, in the Main packet's order.
struct SliceState {
    MD5_CTX md5;
    uint32_t crc = 0;
};

// The line of a copy of a piece that was not taken: its name as shown, why
// (kCopyPassedOver for one without a checksum file, or the failure), and
// the texts the line names.
struct PassedCopy {
    std::string shown;
    JoinText problem;
    std::string detail;
    std::string digest;
    std::string recorded;
};

// One piece of the split and what the run learns of it. Written by the
// caller while planning; during a batch of the stripe loop, only the hash
// task of its own index touches whole and its slices' states, and only the
// task that reads its chunk (that hash task, or a read task of its own)
// handle, readFailed and detail.
struct Piece {
    CvkString name;
    CvkString path;
    CvkString shown;  // as its line names it: with its folder when not the script's
    HANDLE handle = INVALID_HANDLE_VALUE;
    int64_t size = 0;
    int slices = 0;      // input slices; 0 for an empty piece
    int firstSlice = 0;  // the number of its first slice across the set
    MD5_CTX whole;       // the piece's MD5, one chain in piece order
    CvkString digest;    // its text once read
    CvkString recorded;  // what its checksum file records
    // Why it fails, found before it is read (kJoinTextCount: nothing), with
    // the text's argument.
    JoinText problem = kJoinTextCount;
    CvkString detail;
    bool readFailed = false;
    int fileNumber = -1;  // in the recovery set
    unsigned char md5First[16];
    unsigned char md5[16];
    // The folders that hold a file of its name, in the order searched, and
    // the index in them of the copy now taken.
    std::vector<int> copies;
    size_t copy = 0;
    // The copies tried before the one taken, each with its line.
    std::vector<PassedCopy> passed;
};

// The state of one protect run and its actions, as JoinRun's: run start,
// the pieces' plan, the check, the stripe loop, the set's files. Every
// object of the run is a member, so leaving ProtectSplit on any path
// releases it all: the pool stops, the pieces close, and the temporary
// files not committed are deleted.
struct ProtectRun {
    ProtectRun(const ProtectRequest& request, const ProtectTuning& tuning)
        : scriptPath(request.scriptPath),
          outputFolder(request.outputFolder),
          recoveryPieces(request.recoveryPieces),
          replace((request.options & kProtectReplace) != 0),
          version(request.version),
          // The recovery data held at once; a pass covers as much of every
          // slice as fits. By default, with the stripe buffers and the
          // prepared factors, the process stays under 256 MiB whatever the
          // pieces' size.
          accumulatorBudget(std::max<int64_t>(tuning.accumulatorBytes, 64)),
          tunedHashGroup(tuning.hashGroup),
          stripeBudget(tuning.stripeBytes > 0 ? tuning.stripeBytes : kStripeBudget),
          folders(*request.folders),
          pool(tuning.workers >= 0 ? tuning.workers : WorkerPool::ChooseWorkers()),
          report(stdout),
          progress(report, JoinProgress::Choose(true)) {}

    ~ProtectRun() {
        for (Piece& piece : pieces) {
            if (piece.handle != INVALID_HANDLE_VALUE) CloseHandle(piece.handle);
        }
        for (TemporaryTarget* file : temporaries) delete file;
        free(accumulatorMemory);
    }

    // ---- Run start ----------------------------------------------------------

    // Reads the script and sets the names of the set's files; refuses a
    // count of pieces the split cannot have, and an existing set unless
    // replacing. 1 when the run may go on.
    int Start() {
        if (!ReadScript()) return 0;
        char count[24];
        GetPieceCountText(pieceCount, count);
        if (pieceCount > kProtectMaxPieces) {
            report.Print(kProtectTooManyPieces, targetName.GetText(), count, kProtectMaxPieces);
            return 0;
        }
        if (recoveryPieces > pieceCount) {
            report.Print(kProtectCountTooLarge, targetName.GetText(), recoveryPieces, count);
            return 0;
        }
        if (outputFolder != nullptr) {
            const DWORD attributes = GetFileAttributesA(outputFolder);
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                report.Print(kSetOutputNotFolder, targetName.GetText(), outputFolder);
                return 0;
            }
        }
        return 1;
    }

    // The path of the file name in the folder the set goes to.
    void GetOutputPath(const char* name, CvkString& path) const {
        if (outputFolder != nullptr) {
            PieceFolders::GetPathIn(outputFolder, name, path);
        } else {
            GetPathBeside(scriptPath, name, path);
        }
    }

    int ReadScript() {
        CvkString wholeDigest;
        return ReadSplitScript(report, scriptPath, nullptr, wholeDigest, targetName, pieceCount);
    }

    // Refuses the set's files that exist, unless replacing: the index and
    // the volumes of the plan. 1 when none is in the way.
    int RefuseExisting() {
        for (const CvkString& path : setPaths) {
            const DWORD attributes = GetFileAttributesA(path.GetText());
            if (attributes == INVALID_FILE_ATTRIBUTES) continue;
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                report.Print(kSetFileIsFolder, path.GetText());
                return 0;
            }
            if (!replace) {
                report.Print(kSetFileExists, path.GetText());
                return 0;
            }
        }
        std::vector<std::string> old;
        ListOldVolumes(old);
        if (!old.empty() && !replace) {
            CvkString path;
            GetOutputPath(old[0].c_str(), path);
            report.Print(kSetFileExists, path.GetText());
            return 0;
        }
        return 1;
    }

    // Whether name is that of a volume of a set of the split's base name:
    // "BASE.vol<digits>+<digits>.par2".
    bool IsVolumeName(const char* name) const {
        CvkString start(targetName.GetText());
        start.Append(".vol");
        const size_t length = static_cast<size_t>(start.GetLength());
        if (strncmp(name, start.GetText(), length) != 0) return false;
        const char* p = name + length;
        for (int part = 0; part < 2; ++part) {
            const char* const digits = p;
            while (*p >= '0' && *p <= '9') ++p;
            if (p == digits || *p != (part == 0 ? '+' : '.')) return false;
            ++p;
        }
        return strcmp(p, "par2") == 0;
    }

    // Sets old to the names of the volumes of the base name in the set's
    // folder that are not files of the new set: those of an earlier set.
    void ListOldVolumes(std::vector<std::string>& old) const {
        old.clear();
        CvkString pattern(targetName.GetText());
        pattern.Append(".vol*.par2");
        CvkString path;
        GetOutputPath(pattern.GetText(), path);
        WIN32_FIND_DATAA found;
        const HANDLE find = FindFirstFileA(path.GetText(), &found);
        if (find == INVALID_HANDLE_VALUE) return;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                !IsVolumeName(found.cFileName)) {
                continue;
            }
            GetOutputPath(found.cFileName, path);
            bool ours = false;
            for (const CvkString& mine : setPaths)
                ours = ours || strcmp(mine.GetText(), path.GetText()) == 0;
            if (!ours) old.emplace_back(found.cFileName);
        } while (FindNextFileA(find, &found));
        FindClose(find);
        std::sort(old.begin(), old.end());
    }

    // Deletes the volumes of an earlier set that the new one does not have,
    // with a line for each: left beside the new set they would mix two sets.
    void RemoveOldVolumes() {
        std::vector<std::string> old;
        ListOldVolumes(old);
        for (const std::string& name : old) {
            CvkString path;
            GetOutputPath(name.c_str(), path);
            if (DeleteFileA(path.GetText())) {
                report.Print(kOldVolumeRemoved, path.GetText());
            } else {
                PrintWithLastError(report, kOldVolumeNotRemoved, path.GetText());
            }
        }
    }

    // ---- The pieces -----------------------------------------------------------

    // Takes a copy of every piece, as the join takes it: from the first
    // folder that holds one that matches its checksum file beside it. A
    // copy without a checksum file, or whose checksum file cannot be used,
    // is passed over with its line while a later folder holds one; so is a
    // copy that differs from its checksum file, which takes a read of its
    // own to know before the set is made from it (one found in no other
    // folder is checked while the set is made, in the one read). Takes the
    // size and the recorded digest of each copy taken. A piece that fails
    // in its last copy keeps its reason for its line; the run then checks
    // the others and writes nothing.
    void OpenPieces() {
        pieces.Reset(static_cast<size_t>(pieceCount));
        std::vector<int> checks;
        for (int number = 1; number <= pieceCount; ++number) {
            Piece& piece = pieces[static_cast<size_t>(number - 1)];
            GetPieceName(targetName.GetText(), number, piece.name);
            FindCopies(piece);
            if (TakeCopy(piece)) checks.push_back(number - 1);
        }
        while (!checks.empty()) {
            checkList = checks;
            pool.Run(&ProtectRun::CheckCopyTask, this, static_cast<int>(checkList.size()));
            checks.clear();
            for (int index : checkList) {
                Piece& piece = pieces[static_cast<size_t>(index)];
                if (!piece.readFailed &&
                    strcmp(piece.digest.GetText(), piece.recorded.GetText()) == 0) {
                    ResetDigest(piece);
                    continue;
                }
                PassedCopy line = {piece.shown.GetText(), kPieceDigestDiffers,
                                   piece.detail.GetText(), piece.digest.GetText(),
                                   piece.recorded.GetText()};
                if (piece.readFailed) line.problem = kPieceCannotRead;
                piece.passed.push_back(line);
                ++piece.copy;
                if (TakeCopy(piece)) checks.push_back(index);
            }
        }
        for (const Piece& piece : pieces) {
            if (piece.problem != kJoinTextCount) ++problems;
        }
    }

    // Sets the piece's copies to the folders that hold a file of its name,
    // and its path and shown name to those of the first (the script's folder
    // when none does: the piece is missing).
    void FindCopies(Piece& piece) {
        for (int folder = 0; folder < folders.GetCount(); ++folder) {
            folders.GetPath(folder, piece.name.GetText(), piece.path);
            if (GetFileAttributesA(piece.path.GetText()) != INVALID_FILE_ATTRIBUTES) {
                piece.copies.push_back(folder);
            }
        }
        const int first = piece.copies.empty() ? 0 : piece.copies[0];
        folders.GetPath(first, piece.name.GetText(), piece.path);
        folders.GetShownName(first, piece.name.GetText(), piece.shown);
        if (piece.copies.empty()) piece.problem = kPieceMissing;
    }

    // Opens the piece's copies from piece.copy on, and takes the first whose
    // checksum file is one to check it against: passing over each that
    // fails while another copy follows, with its line, and keeping the last
    // one's problem when all fail. Returns 1 when the copy taken must be
    // read now to know whether it matches, since another copy follows it.
    int TakeCopy(Piece& piece) {
        for (; piece.copy < piece.copies.size(); ++piece.copy) {
            const int folder = piece.copies[piece.copy];
            const bool last = piece.copy + 1 == piece.copies.size();
            if (piece.handle != INVALID_HANDLE_VALUE) CloseHandle(piece.handle);
            piece.handle = INVALID_HANDLE_VALUE;
            piece.problem = kJoinTextCount;
            piece.readFailed = false;
            piece.size = 0;
            piece.detail.Empty();
            piece.recorded.Empty();
            folders.GetPath(folder, piece.name.GetText(), piece.path);
            folders.GetShownName(folder, piece.name.GetText(), piece.shown);
            ResetDigest(piece);
            OpenPiece(piece);
            if (piece.problem == kJoinTextCount) ReadRecordedDigest(piece);
            if (piece.problem == kJoinTextCount) return last ? 0 : 1;
            if (last) return 0;
            PassedCopy line = {piece.shown.GetText(), piece.problem, piece.detail.GetText(), "",
                               ""};
            if (piece.problem == kPieceNoChecksumFile) line.problem = kCopyPassedOver;
            // A copy that vanished between the search and the open is
            // passed over without a line, as one never found.
            if (piece.problem != kPieceMissing) piece.passed.push_back(line);
        }
        return 0;
    }

    static void ResetDigest(Piece& piece) {
        MD5Init(&piece.whole);
        piece.digest.Empty();
    }

    // Reads the copy of piece checkList[index] whole for its MD5: one that
    // another folder's copy may replace.
    static void CheckCopyTask(void* context, int index) {
        ProtectRun& run = *static_cast<ProtectRun*>(context);
        Piece& piece = run.pieces[static_cast<size_t>(run.checkList[static_cast<size_t>(index)])];
        std::vector<unsigned char> block(kCheckBlock);
        for (int64_t offset = 0; offset < piece.size; offset += kCheckBlock) {
            const unsigned want =
                static_cast<unsigned>(std::min<int64_t>(kCheckBlock, piece.size - offset));
            const int64_t got = ReadFileAt(piece.handle, offset, block.data(), want);
            if (got != want) {
                if (got >= 0) SetLastError(ERROR_IO_DEVICE);
                piece.readFailed = true;
                FormatLastErrorInEnglish(piece.detail);
                return;
            }
            MD5Update(&piece.whole, block.data(), want);
        }
        FinishPieceDigest(piece);
    }

    void OpenPiece(Piece& piece) {
        piece.handle =
            CreateFileA(piece.path.GetText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (piece.handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                piece.problem = kPieceMissing;
            } else {
                piece.problem = kPieceCannotOpen;
                FormatLastErrorInEnglish(piece.detail);
            }
            return;
        }
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileType(piece.handle) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(piece.handle, &information) ||
            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            piece.problem = kPieceRefused;
            piece.detail.Set(GetJoinText(kIsNotRegularFile));
            return;
        }
        piece.size =
            (static_cast<int64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    }

    // Reads the piece's checksum file into piece.recorded, as the join
    // checks it: the file must be one kerfcut writes, for this piece.
    void ReadRecordedDigest(Piece& piece) {
        CvkString checksumPath;
        GetPieceChecksumPath(piece.path.GetText(), checksumPath);
        CvkWinReadableFile file;
        CvkString text;
        int length = 0;
        if (!file.Open(checksumPath.GetText())) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) {
                piece.problem = kPieceNoChecksumFile;
            } else {
                piece.problem = kChecksumFileUnreadable;
                FormatLastErrorInEnglish(piece.detail);
            }
            return;
        }
        if (!file.IsDiskFile()) {
            piece.problem = kChecksumFileRefused;
            piece.detail.Set(GetJoinText(kIsNotRegularFile));
            return;
        }
        if (!LoadSmallFile(file, kMaxChecksumFileKiB << 10, text, length)) {
            if (GetLastError() == ERROR_FILE_TOO_LARGE) {
                piece.problem = kChecksumFileTooLarge;
            } else {
                piece.problem = kChecksumFileUnreadable;
                FormatLastErrorInEnglish(piece.detail);
            }
            return;
        }
        CvkString recordedPath;
        if (!ReadPieceChecksumFile(text.GetText(), length, piece.recorded, recordedPath)) {
            piece.problem = kChecksumFileMalformed;
            return;
        }
        GetFileNamePart(recordedPath.GetText(), piece.detail);
        if (strcmp(piece.detail.GetText(), piece.name.GetText()) != 0) {
            piece.problem = kChecksumFileForOther;
        }
    }

    // Prints the line of a copy of a piece found wrong before it is read:
    // the problem, with its argument detail.
    void PrintProblem(JoinText problem, const char* name, const char* detail) {
        switch (problem) {
        case kPieceMissing:
        case kPieceNoChecksumFile:
        case kChecksumFileMalformed:
        case kCopyPassedOver:
            report.Print(problem, name);
            return;
        case kChecksumFileTooLarge:
            report.Print(problem, name, kMaxChecksumFileKiB);
            return;
        case kPieceRefused:
        case kChecksumFileRefused:
            report.Print(problem, name, detail, "");
            return;
        default:
            report.Print(problem, name, detail);
            return;
        }
    }

    // Prints the lines of the copies of the piece passed over, then the
    // piece's own: its problem, or how its digest compares. Returns 1 when
    // it matched.
    int PrintPieceLine(const Piece& piece) {
        for (const PassedCopy& line : piece.passed) {
            if (line.problem == kPieceDigestDiffers) {
                report.Print(line.problem, line.shown.c_str(), line.digest.c_str(),
                             line.recorded.c_str());
            } else {
                PrintProblem(line.problem, line.shown.c_str(), line.detail.c_str());
            }
        }
        const char* const name = piece.shown.GetText();
        if (piece.problem != kJoinTextCount) {
            PrintProblem(piece.problem, name, piece.detail.GetText());
            return 0;
        }
        if (piece.readFailed) {
            report.Print(kPieceCannotRead, name, piece.detail.GetText());
            return 0;
        }
        if (strcmp(piece.digest.GetText(), piece.recorded.GetText()) != 0) {
            report.Print(kPieceDigestDiffers, name, piece.digest.GetText(),
                         piece.recorded.GetText());
            return 0;
        }
        report.Print(kPieceOk, name);
        return 1;
    }

    // Prints every piece's line and, when any failed, the run's last line.
    // 1 when every piece matched.
    int ReportPieces() {
        int missing = 0;
        int failed = 0;
        for (const Piece& piece : pieces) {
            if (PrintPieceLine(piece)) continue;
            if (piece.problem == kPieceMissing) {
                ++missing;
            } else {
                ++failed;
            }
        }
        if (missing == 0 && failed == 0) return 1;
        char count[24];
        GetPieceCountText(pieceCount, count);
        report.Print(kPiecesWrong, targetName.GetText(), count, missing, failed,
                     GetJoinText(kNothingWritten));
        return 0;
    }

    // ---- The plan -------------------------------------------------------------

    // The pieces a hash task of a run of one pass takes (1, 2, 4 or 8), for
    // pieces that hold bytes and the threads of the pool. Every chain of a
    // step advances by one chunk, so a step lasts at least as long as its
    // slowest hash task, and at least its whole work spread over the
    // threads. A wider group costs less processor time a byte (its 2, 4, 8
    // or 16 chains run in the pair, SSE2, AVX2 or AVX2 twice kernel), a
    // narrower one finishes sooner: with few threads the widest wins, with a
    // thread or so a piece the narrowest. The costs are those of one chunk, in relative units
    // measured on x86-64 (a lane's byte in each kernel, the chunk's read and
    // its share of the arithmetic); the choice changes no byte written.
    static int ChooseHashGroup(int pieces, int threads) {
        struct Cost {
            int group;
            double task;   // one task's time: its chunks read and hashed
            double share;  // a piece's processor time in a step, the arithmetic included
        };
        // Per chunk: read 0.25; a piece's two chains hashed 1.75 in a pair,
        // 1.1 in SSE2's four lanes, 0.67 in AVX2's eight, 0.55 in AVX2's
        // sixteen (a group of eight pieces, where the processor has them);
        // arithmetic 0.5.
        static const Cost costs[] = {{1, 1 * 0.25 + 1.75, 0.25 + 1.75 + 0.5},
                                     {2, 2 * 0.25 + 2.2, 0.25 + 1.1 + 0.5},
                                     {4, 4 * 0.25 + 2.7, 0.25 + 0.67 + 0.5},
                                     {8, 8 * 0.25 + 4.4, 0.25 + 0.55 + 0.5}};
        int best = costs[0].group;
        double bestTime = 0;
        for (const Cost& cost : costs) {
            if (cost.group == 8 && Md5LanesWidest() < 16) continue;
            const double time = std::max(cost.task, cost.share * pieces / std::max(threads, 1));
            if (bestTime == 0 || time < bestTime) {
                best = cost.group;
                bestTime = time;
            }
        }
        return best;
    }

    // Chooses the slice size, the passes and the order of the files, and
    // reads each piece's first bytes for its file ID. 0 when there is no
    // memory for the plan, after its line.
    int Plan() {
        int64_t largest = 0;
        for (const Piece& piece : pieces) {
            if (piece.size == 0) continue;
            ++used;
            totalBytes += piece.size;
            largest = std::max(largest, piece.size);
        }
        // At most 8 slices a piece, fewer when the set would pass 32768.
        const int most = std::min(kProtectSlicesPerPiece, kProtectMaxPieces / used);
        sliceSize = RoundUp((largest + most - 1) / most, 4);
        slicesPerPiece = static_cast<int>((largest + sliceSize - 1) / sliceSize);
        recoverySlices = slicesPerPiece * recoveryPieces;
        passWidth = sliceSize;
        if (sliceSize * recoverySlices > accumulatorBudget) {
            passWidth = std::max<int64_t>(accumulatorBudget / recoverySlices / 64 * 64, 64);
        }
        passes = static_cast<int>((sliceSize + passWidth - 1) / passWidth);
        hashGroup = kMaxHashGroup;
        if (passes == 1) {
            hashGroup = tunedHashGroup >= 1 && tunedHashGroup <= kOnePassHashGroup
                            ? tunedHashGroup
                            : ChooseHashGroup(used, pool.GetThreads());
        }
        chunk = static_cast<unsigned>(
            std::min<int64_t>(std::min<int64_t>(kMaxChunk, passWidth),
                              std::max<int64_t>(stripeBudget / used / 64 * 64, 64)));
        // The set numbers the files in the Main packet's order, by file ID,
        // and their slices from there on.
        set.reset(new RecoverySet(static_cast<uint64_t>(sliceSize), version));
        for (size_t i = 0; i < pieces.size(); ++i) {
            Piece& piece = pieces[i];
            if (piece.size == 0) continue;
            if (!ReadFirstBytes(piece)) continue;
            piece.fileNumber = set->AddFile(piece.name.GetText(), static_cast<uint64_t>(piece.size),
                                            piece.md5First);
            if (piece.fileNumber < 0) {
                piece.problem = kPieceNameNotConvertible;
                FormatLastErrorInEnglish(piece.detail);
                ++problems;
                continue;
            }
            if (fileToPiece.size() <= static_cast<size_t>(piece.fileNumber)) {
                fileToPiece.resize(static_cast<size_t>(piece.fileNumber) + 1, -1);
            }
            fileToPiece[static_cast<size_t>(piece.fileNumber)] = static_cast<int>(i);
        }
        if (problems != 0) return 1;
        set->Seal();
        for (Piece& piece : pieces) {
            if (piece.fileNumber < 0) continue;
            piece.firstSlice = static_cast<int>(set->GetFirstInputSlice(piece.fileNumber));
            piece.slices = static_cast<int>(set->GetSliceCount(piece.fileNumber));
        }
        sliceStates.resize(set->GetInputSliceCount());
        for (SliceState& state : sliceStates) MD5Init(&state.md5);
        // The set's files: the index, then the volumes, each one piece's
        // worth of recovery slices.
        setPaths.Reset(static_cast<size_t>(recoveryPieces + 1));
        CvkString name;
        GetRecoveryIndexName(targetName.GetText(), name);
        GetOutputPath(name.GetText(), setPaths[0]);
        const uint32_t perVolume = static_cast<uint32_t>(slicesPerPiece);
        for (int v = 0; v < recoveryPieces; ++v) {
            GetRecoveryVolumeName(targetName.GetText(), v * perVolume, perVolume,
                                  (recoveryPieces - 1) * perVolume, perVolume, name);
            GetOutputPath(name.GetText(), setPaths[static_cast<size_t>(v + 1)]);
        }
        return 1;
    }

    // The MD5 of the piece's first 16 KiB (all of it when shorter). 0 when
    // it cannot be read, with the piece's problem set.
    int ReadFirstBytes(Piece& piece) {
        unsigned char bytes[kRecoveryStartLength];
        const unsigned want = static_cast<unsigned>(
            std::min<int64_t>(piece.size, static_cast<int64_t>(kRecoveryStartLength)));
        const int64_t got = ReadFileAt(piece.handle, 0, bytes, want);
        if (got != want) {
            if (got >= 0) SetLastError(ERROR_IO_DEVICE);
            MarkReadFailed(piece);
            return 0;
        }
        MD5_CTX context;
        MD5Init(&context);
        MD5Update(&context, bytes, want);
        MD5Final(piece.md5First, &context);
        return 1;
    }

    void MarkReadFailed(Piece& piece) {
        if (piece.readFailed || piece.problem != kJoinTextCount) return;
        piece.readFailed = true;
        FormatLastErrorInEnglish(piece.detail);
        ++problems;
    }

    // ---- The check of its own ---------------------------------------------

    // Reads every piece that can be read for its MD5, a group of pieces a
    // task, their chains side by side in the lanes of the multi-buffer MD5:
    // the run's check when the arithmetic makes passes, or when a piece
    // failed already and nothing will be written.
    static void CheckTask(void* context, int group) {
        ProtectRun& run = *static_cast<ProtectRun*>(context);
        const int first = group * kMaxHashGroup;
        const int last = std::min(run.pieceCount, first + kMaxHashGroup);
        std::vector<unsigned char> blocks(static_cast<size_t>(kMaxHashGroup) * kCheckBlock);
        for (int64_t offset = 0;; offset += kCheckBlock) {
            MD5_CTX* contexts[kMaxHashGroup];
            const unsigned char* inputs[kMaxHashGroup];
            int lanes = 0;
            bool more = false;
            for (int index = first; index < last; ++index) {
                Piece& piece = run.pieces[static_cast<size_t>(index)];
                if (piece.problem != kJoinTextCount || piece.readFailed || offset >= piece.size) {
                    continue;
                }
                unsigned char* block = &blocks[static_cast<size_t>(index - first) * kCheckBlock];
                const unsigned want =
                    static_cast<unsigned>(std::min<int64_t>(kCheckBlock, piece.size - offset));
                const int64_t got = ReadFileAt(piece.handle, offset, block, want);
                if (got != want) {
                    // A piece that shrank meanwhile is a failed read too.
                    if (got >= 0) SetLastError(ERROR_IO_DEVICE);
                    piece.readFailed = true;
                    FormatLastErrorInEnglish(piece.detail);
                    continue;
                }
                if (want == kCheckBlock) {
                    contexts[lanes] = &piece.whole;
                    inputs[lanes++] = block;
                    more = more || offset + want < piece.size;
                } else {
                    MD5Update(&piece.whole, block, want);
                }
            }
            Md5UpdateLanes(contexts, inputs, lanes, kCheckBlock);
            if (!more) break;
        }
        for (int index = first; index < last; ++index) {
            Piece& piece = run.pieces[static_cast<size_t>(index)];
            if (piece.problem == kJoinTextCount && !piece.readFailed) FinishPieceDigest(piece);
        }
    }

    static void FinishPieceDigest(Piece& piece) {
        MD5Final(piece.md5, &piece.whole);
        Md5ToHex(piece.md5, piece.digest);
    }

    void CheckPieces() {
        pool.Run(&ProtectRun::CheckTask, this, (pieceCount + kMaxHashGroup - 1) / kMaxHashGroup);
        progressBytes += totalBytes;
        progress.Advance(progressBytes);
    }

    // ---- The stripe loop --------------------------------------------------

    // A stripe: the chunk at offset in slice band of every piece, length
    // bytes (within the pass).
    struct Stripe {
        int band = 0;
        int64_t offset = 0;
        unsigned length = 0;
        unsigned char* buffer = nullptr;  // piece i's chunk at i × chunk
        std::vector<unsigned> lengths;    // the bytes of each piece's chunk
        std::vector<int> reads;           // what ReadChunk returned for each piece
    };

    // The batch of one step: hash tasks for the next stripe's pieces, the
    // arithmetic of this stripe in sub-ranges, and, once the stripe before
    // it was the last band's, the tasks that put the recovery data it
    // finished into the set's files: hash tasks for the recovery packets'
    // MD5s, then one write task for each volume; with readAhead, last, a
    // read task for each piece's chunk of the stripe after next. They touch
    // distinct buffers: the next stripe's, this stripe's with its offsets
    // of the accumulators, the finished offsets of the accumulators, and
    // the stripe after next.
    struct Step {
        ProtectRun* run;
        Stripe* next;     // null on a pass's last two steps
        Stripe* current;  // null on a pass's first step and its last
        int hashTasks;
        int multiplyTasks;
        unsigned range;  // bytes of the stripe a GF task covers
        // The finished recovery data: offset within the slice and bytes (0
        // for none), and its recovery hash tasks.
        int64_t finishedOffset;
        unsigned finishedLength;
        int recoveryHashTasks;
        int writeTasks;
        Stripe* ahead;  // the stripe the read tasks fill; null for none
        int readTasks;
    };

    // Reads piece index's chunk of the stripe, zeros after the piece's end.
    // The bytes read, or -1 when the piece has no slice in the stripe or its
    // read failed (then marked).
    static int ReadChunk(ProtectRun& run, Stripe& stripe, int index) {
        Piece& piece = run.pieces[static_cast<size_t>(index)];
        stripe.lengths[static_cast<size_t>(index)] = 0;
        stripe.reads[static_cast<size_t>(index)] = -1;
        if (piece.size == 0 || stripe.band >= piece.slices || piece.readFailed) return -1;
        unsigned char* chunk = stripe.buffer + static_cast<size_t>(index) * run.chunk;
        const int64_t start = stripe.band * run.sliceSize + stripe.offset;
        const unsigned want = static_cast<unsigned>(
            std::max<int64_t>(0, std::min<int64_t>(stripe.length, piece.size - start)));
        if (want > 0) {
            const int64_t got = ReadFileAt(piece.handle, start, chunk, want);
            if (got != want) {
                if (got >= 0) SetLastError(ERROR_IO_DEVICE);
                piece.readFailed = true;
                FormatLastErrorInEnglish(piece.detail);
                return -1;
            }
        }
        memset(chunk + want, 0, stripe.length - want);
        stripe.lengths[static_cast<size_t>(index)] = want;
        stripe.reads[static_cast<size_t>(index)] = static_cast<int>(want);
        return static_cast<int>(want);
    }

    // Reads the chunks of a group of pieces (from index first), unless read
    // tasks read them a step before, and adds each to its slice's checksums,
    // the zeros past the piece's end included, and, in a run of one pass, to
    // the piece's own MD5: the chains of the group side by side in the lanes
    // of one multi-buffer update.
    //
    // In the first band of a run of one pass a piece's own chain and its
    // first slice's start from the same state and take the same bytes up to
    // the piece's end or the slice's, so the slice's chain alone runs there
    // (a sixteenth of the MD5 work, and one chain a piece instead of two),
    // and the piece's takes a copy of its state where they part: before
    // the chunk the piece ends in, or after the band's last chunk.
    static void HashGroup(ProtectRun& run, Stripe& stripe, int first) {
        const int last = std::min(run.pieceCount, first + run.GetHashGroup(stripe.band));
        MD5_CTX* contexts[2 * kOnePassHashGroup] = {};
        const unsigned char* inputs[2 * kOnePassHashGroup] = {};
        int lanes = 0;
        // The pieces whose own chain takes the first slice's state once the
        // lanes ran.
        int parting[2 * kOnePassHashGroup];
        int partings = 0;
        const bool firstBand = run.passes == 1 && stripe.band == 0;
        const bool bandEnds = stripe.offset + stripe.length == run.sliceSize;
        for (int index = first; index < last; ++index) {
            const int want = run.readAhead ? stripe.reads[static_cast<size_t>(index)]
                                           : ReadChunk(run, stripe, index);
            if (want < 0) continue;
            Piece& piece = run.pieces[static_cast<size_t>(index)];
            const unsigned char* chunk = stripe.buffer + static_cast<size_t>(index) * run.chunk;
            SliceState& slice =
                run.sliceStates[static_cast<size_t>(piece.firstSlice + stripe.band)];
            contexts[lanes] = &slice.md5;
            inputs[lanes++] = chunk;
            const int64_t end = piece.size - stripe.offset;  // in band 0 only
            if (firstBand && end >= 0 && end < stripe.length) {
                // The piece ends in this chunk: its chain parts here.
                piece.whole = slice.md5;
                MD5Update(&piece.whole, chunk, static_cast<unsigned>(want));
            } else if (firstBand) {
                if (end >= stripe.length && bandEnds) parting[partings++] = index;
            } else if (run.passes == 1 && static_cast<unsigned>(want) == stripe.length) {
                contexts[lanes] = &piece.whole;
                inputs[lanes++] = chunk;
            } else if (run.passes == 1) {
                // The piece's end: its own chain takes only its bytes.
                MD5Update(&piece.whole, chunk, static_cast<unsigned>(want));
            }
            slice.crc = Crc32Update(slice.crc, chunk, stripe.length);
        }
        Md5UpdateLanes(contexts, inputs, lanes, stripe.length);
        for (int p = 0; p < partings; ++p) {
            Piece& piece = run.pieces[static_cast<size_t>(parting[p])];
            piece.whole = run.sliceStates[static_cast<size_t>(piece.firstSlice)].md5;
        }
    }

    // Applies every piece's chunk of the stripe to every recovery slice, in
    // the sub-range of task number part, on that task's own multiplier: for
    // each source its factors are prepared once and applied to all the
    // recovery slices' blocks, which stay in cache while every source of
    // the stripe is added to them, a cache's worth at a time. In a pass's
    // first band the blocks are cleared first, where they are used: the
    // clearing (and on a first pass the memory's first touch) is spread over
    // the GF tasks instead of taking 0.1 s before the first stripe.
    static void MultiplyRange(ProtectRun& run, const Stripe& stripe, int part, unsigned range) {
        const unsigned begin = static_cast<unsigned>(part) * range;
        const unsigned end = std::min(stripe.length, begin + range);
        const int r = run.recoverySlices;
        const unsigned step =
            static_cast<unsigned>(std::max<int64_t>(2048, kCacheBytes / r / 64 * 64));
        const int64_t base = stripe.offset - run.passStart;
        Gf16Multiplier& multiplier = *run.multipliers[static_cast<size_t>(part)];
        std::vector<void*>& targets = run.targetLists[static_cast<size_t>(part)];
        for (unsigned at = begin; at < end; at += step) {
            const unsigned stop = std::min(end, at + step);
            for (int e = 0; e < r; ++e) {
                targets[static_cast<size_t>(e)] =
                    run.accumulators[static_cast<size_t>(e)] + base + at;
                if (stripe.band == 0) memset(targets[static_cast<size_t>(e)], 0, stop - at);
            }
            for (size_t i = 0; i < run.pieces.size(); ++i) {
                const unsigned length = stripe.lengths[i];
                if (length <= at) continue;
                const unsigned char* source = stripe.buffer + i * run.chunk + at;
                // The words that hold data; past them the chunk is zeros.
                const unsigned bytes = std::min(stop, (length + 1) & ~1u) - at;
                multiplier.Prepare(&run.bandFactors[i * static_cast<size_t>(r)], r);
                multiplier.MultiplyAdd(source, targets.data(), bytes);
            }
        }
    }

    static void StepTask(void* context, int index) {
        Step& step = *static_cast<Step*>(context);
        ProtectRun& run = *step.run;
        if (index < step.hashTasks) {
            HashGroup(run, *step.next, index * run.GetHashGroup(step.next->band));
            return;
        }
        index -= step.hashTasks;
        if (index < step.multiplyTasks) {
            MultiplyRange(run, *step.current, index, step.range);
            return;
        }
        index -= step.multiplyTasks;
        if (index < step.recoveryHashTasks) {
            run.HashRecovery(index, step.finishedOffset, step.finishedLength);
            return;
        }
        index -= step.recoveryHashTasks;
        if (index < step.writeTasks) {
            run.WriteVolume(index, step.finishedOffset, step.finishedLength);
        } else {
            ReadChunk(run, *step.ahead, index - step.writeTasks);
        }
    }

    // The pieces a hash task of a stripe of band takes. In the first band
    // of a run of one pass a piece has one chain, not two (HashGroup), so a
    // task of a group of several pieces takes twice as many, for as many
    // lanes as in the other bands; a task of one piece keeps it, for the
    // shortest task.
    int GetHashGroup(int band) const {
        return passes == 1 && band == 0 && hashGroup > 1 ? 2 * hashGroup : hashGroup;
    }

    // The factors of every piece's slice of band in every recovery slice,
    // c_slice ^ e, for the GF tasks of the band's stripes.
    void PrepareBand(int band) {
        bandFactors.assign(pieces.size() * static_cast<size_t>(recoverySlices), 0);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            if (piece.fileNumber < 0 || band >= piece.slices) continue;
            for (int e = 0; e < recoverySlices; ++e) {
                bandFactors[i * static_cast<size_t>(recoverySlices) + static_cast<size_t>(e)] =
                    RecoveryCoefficient(piece.firstSlice + band, static_cast<uint32_t>(e));
            }
        }
        preparedBand = band;
    }

    // Every stripe of every pass in order: the bands of a pass one after
    // the other, each band's stripes by offset, so that every chain (each
    // slice's, and each piece's in a run of one pass) takes its bytes in
    // order. While one stripe's arithmetic runs, the next is read and
    // hashed; with readAhead the next is hashed and the one after it read.
    // The recovery data at a stripe's offsets is final once the pass's last
    // band went through them: the step after, it goes to the set's files
    // while the arithmetic goes on, so that their flush behind the writes
    // starts early. 1 when every piece was read and, in one pass, matched,
    // and the set's files hold the recovery data.
    int RunStripes() {
        const int threads = pool.GetThreads();
        // A step's hash tasks, which are its longest, do not read when the
        // reads can run beside them on threads that no hash task takes: a
        // step then ends sooner by the reads' time. With fewer threads the
        // reads would only take the time from other tasks, and the chunks
        // were read into another thread's cache a step before.
        const int firstGroup = GetHashGroup(0);
        readAhead = (pieceCount + firstGroup - 1) / firstGroup < threads;
        Stripe stripes[3];
        const size_t buffers = readAhead ? 3 : 2;
        for (size_t b = 0; b < buffers; ++b) {
            Stripe& stripe = stripes[b];
            stripe.lengths.resize(pieces.size());
            stripe.reads.resize(pieces.size());
            // Not cleared: every chunk is read or zeroed before it is used,
            // and the memory's first touch happens in the tasks that read.
            stripeMemory.emplace_back(new unsigned char[pieces.size() * chunk]);
            stripe.buffer = stripeMemory.back().get();
        }
        // A step has at most two GF tasks for each thread.
        for (int t = 0; t < 2 * threads; ++t) multipliers.emplace_back(new Gf16Multiplier);
        targetLists.assign(multipliers.size(),
                           std::vector<void*>(static_cast<size_t>(recoverySlices)));
        // In a run of passes the pieces were checked: a file that cannot be
        // made is said at once. In one pass the check ends the first pass,
        // and the failure is said after the pieces' lines.
        CreateSetFiles();
        if (passes > 1 && !ReportSetFailure()) return 0;
        for (int pass = 0; pass < passes; ++pass) {
            passStart = pass * passWidth;
            const int64_t passEnd = std::min(sliceSize, passStart + passWidth);
            // The stripes of this pass, as (band, offset) in order.
            std::vector<std::pair<int, int64_t>> plan;
            for (int band = 0; band < slicesPerPiece; ++band) {
                for (int64_t at = passStart; at < passEnd; at += chunk) plan.emplace_back(band, at);
            }
            // Stripe number s of the plan in its buffer (null past the
            // plan's end).
            auto place = [&](size_t s) -> Stripe* {
                if (s >= plan.size()) return nullptr;
                Stripe* const stripe = &stripes[s % buffers];
                stripe->band = plan[s].first;
                stripe->offset = plan[s].second;
                stripe->length =
                    static_cast<unsigned>(std::min<int64_t>(chunk, passEnd - stripe->offset));
                return stripe;
            };
            if (readAhead) {
                // The pass's first stripe, read before its first step.
                Step first = {};
                first.run = this;
                first.ahead = place(0);
                first.readTasks = pieceCount;
                pool.Run(&ProtectRun::StepTask, &first, first.readTasks);
            }
            Stripe* current = nullptr;
            int64_t finishedOffset = 0;
            unsigned finishedLength = 0;
            for (size_t s = 0; s <= plan.size() + 1; ++s) {
                Stripe* const next =
                    readAhead ? (s < plan.size() ? &stripes[s % buffers] : nullptr) : place(s);
                Stripe* const ahead = readAhead ? place(s + 1) : nullptr;
                if (current != nullptr && current->band != preparedBand) {
                    PrepareBand(current->band);
                }
                Step step = {};
                step.run = this;
                step.next = next;
                step.current = current;
                step.hashTasks = 0;
                if (next != nullptr) {
                    const int group = GetHashGroup(next->band);
                    step.hashTasks = (pieceCount + group - 1) / group;
                }
                step.range = 0;
                step.multiplyTasks = 0;
                if (current != nullptr) {
                    step.range = static_cast<unsigned>(
                        RoundUp((current->length + 2 * threads - 1) / (2 * threads), 64));
                    step.multiplyTasks =
                        static_cast<int>((current->length + step.range - 1) / step.range);
                }
                step.finishedOffset = finishedOffset;
                step.finishedLength = finishedLength;
                step.recoveryHashTasks = 0;
                int writeTasks = 0;
                if (finishedLength > 0 && setFailure < 0) {
                    step.recoveryHashTasks =
                        (recoverySlices + kRecoveryHashGroup - 1) / kRecoveryHashGroup;
                    writeTasks = recoveryPieces;
                }
                step.writeTasks = writeTasks;
                step.ahead = ahead;
                step.readTasks = ahead != nullptr ? pieceCount : 0;
                pool.Run(&ProtectRun::StepTask, &step,
                         step.hashTasks + step.multiplyTasks + step.recoveryHashTasks + writeTasks +
                             step.readTasks);
                if (writeTasks > 0) CollectWriteErrors();
                finishedLength = 0;
                if (current != nullptr) {
                    progressBytes += static_cast<int64_t>(current->length) * used;
                    progress.Advance(progressBytes);
                    if (current->band == slicesPerPiece - 1) {
                        finishedOffset = current->offset;
                        finishedLength = current->length;
                    }
                }
                current = next;
            }
            if (pass == 0 && passes == 1) {
                for (Piece& piece : pieces) {
                    if (piece.size > 0 && !piece.readFailed) FinishPieceDigest(piece);
                    if (piece.size == 0 && piece.problem == kJoinTextCount) {
                        FinishPieceDigest(piece);
                    }
                }
                if (!ReportPieces()) return 0;
            }
            if (!ReportSetFailure()) return 0;
        }
        return 1;
    }

    // ---- The set's files --------------------------------------------------

    // The offset in its volume of recovery slice e's packet: after the
    // packets that describe the set, which are written last, when the
    // slices' checksums are known, into the room left for them.
    int64_t PacketOffset(int e) const {
        return static_cast<int64_t>(set->GetSetPacketsLength()) +
               static_cast<int64_t>(e % slicesPerPiece) *
                   static_cast<int64_t>(set->GetRecoveryPacketLength());
    }

    // Makes a temporary file for each file of the set, and starts the
    // recovery packets' MD5s. A file that cannot be made is kept in
    // setFailure with its error, and nothing is written.
    void CreateSetFiles() {
        for (size_t f = 0; f < setPaths.size(); ++f) {
            TemporaryTarget* file = new TemporaryTarget;
            temporaries.push_back(file);
            if (!file->Create(setPaths[f].GetText())) {
                setFailure = static_cast<int>(f);
                setFailureCreating = true;
                setError = GetLastError();
                return;
            }
        }
        writeErrors.assign(static_cast<size_t>(recoveryPieces), 0);
        recoveryHashes.resize(static_cast<size_t>(recoverySlices));
        for (int e = 0; e < recoverySlices; ++e) {
            set->StartRecoverySlice(static_cast<uint32_t>(e),
                                    &recoveryHashes[static_cast<size_t>(e)]);
        }
    }

    // Prints the line of a file of the set that could not be made or
    // written. 1 when none failed.
    int ReportSetFailure() {
        if (setFailure < 0) return 1;
        SetLastError(setError);
        const char* const path = setPaths[static_cast<size_t>(setFailure)].GetText();
        if (setFailureCreating) {
            PrintWithLastError(report, kSetNoTemporaryFile, path);
        } else {
            PrintWithLastError(report, kSetWriteFailed, path,
                               temporaries[static_cast<size_t>(setFailure)]->GetPath());
        }
        return 0;
    }

    // The recovery slices a hash task of a step takes, side by side in MD5
    // lanes (each slice's packet MD5 is one chain through the slice).
    static const int kRecoveryHashGroup = 2;

    // Adds the finished recovery data at offset (within the slice), length
    // bytes, of hash task group's recovery slices to their packets' MD5s.
    void HashRecovery(int group, int64_t offset, unsigned length) {
        MD5_CTX* contexts[kRecoveryHashGroup];
        const unsigned char* inputs[kRecoveryHashGroup];
        int lanes = 0;
        for (int e = group * kRecoveryHashGroup; e < recoverySlices && lanes < kRecoveryHashGroup;
             ++e, ++lanes) {
            contexts[lanes] = &recoveryHashes[static_cast<size_t>(e)];
            inputs[lanes] = accumulators[static_cast<size_t>(e)] + (offset - passStart);
        }
        Md5UpdateLanes(contexts, inputs, lanes, length);
    }

    // Writes the finished recovery data at offset, length bytes, of each of
    // the volume's recovery slices into its packet. A failed write is kept
    // for the volume, and the volume is not written to again.
    void WriteVolume(int volume, int64_t offset, unsigned length) {
        DWORD& failed = writeErrors[static_cast<size_t>(volume)];
        if (failed != 0) return;
        TemporaryTarget& file = *temporaries[static_cast<size_t>(volume + 1)];
        for (int k = 0; k < slicesPerPiece; ++k) {
            const int e = volume * slicesPerPiece + k;
            const unsigned char* data = accumulators[static_cast<size_t>(e)] + (offset - passStart);
            const int64_t at = PacketOffset(e) + kRecoverySliceHeadSize + offset;
            if (!file.SetPosition(at) || !file.Write(data, length)) {
                const DWORD error = GetLastError();
                failed = error != 0 ? error : ERROR_DISK_FULL;
                return;
            }
        }
    }

    // Takes the first failed write of the volumes into setFailure, once
    // the step's tasks returned. 1 when none failed.
    int CollectWriteErrors() {
        for (int v = 0; v < recoveryPieces && setFailure < 0; ++v) {
            if (writeErrors[static_cast<size_t>(v)] == 0) continue;
            setFailure = v + 1;
            setFailureCreating = false;
            setError = writeErrors[static_cast<size_t>(v)];
        }
        return setFailure < 0;
    }

    // Gives a temporary file of the set the packets RecoverySet writes.
    class FileSink : public RecoveryPacketSink {
    public:
        explicit FileSink(TemporaryTarget& file) : file_(file) {}
        int Put(const void* bytes, uint32_t length) override { return file_.Write(bytes, length); }

    private:
        TemporaryTarget& file_;
    };

    // Records every piece's MD5 and every slice's checksums in the set.
    void RecordChecksums() {
        for (const Piece& piece : pieces) {
            if (piece.fileNumber < 0) continue;
            set->SetFileMd5(piece.fileNumber, piece.md5);
            for (int k = 0; k < piece.slices; ++k) {
                SliceState& state = sliceStates[static_cast<size_t>(piece.firstSlice + k)];
                unsigned char digest[16];
                MD5Final(digest, &state.md5);
                set->SetSliceChecksum(piece.fileNumber, static_cast<uint32_t>(k), digest,
                                      state.crc);
            }
        }
    }

    // Puts file number index of the set on the disk under its name; its
    // error kept in commitErrors. The files' flushes are independent, so
    // they run side by side and the disk's fixed cost of a flush is paid
    // about once. The task after the files' releases the stripe loop's
    // memory meanwhile: giving back the recovery data's pages takes tens of
    // milliseconds (at exit as well), which the flushes' wait for the disk
    // hides.
    static void CommitTask(void* context, int index) {
        ProtectRun& run = *static_cast<ProtectRun*>(context);
        const size_t f = static_cast<size_t>(index);
        if (f == run.temporaries.size()) {
            run.ReleaseStripeMemory();
            return;
        }
        if (!run.temporaries[f]->Commit(run.setPaths[f].GetText(), run.replace ? 1 : 0)) {
            const DWORD error = GetLastError();
            run.commitErrors[f] = error != 0 ? error : ERROR_IO_DEVICE;
        }
    }

    // Writes the packets that describe the set at the start of every file
    // and the recovery packets' heads, puts every file on the disk under
    // its name, and prints a line for each. 1 when the whole set stands.
    int FinishSet() {
        RecordChecksums();
        const int64_t volumeSize =
            static_cast<int64_t>(set->GetSetPacketsLength()) +
            slicesPerPiece * static_cast<int64_t>(set->GetRecoveryPacketLength());
        for (size_t f = 0; f < temporaries.size(); ++f) {
            TemporaryTarget& file = *temporaries[f];
            FileSink sink(file);
            int ok = file.SetPosition(0) && set->WriteSetPackets(sink);
            for (int k = 0; f > 0 && k < slicesPerPiece && ok; ++k) {
                const int e = static_cast<int>(f - 1) * slicesPerPiece + k;
                unsigned char head[kRecoverySliceHeadSize];
                set->FinishRecoverySlice(static_cast<uint32_t>(e),
                                         &recoveryHashes[static_cast<size_t>(e)], head);
                ok = file.SetPosition(PacketOffset(e)) && file.Write(head, sizeof head);
            }
            if (!ok) {
                PrintWithLastError(report, kSetWriteFailed, setPaths[f].GetText(), file.GetPath());
                return 0;
            }
        }
        char count[24];
        GetPieceCountText(pieceCount, count);
        char bytes[24];
        FormatByteCount(totalBytes, bytes);
        char size[24];
        commitErrors.assign(temporaries.size(), 0);
        pool.Run(&ProtectRun::CommitTask, this, static_cast<int>(temporaries.size()) + 1);
        int committed = 0;
        for (DWORD error : commitErrors) committed += error == 0 ? 1 : 0;
        for (size_t f = 0; f < temporaries.size(); ++f) {
            const char* const path = setPaths[f].GetText();
            if (commitErrors[f] != 0) {
                SetLastError(commitErrors[f]);
                PrintWithLastError(report, kSetRenameFailed, path);
                continue;
            }
            if (f == 0) {
                FormatByteCount(sliceSize, size);
                report.Print(kIndexWritten, path, count, static_cast<int>(sliceStates.size()),
                             size);
            } else {
                FormatByteCount(volumeSize, size);
                report.Print(kVolumeWritten, path, slicesPerPiece, size);
            }
        }
        if (committed < static_cast<int>(temporaries.size())) {
            if (committed > 0) report.Print(kProtectIncomplete, targetName.GetText(), count, bytes);
            return 0;
        }
        if (replace) RemoveOldVolumes();
        char protectedCount[24];
        GetPieceCountText(recoveryPieces, protectedCount);
        report.Print(kProtectDone, targetName.GetText(), count, bytes, protectedCount,
                     static_cast<int>(temporaries.size()));
        return 1;
    }

    // Frees the recovery data and the stripe buffers, which nothing uses
    // once the stripe loop ended.
    void ReleaseStripeMemory() {
        accumulators.clear();
        free(accumulatorMemory);
        accumulatorMemory = nullptr;
        stripeMemory.clear();
    }

    // ---- The run ------------------------------------------------------------

    // Allocates the recovery data of one pass. 0 after its line when the
    // memory is not there.
    int AllocateAccumulators() {
        accumulatorMemory = static_cast<unsigned char*>(
            malloc(static_cast<size_t>(passWidth) * static_cast<size_t>(recoverySlices)));
        if (accumulatorMemory == nullptr) {
            char bytes[24];
            FormatByteCount(passWidth * recoverySlices, bytes);
            report.Print(kSetNoMemory, targetName.GetText(), bytes);
            return 0;
        }
        for (int e = 0; e < recoverySlices; ++e) {
            accumulators.push_back(accumulatorMemory + static_cast<size_t>(e) * passWidth);
        }
        return 1;
    }

    int Run() {
        if (!Start()) return 0;
        OpenPieces();
        for (const Piece& piece : pieces) {
            if (piece.problem == kJoinTextCount) totalBytes += piece.size;
        }
        progress.StartPiece(targetName.GetText(), 2 * totalBytes);
        if (problems != 0 || totalBytes == 0) {
            // Nothing will be written: the check alone, so that one run
            // names every piece that is wrong.
            CheckPieces();
            if (!ReportPieces()) return 0;
            char count[24];
            GetPieceCountText(pieceCount, count);
            report.Print(kNothingToProtect, targetName.GetText(), count);
            return 1;
        }
        totalBytes = 0;
        if (!Plan()) return 0;
        if (problems != 0) {
            CheckPieces();
            return ReportPieces();
        }
        if (!RefuseExisting()) return 0;
        if (passes > 1) {
            CheckPieces();
            if (!ReportPieces()) return 0;
        } else {
            progressBytes += totalBytes;
        }
        if (!AllocateAccumulators()) return 0;
        if (!RunStripes()) return 0;
        return FinishSet();
    }

    const char* const scriptPath;
    const char* const outputFolder;
    const int recoveryPieces;
    const bool replace;
    const char* const version;
    const int64_t accumulatorBudget;
    const int tunedHashGroup;
    const int64_t stripeBudget;
    const PieceFolders& folders;
    CvkString targetName;
    int pieceCount = 0;
    FixedArray<Piece> pieces;
    int problems = 0;
    // The pieces whose copies a batch of CheckCopyTask reads, by index;
    // written by the caller between batches.
    std::vector<int> checkList;
    int64_t totalBytes = 0;
    int used = 0;

    // The plan: written before the loop, read-only afterwards.
    int64_t sliceSize = 0;
    int slicesPerPiece = 0;
    int recoverySlices = 0;
    int64_t passWidth = 0;
    int passes = 0;
    unsigned chunk = 0;
    int hashGroup = 1;       // pieces a hash task takes
    bool readAhead = false;  // the chunks read by tasks of their own, a step ahead
    std::vector<Piece*> order;
    std::unique_ptr<RecoverySet> set;
    std::vector<int> fileToPiece;  // the piece of each file of the set
    FixedArray<CvkString> setPaths;

    // Each slice's checksums: written by the hash task of its piece.
    std::vector<SliceState> sliceStates;
    // The band whose factors are prepared (-1: none); written by the caller
    // between batches, read by the tasks.
    int preparedBand = -1;
    std::vector<uint16_t> bandFactors;
    // One multiplier for each GF task of a step, used by that task alone.
    std::vector<std::unique_ptr<Gf16Multiplier>> multipliers;
    // The target list of each GF task's multiplier, by that task alone.
    std::vector<std::vector<void*>> targetLists;
    // The recovery data of the pass: each GF task writes its own sub-range
    // of all of them; the recovery hash and write tasks read the offsets the
    // last band finished, in a later step. Freed with the stripe buffers by
    // a task of the commit batch.
    unsigned char* accumulatorMemory = nullptr;
    std::vector<unsigned char*> accumulators;
    int64_t passStart = 0;
    std::vector<std::unique_ptr<unsigned char[]>> stripeMemory;
    // The packet MD5 of each recovery slice, by the hash task of its group.
    std::vector<MD5_CTX> recoveryHashes;
    std::vector<TemporaryTarget*> temporaries;
    // The error of each volume's first failed write (0: none), by the write
    // task of that volume; read by the caller between steps.
    std::vector<DWORD> writeErrors;
    // The set's file that could not be made or written (-1: none), whether
    // it could not be made, and the system's error; by the caller.
    int setFailure = -1;
    // The error of each file's commit (0: committed), by its commit task.
    std::vector<DWORD> commitErrors;
    bool setFailureCreating = false;
    DWORD setError = 0;

    WorkerPool pool;
    // The run's lines, on standard output.
    JoinReport report;
    JoinProgress progress;
    int64_t progressBytes = 0;
};

}  // namespace

int ProtectSplit(const ProtectRequest& request, const ProtectTuning& tuning) {
    ProtectRun run(request, tuning);
    return run.Run();
}
