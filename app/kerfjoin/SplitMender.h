#ifndef KERFCUT_APP_KERFJOIN_SPLITMENDER_H
#define KERFCUT_APP_KERFJOIN_SPLITMENDER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/Platform.h"
#include "recovery/RecoveryMatrix.h"

class PieceFolders;
class RecoveryLookup;
class WorkerPool;
struct MendPassSource;
struct RecoveryFileRecord;

// One piece of a split as the join found it.
struct MendPiece {
    std::string name;  // the piece's name, code page 932
    std::string path;  // the copy taken or found; empty when none was
    // The other copies found in the folders, in their order, whose intact
    // slices stand in for those the first copy lost.
    std::vector<std::string> copies;
    std::string shown;     // the piece as its lines name it
    bool missing = false;  // no copy in any folder
    bool failed = false;   // a copy, but not one that matched
    std::string digest;    // the MD5 of the copy read, in hex; empty when none was read
    std::string recorded;  // the MD5 its checksum file records, in hex; empty when none
    // Taken as intact without being read, when its length is the set's
    // record: the join checks its MD5 as it writes it.
    bool trusted = false;
};

// Why a split cannot be mended.
enum MendFailure {
    kMendPossible = 0,
    kMendTooFewSlices,  // fewer sound recovery slices than lost slices
    kMendSingular,      // enough, but no choice of them solves the system
    kMendTooManyLost,   // above kRecoveryMaxLostSlices lost slices
    kMendNotInSet,      // a piece missing or damaged that the set does not protect
    kMendUnusableSet,   // a slice size the mender does not take
    kMendNoMemory,
    kMendReadFailed,  // a file read failed midway
};

// Rebuilds the lost and damaged pieces of a split from its recovery set, in
// three steps:
//  1. Plan: finds every file of the set (the pieces, and any other file of
//     the set by its name in the folders), the intact slices of each (a
//     piece whose MD5 is the set's record is intact whole; any other is
//     checked slice by slice, CRC32 then MD5, at the slices' fixed offsets,
//     so a damaged piece still gives its good slices and a short one loses
//     its tail, and a slice its first copy lost is taken from another copy
//     of the piece that holds it intact), the recovery slices whose packets
//     are sound, and solves for the lost slices;
//  2. Rebuild: one read of the present slices and the chosen recovery
//     slices, in bands that keep their share of the lost slices in cache,
//     on every processor; in passes over sub-ranges of every slice when the
//     lost data does not fit in memory (each pass's result put into the
//     caller's scratch file, beyond the end of what it will hold) or when a
//     sink takes each pass's result; the CRC32 of every present slice read
//     checked against the set's record on the way;
//  3. ReadPiece: a mended piece's bytes, in any order, from its file where
//     its slices are intact and from the rebuilt data where they were lost,
//     up to the length the set records for it.
// The caller checks each mended piece against its checksum file and the
// set's MD5 (GetRecordedMd5): the mender trusts nothing but what it checked.
//
// Not copyable; one thread calls it (its passes run on threads of their
// own, each on its own part of the data).
class SplitMender {
public:
    SplitMender(const RecoveryLookup& lookup, const PieceFolders& folders,
                const std::vector<MendPiece>& pieces);
    SplitMender(const SplitMender&) = delete;
    SplitMender& operator=(const SplitMender&) = delete;
    ~SplitMender();

    // Step 1. Returns 1 when the lost slices can be rebuilt (none lost
    // included); 0 with GetFailure() telling why.
    int Plan();
    MendFailure GetFailure() const { return failure_; }
    // After Plan: the input slices lost, and the sound recovery slices
    // found (all of them checked when Plan could not mend, so that the
    // report says how many more are needed).
    uint32_t GetLostSlices() const { return static_cast<uint32_t>(lost_.size()); }
    uint32_t GetSoundRecoverySlices() const { return static_cast<uint32_t>(sound_.size()); }
    // The slices each piece of the set takes and how many of them were lost
    // (0 and 0 for a piece the set does not hold).
    uint32_t GetPieceSlices(int piece) const;
    uint32_t GetPieceLostSlices(int piece) const;
    // The intact slices of a piece taken from a copy other than the first.
    uint32_t GetPieceCopiedSlices(int piece) const;
    // Checks every recovery slice of the set, for its health: marks each
    // recovery file that holds an unsound one (RecoveryLookup). Returns the
    // number of sound recovery slices.
    uint32_t CheckAllRecoverySlices(RecoveryLookup& lookup);
    // The slices per piece of the set (the most any piece takes), for
    // "can mend N pieces".
    uint32_t GetMostSlicesOfAPiece() const;

    // Step 2, after a successful Plan. scratch: a file open for writing and
    // reading (the temporary target), whose bytes from scratchBase on the
    // mender may use while the lost data does not fit in memory. Returns 1,
    // or 0 with GetFailure() (and the last error for a read or write).
    //
    // The passes check the CRC32 of every present slice they read against
    // the set's record: a slice taken as intact unread (a piece trusted by
    // its length) that is not is lost too, and the lost slices are solved
    // for and rebuilt again (GetDamageRounds), or Rebuild fails as Plan
    // would have when the set cannot mend that much.
    //
    // sink, when given, is called after each pass with the pass's range of
    // every slice ([start, start + width)) and where that range of each
    // lost slice lies (lost[j] for the j-th lost slice), so that the caller
    // writes the rebuilt bytes while the next pass is computed; the passes
    // are then several even when the lost data fits in memory. A sink
    // returns 1, or 0 (the last error set) to end the rebuild, which then
    // returns 0 with no failure of its own.
    typedef int (*RebuildSink)(void* context, uint64_t start, uint64_t width,
                               unsigned char* const* lost);
    int Rebuild(HANDLE scratch, int64_t scratchBase, RebuildSink sink = nullptr,
                void* context = nullptr);
    // The rebuilds done again because a slice taken as intact was not.
    int GetDamageRounds() const { return rounds_; }
    // After Plan: the piece that the lost slice numbered lost (in
    // GetLostSlices' order) belongs to, with the offset of the slice in it
    // in offset; -1 for a slice of a file of the set that is no piece.
    int GetLostSlicePlace(uint32_t lost, int64_t& offset) const;
    // Whether the byte at offset of piece is one the mender rebuilds.
    bool IsRebuilt(int piece, int64_t offset) const;
    uint64_t GetSliceSize() const;
    // After a successful Plan: whether Rebuild keeps the rebuilt data in
    // memory, in one pass, with no use of its scratch file.
    bool FitsInMemory() const;
    // The most bytes of rebuilt data (and syndromes) held in memory at once;
    // 128 MiB unless set, before Rebuild, to a smaller figure (at least 64).
    void SetMemoryBudget(uint64_t bytes) { memoryBudget_ = bytes; }

    // Step 3: the length of the piece as mended (the set's record; for a
    // piece the set does not hold, its file's size), and length bytes of it
    // from offset into buffer. 1, or 0 when a read failed (the last error
    // tells why).
    int64_t GetPieceLength(int piece) const;
    int ReadPiece(int piece, int64_t offset, unsigned char* buffer, unsigned length);
    // Closes the files the mender holds open, so that they can be renamed
    // over; a later ReadPiece opens them again.
    void CloseFiles();
    // The MD5 the set records for the piece, in hex; empty for a piece it
    // does not hold.
    std::string GetRecordedMd5(int piece) const;
    // Whether the piece needs mending: missing, failed, or not what the set
    // records.
    bool NeedsMending(int piece) const;

private:
    // One file of the set, in the Main packet's order.
    struct SetFile {
        const RecoveryFileRecord* record = nullptr;
        std::string path;  // empty when no copy was found
        // Copies beyond path, and for each slice the copy it is taken from
        // (0 for path, c for copies[c - 1]), for an intact one.
        std::vector<std::string> copies;
        std::vector<uint8_t> from;
        int piece = -1;  // the piece it is, or -1 for a file of the set that is none
        uint32_t firstSlice = 0;
        uint32_t sliceCount = 0;
        std::vector<bool> intact;
        // Whether the piece is to be mended: it is not known to be what the
        // set records (its MD5 differs, or it was not read and its length
        // differs).
        bool mend = true;
        // By copy (0 for path): opened on first read.
        std::vector<HANDLE> handles;
    };

    int Fail(MendFailure failure);
    void FindFiles();
    void FindOtherFile(SetFile& file);
    int SurveyFile(SetFile& file);
    // Reads the recovery slices in the set's order, from the one after the
    // last checked, until count are sound or none is left.
    void CheckRecoverySlices(size_t count);
    int ChooseAndSolve();
    HANDLE OpenFile(SetFile& file, size_t copy);
    // The path of the copy that slice of file is taken from.
    static const char* PathOfSlice(const SetFile& file, uint32_t slice);
    // Reads length bytes at offset of the set file at position; bytes past
    // its end read as zeros.
    int ReadSetFile(SetFile& file, uint64_t offset, unsigned char* buffer, unsigned length);
    // The bytes of every slice one rebuild pass takes: the whole slice when
    // the lost data fits in the memory budget.
    uint64_t GetPassWidth() const;
    // Whether the lost slices are rebuilt through their syndromes, rather
    // than with each present slice's factors folded into one matrix.
    bool ViaSyndromes() const;
    // One rebuild: 1, 0 as Rebuild, or 2 when slices taken as intact were
    // found damaged and the lost slices were solved for again.
    int RebuildOnce(HANDLE scratch, int64_t scratchBase, RebuildSink sink, void* context);
    // Solves again after slices were found lost: 1, or 0 with the failure.
    int Replan();
    // Fills lost_ and lostIndex_ (sized already) from the files' intact
    // slices.
    void CountLost();
    // The regions every pass applies to the lost slices, with their factors.
    // The folding runs on pool.
    void GatherSources(bool viaSyndromes, WorkerPool& pool,
                       std::vector<MendPassSource>& sources) const;

    const RecoveryLookup& lookup_;
    const PieceFolders& folders_;
    const std::vector<MendPiece>& pieces_;
    MendFailure failure_;
    uint64_t sliceSize_;
    std::vector<SetFile> files_;
    std::vector<int> pieceFile_;  // by piece: its position in files_, or -1
    std::vector<int> lost_;       // the lost input slices, in order
    std::vector<int> lostIndex_;  // by input slice: its place in lost_, or -1
    std::vector<size_t> sound_;   // the sound recovery slices, by place in the set's list
    std::vector<uint32_t> soundExponents_;
    size_t checked_;  // recovery slices of the set's list checked so far
    std::vector<bool> exponentSeen_;
    RecoveryMatrix matrix_;
    // The rebuilt lost slices: in memory (one buffer each) after a single
    // pass; otherwise in the scratch file, slice j at scratchBase_ + j ×
    // slice size.
    std::vector<unsigned char*> rebuilt_;
    HANDLE scratch_;
    int64_t scratchBase_;
    uint64_t memoryBudget_;
    int rounds_;
};

#endif
