#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/CvkString.h"
#include "digest/DigestStage.h"
#include "digest/Md5.h"
#include "platform/Platform.h"
#include "tests/digest/TestMessage.h"

namespace {

// The digests a split of a message gives: one text per piece and the whole.
struct Digests {
    std::vector<std::string> pieces;
    std::string whole;
};

// Feeds message through the stage the way the split engine does: blocks of
// at most kBlockSize bytes that never cross a piece border, a piece end when
// a piece is full, and one more for a short last piece or an empty message.
Digests SplitThroughStage(int threads, const std::vector<unsigned char>& message,
                          size_t pieceLength) {
    DigestStage stage(threads);
    Digests result;
    CvkString text;
    size_t done = 0, inPiece = 0;
    while (done < message.size()) {
        size_t length = message.size() - done;
        if (length > DigestStage::kBlockSize) length = DigestStage::kBlockSize;
        if (length > pieceLength - inPiece) length = pieceLength - inPiece;
        unsigned char* block = stage.GetBlock();
        memcpy(block, message.data() + done, length);
        stage.Submit(block, static_cast<unsigned>(length));
        done += length;
        inPiece += length;
        if (inPiece == pieceLength) {
            stage.EndPiece(text);
            result.pieces.push_back(text.GetText());
            inPiece = 0;
        }
    }
    if (inPiece != 0 || message.empty()) {
        stage.EndPiece(text);
        result.pieces.push_back(text.GetText());
    }
    stage.EndRun(text);
    result.whole = text.GetText();
    return result;
}

// The same digests by plain MD5Update over each piece and the whole message.
std::string PlainDigest(const unsigned char* bytes, size_t length) {
    MD5_CTX context;
    MD5Init(&context);
    if (length > 0) MD5Update(&context, bytes, static_cast<unsigned>(length));
    unsigned char digest[16];
    MD5Final(digest, &context);
    return HexOf(digest);
}

Digests SplitPlainly(const std::vector<unsigned char>& message, size_t pieceLength) {
    Digests result;
    for (size_t start = 0; start < message.size() || start == 0; start += pieceLength) {
        size_t length = message.size() - start;
        if (length > pieceLength) length = pieceLength;
        result.pieces.push_back(PlainDigest(message.data() + start, length));
        if (message.empty()) break;
    }
    result.whole = PlainDigest(message.data(), message.size());
    return result;
}

// Ends the piece and the run of a stage that was given all of message as one
// piece: both digests must be the plain MD5 of message.
void ExpectOnePieceOf(DigestStage& stage, const std::vector<unsigned char>& message) {
    CvkString piece, whole;
    stage.EndPiece(piece);
    stage.EndRun(whole);
    const std::string expected = PlainDigest(message.data(), message.size());
    EXPECT_EQ(expected, piece.GetText()) << "the piece";
    EXPECT_EQ(expected, whole.GetText()) << "the whole";
}

const size_t kBlock = DigestStage::kBlockSize;
// Enough blocks that the stage's threads start and the ring wraps more
// than once.
const size_t kThreaded = (DigestStage::kInlineBlocks + DigestStage::kRingBlocks * 2) * kBlock;

struct SplitCase {
    const char* name;
    size_t messageLength;
    size_t pieceLength;
};

const SplitCase kSplitCases[] = {
    {"Empty", 0, 1 << 20},
    {"OneByte", 1, 1 << 20},
    {"BelowThreadStart", DigestStage::kInlineBlocks* kBlock - 1, 1 << 20},
    {"EndsAtPieceBorder", kThreaded, kThreaded / 3},
    {"OneByteBeyondPieceBorder", kThreaded + 1, kThreaded / 3},
    // Pieces that end inside a block and inside a 64-byte MD5 block.
    {"OddPieceLength", kThreaded + 777, 100003},
    // A piece end every few blocks keeps the caller waiting for the piece
    // digest over and over.
    {"ManySmallPieces", kThreaded, 3 * kBlock + 5},
    {"OneBlockPieces", kThreaded, kBlock},
};

class DigestStageSplit : public testing::TestWithParam<std::tuple<SplitCase, int>> {};

TEST_P(DigestStageSplit, EqualsPlainMd5OfEachPieceAndTheWhole) {
    const SplitCase& split = std::get<0>(GetParam());
    const std::vector<unsigned char> message = TestMessage(split.messageLength, 5);
    const Digests expected = SplitPlainly(message, split.pieceLength);
    const Digests got = SplitThroughStage(std::get<1>(GetParam()), message, split.pieceLength);
    EXPECT_EQ(expected.whole, got.whole);
    ASSERT_EQ(expected.pieces.size(), got.pieces.size());
    for (size_t i = 0; i < got.pieces.size(); i++) {
        EXPECT_EQ(expected.pieces[i], got.pieces[i]) << "piece " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Stage, DigestStageSplit,
                         testing::Combine(testing::ValuesIn(kSplitCases), testing::Values(0, 1, 2)),
                         [](const testing::TestParamInfo<std::tuple<SplitCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_Threads" +
                                    std::to_string(std::get<1>(info.param));
                         });

class DigestStageThreads : public testing::TestWithParam<int> {};

// Against md5sum itself: 1.5 MiB of TestMessage() cut into three 512 KiB
// pieces (the expected texts were taken with md5sum over the same bytes).
TEST_P(DigestStageThreads, GivesMd5sumDigests) {
    const Digests got = SplitThroughStage(GetParam(), TestMessage(3 << 19), 1 << 19);
    EXPECT_EQ("fb967041730f533890f412096258ce17", got.whole);
    ASSERT_EQ(3u, got.pieces.size());
    EXPECT_EQ("b76934bfb3f0769c5eb401cc245aeb1a", got.pieces[0]);
    EXPECT_EQ("6d6b846ac64e7b5ceaf656c7eaff4b5b", got.pieces[2]);
}

// A read that gives nothing or fails leaves its block unsubmitted: the next
// GetBlock gives the same block, and what the failed read left in it does
// not reach the digests.
TEST_P(DigestStageThreads, UnsubmittedBlockIsGivenAgainAndLeavesNoTrace) {
    const std::vector<unsigned char> message = TestMessage(kThreaded + 100, 8);
    DigestStage stage(GetParam());
    size_t done = 0;
    while (done < message.size()) {
        unsigned char* block = stage.GetBlock();
        memset(block, 0xEE, kBlock);  // a read that failed half-way
        ASSERT_EQ(block, stage.GetBlock());
        stage.Submit(block, 0);
        ASSERT_EQ(block, stage.GetBlock());
        size_t length = message.size() - done;
        if (length > kBlock) length = kBlock;
        memcpy(block, message.data() + done, length);
        stage.Submit(block, static_cast<unsigned>(length));
        done += length;
    }
    ExpectOnePieceOf(stage, message);
}

// A block other than the one GetBlock gave (another buffer, a pointer into
// the block, the block submitted before) or more than a block's bytes is
// refused with nothing submitted, before and after the threads start; the
// block stays the caller's.
TEST_P(DigestStageThreads, RefusesForeignBlockAndOversizeLength) {
    const std::vector<unsigned char> message = TestMessage(kThreaded, 11);
    const size_t blocks = message.size() / kBlock;
    DigestStage stage(GetParam());
    static unsigned char foreign[DigestStage::kBlockSize + 1];
    unsigned char* previous = nullptr;
    for (size_t i = 0; i < blocks; i++) {
        unsigned char* block = stage.GetBlock();
        memcpy(block, message.data() + i * kBlock, kBlock);
        if (i == 3 || i == DigestStage::kInlineBlocks + 3) {
            memcpy(foreign, block, kBlock);
            const struct {
                const char* name;
                unsigned char* block;
                unsigned length;
            } refused[] = {
                {"another buffer", foreign, static_cast<unsigned>(kBlock)},
                {"another buffer, nothing", foreign, 0},
                {"inside the block", block + 1, 1},
                {"the block before", previous, static_cast<unsigned>(kBlock)},
                {"one byte too many", block, static_cast<unsigned>(kBlock) + 1},
            };
            for (const auto& r : refused) {
                // Before the threads start every block is the same slot.
                if (r.block == block && r.length <= kBlock) continue;
                SetLastError(ERROR_SUCCESS);
                EXPECT_EQ(0, stage.Submit(r.block, r.length)) << r.name;
                EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError()) << r.name;
            }
            ASSERT_EQ(block, stage.GetBlock());
        }
        ASSERT_EQ(1, stage.Submit(block, static_cast<unsigned>(kBlock)));
        previous = block;
    }
    ExpectOnePieceOf(stage, message);
}

// A run that fails in the middle of a piece leaves the stage with blocks in
// flight and a block taken but not submitted; it must stop its threads and
// go without waiting for digests nobody asks for.
TEST_P(DigestStageThreads, StopsWithBlocksInFlightMidPiece) {
    const std::vector<unsigned char> message = TestMessage(kThreaded, 9);
    for (size_t stopAfter :
         {size_t(1), size_t(DigestStage::kInlineBlocks + 1), kThreaded / kBlock}) {
        DigestStage stage(GetParam());
        CvkString text;
        for (size_t i = 0; i < stopAfter; i++) {
            unsigned char* block = stage.GetBlock();
            memcpy(block, message.data() + i * kBlock, kBlock);
            stage.Submit(block, static_cast<unsigned>(kBlock));
            if (i == DigestStage::kInlineBlocks + 10) stage.EndPiece(text);
        }
        stage.GetBlock();
    }
}

INSTANTIATE_TEST_SUITE_P(Stage, DigestStageThreads, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Threads" + std::to_string(info.param);
                         });

}  // namespace

namespace {

// Submits bytes in blocks of at most kBlockSize.
void SubmitAll(DigestStage& stage, const std::vector<unsigned char>& bytes) {
    for (size_t done = 0; done < bytes.size(); done += kBlock) {
        const size_t length = bytes.size() - done < kBlock ? bytes.size() - done : kBlock;
        unsigned char* block = stage.GetBlock();
        memcpy(block, bytes.data() + done, length);
        stage.Submit(block, static_cast<unsigned>(length));
    }
}

// A copy of a piece read and then abandoned (it did not match, and another
// copy is read in its place) leaves no trace in either digest: not in the
// first piece, not later, short or long enough to start the threads, after
// its piece digest was taken or before, and also twice in a row.
TEST_P(DigestStageThreads, RestartedPieceLeavesNoTrace) {
    const std::vector<unsigned char> first = TestMessage(kThreaded / 2 + 5, 21);
    const std::vector<unsigned char> second = TestMessage(kThreaded / 2 + 77, 22);
    const std::vector<unsigned char> shortCopy = TestMessage(1000, 23);
    const std::vector<unsigned char> longCopy = TestMessage(kThreaded, 24);
    DigestStage stage(GetParam());
    CvkString piece1, piece2, whole, abandoned;
    stage.KeepWholeDigest();
    SubmitAll(stage, shortCopy);
    stage.ForgetSinceKept();
    SubmitAll(stage, first);
    stage.EndPiece(piece1);
    stage.KeepWholeDigest();
    SubmitAll(stage, longCopy);
    stage.EndPiece(abandoned);  // a copy is checked at its end, then forgotten
    stage.ForgetSinceKept();
    SubmitAll(stage, shortCopy);
    stage.ForgetSinceKept();
    SubmitAll(stage, second);
    stage.EndPiece(piece2);
    stage.EndRun(whole);
    std::vector<unsigned char> both(first);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(PlainDigest(first.data(), first.size()), piece1.GetText());
    EXPECT_EQ(PlainDigest(second.data(), second.size()), piece2.GetText());
    EXPECT_EQ(PlainDigest(both.data(), both.size()), whole.GetText());
}

}  // namespace
