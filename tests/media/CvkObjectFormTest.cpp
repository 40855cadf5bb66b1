// The byte forms of strings and buffers on streams: what Store puts, what Load
// accepts, how Load asks for the bytes, and that a failed Load keeps the
// object as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "core/CvkString.h"
#include "media/CvkMemoryBuffer.h"
#include "media/CvkWinFile.h"
#include "tests/TempDirectory.h"
#include "tests/media/MediaTestHelpers.h"

namespace {

std::string Count(int value) {
    const unsigned v = static_cast<unsigned>(value);
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    return std::string(bytes, 4);
}

// Bytes 'a', 'b', ... 'z', 'a', ... : no 0 among them.
std::string Letters(int length) {
    std::string text(static_cast<size_t>(length), 'a');
    for (int i = 0; i < length; ++i) text[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    return text;
}

// 0, 1, 2, ... (mod 251): every byte value but a few, 0 included.
std::string Counting(int length) {
    std::string bytes(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    return bytes;
}

// A stream that hands out the bytes it was given and records the length of
// every Output asked of it.
class RecordingSource : public CvkOutputStream {
public:
    explicit RecordingSource(std::string bytes) : bytes_(std::move(bytes)) {}

    int Output(void* buffer, int length) override {
        asked.push_back(length);
        const size_t left = bytes_.size() - taken_;
        const size_t n = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
        memcpy(buffer, bytes_.data() + taken_, n);
        taken_ += n;
        return static_cast<int>(n);
    }

    std::vector<int> asked;

private:
    std::string bytes_;
    size_t taken_ = 0;
};

// A stream that keeps what is put into it, up to a limit, and records the
// length of every Input given to it.
class RecordingSink : public CvkInputStream {
public:
    explicit RecordingSink(size_t limit = std::numeric_limits<size_t>::max()) : limit_(limit) {}

    int Input(const void* data, int length) override {
        given.push_back(length);
        const size_t room = limit_ - bytes.size();
        const size_t n = static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
        bytes.append(static_cast<const char*>(data), n);
        return static_cast<int>(n);
    }

    std::string bytes;
    std::vector<int> given;

private:
    size_t limit_;
};

}  // namespace

// ---- String form -----------------------------------------------------------

TEST(CvkStringForm, StoreAndLoadRoundTrip) {
    struct Case {
        const char* text;
        std::string form;
    };
    const Case cases[] = {
        {"", std::string("\0\0\0\x01\0", 5)},
        {"abc", Count(4) + std::string("abc\0", 4)},
        {"\x82\xA0\x82\xA2", std::string("\0\0\0\x05\x82\xA0\x82\xA2\0", 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CvkString text(c.text);
        CvkMemoryBuffer stream;
        EXPECT_EQ(1, text.Store(stream));
        EXPECT_EQ(c.form, Content(stream));

        // Load stops at the end of the form.
        stream.Input("\x99", 1);
        CvkString loaded("old text");
        EXPECT_EQ(1, loaded.Load(stream));
        EXPECT_STREQ(c.text, loaded.GetText());
        EXPECT_EQ(static_cast<int>(c.form.size()), OutputPosition(stream));
    }
}

TEST(CvkStringForm, StoreReportsAStreamThatTakesTooFew) {
    CvkString text("abc");
    RecordingSink sink(6);
    EXPECT_EQ(0, text.Store(sink));
    EXPECT_EQ((std::vector<int>{4, 4}), sink.given);
}

// The text is asked for in chunks of 256, then 25600, then 1 MiB, each never
// more than the bytes still missing; a count beyond the stream's end costs one
// chunk, not the count.
TEST(CvkStringForm, LoadAsksForTheTextInGrowingChunks) {
    struct Case {
        const char* name;
        int count;
        int bytesGiven;  // text bytes in the stream, the final 0 included
        std::vector<int> asked;
        int result;
    };
    const Case cases[] = {
        {"count 300", 300, 300, {4, 256, 44}, 1},
        {"count 256", 256, 256, {4, 256}, 1},
        {"count 30000", 30000, 30000, {4, 256, 25600, 4144}, 1},
        {"count 1100000", 1100000, 1100000, {4, 256, 25600, 1048576, 25568}, 1},
        {"count 2^31-1 on 10 bytes", std::numeric_limits<int>::max(), 10, {4, 256}, 0},
        {"count 2^31-1 on 30000 bytes",
         std::numeric_limits<int>::max(),
         30000,
         {4, 256, 25600, 1048576},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Letters(c.bytesGiven - 1);
        RecordingSource source(Count(c.count) + text + std::string(1, '\0'));
        CvkString loaded("old");
        EXPECT_EQ(c.result, loaded.Load(source));
        EXPECT_EQ(c.asked, source.asked);
        EXPECT_EQ(c.result ? text : std::string("old"), loaded.GetText());
    }
}

TEST(CvkStringForm, LoadOfABadFormFailsAndKeepsTheText) {
    std::string zeroInFirstChunk = Letters(299) + std::string(1, '\0');
    zeroInFirstChunk[100] = '\0';
    std::string zeroInLastChunk = Letters(299) + std::string(1, '\0');
    zeroInLastChunk[290] = '\0';
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"0 inside the text", Count(4) + std::string("a\0c\0", 4)},
        {"no final 0", Count(3) + "abc"},
        {"no final 0, 0 before the end", Count(3) + std::string("a\0c", 3)},
        {"count 1 without the 0", Count(1) + "a"},
        {"0 in a full first chunk", Count(300) + zeroInFirstChunk},
        {"0 inside the last chunk", Count(300) + zeroInLastChunk},
        {"no final 0 after a full chunk", Count(300) + Letters(300)},
        {"negative count", Count(-2) + "abc"},
        {"count 0", std::string("\0\0\0\0\0", 5)},
        {"fewer than 4 bytes", std::string("\0\0\x01", 3)},
        {"nothing at all", ""},
        {"stream ends before the count", Count(10) + "abc"},
        {"stream ends after a full chunk", Count(1000) + Letters(256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvkMemoryBuffer stream;
        Hold(stream, c.stream);
        CvkString loaded("old text");
        EXPECT_EQ(0, loaded.Load(stream));
        EXPECT_STREQ("old text", loaded.GetText());
    }
}

// ---- Buffer form ------------------------------------------------------------

TEST(CvkBufferForm, MemoryBufferStoreAndLoadRoundTrip) {
    struct Case {
        const char* name;
        std::string content;
        std::string form;
    };
    const Case cases[] = {
        {"01 02 03", "\x01\x02\x03", std::string("\0\0\0\x03\x01\x02\x03", 7)},
        {"empty", "", std::string(4, '\0')},
        {"with 0 bytes", std::string("\0a\0", 3), std::string("\0\0\0\x03\0a\0", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvkMemoryBuffer original;
        Hold(original, c.content);
        CvkMemoryBuffer stream;
        EXPECT_EQ(1, original.Store(stream));
        EXPECT_EQ(c.form, Content(stream));

        CvkMemoryBuffer fresh;
        EXPECT_EQ(1, fresh.Load(stream));
        EXPECT_EQ(c.content, Content(fresh));
        EXPECT_EQ(static_cast<int>(c.content.size()), InputPosition(fresh));
        EXPECT_EQ(0, OutputPosition(fresh));

        // A buffer that held more, with its positions elsewhere, is replaced:
        // the content starts at byte 0.
        stream.OutputSide().SetPosition(0);
        CvkMemoryBuffer used;
        Hold(used, "previous content");
        used.InputSide().SetPosition(9);
        used.OutputSide().SetPosition(4);
        EXPECT_EQ(1, used.Load(stream));
        EXPECT_EQ(c.content, Content(used));
        EXPECT_EQ(static_cast<int>(c.content.size()), InputPosition(used));
        EXPECT_EQ(0, OutputPosition(used));
    }
}

TEST(CvkBufferForm, LoadAsksForTheContentInChunksOf4096) {
    struct Case {
        const char* name;
        int length;
        int bytesGiven;
        std::vector<int> asked;
        int result;
    };
    const Case cases[] = {
        {"length 0", 0, 0, {4}, 1},
        {"length 4096", 4096, 4096, {4, 4096}, 1},
        {"length 5000", 5000, 5000, {4, 4096, 904}, 1},
        {"length 2^31-1 on 5000 bytes", std::numeric_limits<int>::max(), 5000, {4, 4096, 4096}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = Counting(c.bytesGiven);
        RecordingSource source(Count(c.length) + content);
        CvkMemoryBuffer loaded;
        Hold(loaded, "old");
        EXPECT_EQ(c.result, loaded.Load(source));
        EXPECT_EQ(c.asked, source.asked);
        EXPECT_EQ(c.result ? content : std::string("old"), Content(loaded));
    }
}

TEST(CvkBufferForm, LoadOfABadFormFailsAndKeepsTheBuffer) {
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"negative length", Count(-1) + "abc"},
        {"fewer than 4 bytes", std::string("\0\0", 2)},
        {"nothing at all", ""},
        {"stream ends before the length", Count(5) + "abc"},
        {"stream ends after a full chunk", Count(5000) + Counting(4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvkMemoryBuffer stream;
        Hold(stream, c.stream);
        CvkMemoryBuffer loaded;
        Hold(loaded, "previous");
        loaded.InputSide().SetPosition(5);
        loaded.OutputSide().SetPosition(2);
        EXPECT_EQ(0, loaded.Load(stream));
        EXPECT_EQ("previous", Content(loaded));
        EXPECT_EQ(5, InputPosition(loaded));
        EXPECT_EQ(2, OutputPosition(loaded));
    }
}

// Fewer than 4 bytes of a count must never read as a valid count, whatever
// the value held before and whatever the host's byte order.
TEST(CvkBufferForm, AShortCountIsNegativeWhateverThePreset) {
    for (int preset : {-1, 0, 0x7FFFFFFF}) {
        SCOPED_TRACE(preset);
        CvkMemoryBuffer stream;
        Hold(stream, std::string("\0\x05", 2));
        int value = preset;
        stream.OutputInt32(value);
        EXPECT_LT(value, 0);
    }
}

// ---- Windows file form ------------------------------------------------------

class CvkWinFileForm : public ::testing::Test {
protected:
    TempDirectory dir_;
};

TEST_F(CvkWinFileForm, StorePutsTheLengthAndTheWholeFileThroughSmallTransfers) {
    const std::string content = Counting(3000);
    WriteWholeFile(dir_.Path("f.bin"), content);
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(dir_.Path("f.bin").c_str()));
    file.InputSide().SetPosition(7);
    file.OutputSide().SetPosition(2500);

    RecordingSink sink;
    EXPECT_EQ(1, file.Store(sink));
    EXPECT_EQ(Count(3000) + content, sink.bytes);
    EXPECT_EQ((std::vector<int>{4, 1024, 1024, 952}), sink.given);
    EXPECT_EQ(7, InputPosition(file));
    EXPECT_EQ(2500, OutputPosition(file));

    // What a file stores, a memory buffer loads.
    CvkMemoryBuffer stream;
    EXPECT_EQ(1, file.Store(stream));
    CvkMemoryBuffer loaded;
    EXPECT_EQ(1, loaded.Load(stream));
    EXPECT_EQ(content, Content(loaded));
}

TEST_F(CvkWinFileForm, StoreOfAnEmptyFilePutsOnlyTheLength) {
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(dir_.Path("empty.bin").c_str()));
    RecordingSink sink;
    EXPECT_EQ(1, file.Store(sink));
    EXPECT_EQ(Count(0), sink.bytes);
}

TEST_F(CvkWinFileForm, StoreFailsWhenTheStreamTakesTooFewOrTheFileIsClosed) {
    WriteWholeFile(dir_.Path("f.bin"), Counting(3000));
    CvkWinFile file;
    ASSERT_EQ(1, file.Open(dir_.Path("f.bin").c_str()));
    RecordingSink full(2000);
    EXPECT_EQ(0, file.Store(full));
    EXPECT_EQ((std::vector<int>{4, 1024, 1024}), full.given);

    // A closed file has no length to put: the count -1 goes out, which no Load
    // accepts, and the result says the form is not there.
    file.Close();
    RecordingSink sink;
    EXPECT_EQ(0, file.Store(sink));
    EXPECT_EQ(Count(-1), sink.bytes);
}

// The loaded content goes in at the file's input position: a file at 0 ends
// as exactly the content, whatever it held; one at p receives it at p.
TEST_F(CvkWinFileForm, LoadPutsTheContentAtTheInputPosition) {
    struct Case {
        const char* name;
        int inputPosition;
        std::string fileAfter;
    };
    const std::string content = Counting(5000);
    const Case cases[] = {
        {"input position 0", 0, content},
        {"input position 4", 4, std::string(4, '\0') + content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(dir_.Path("f.bin"), "0123456789");
        {
            CvkWinFile file;
            ASSERT_EQ(1, file.Open(dir_.Path("f.bin").c_str()));
            file.InputSide().SetPosition(c.inputPosition);
            file.OutputSide().SetPosition(6);
            CvkMemoryBuffer stream;
            Hold(stream, Count(5000) + content);
            EXPECT_EQ(1, file.Load(stream));
            EXPECT_EQ(static_cast<int>(c.fileAfter.size()), file.GetSize());
            EXPECT_EQ(c.inputPosition + 5000, InputPosition(file));
            EXPECT_EQ(6, OutputPosition(file));
        }
        EXPECT_EQ(c.fileAfter, ReadWholeFile(dir_.Path("f.bin")));
    }
}

TEST_F(CvkWinFileForm, AFailedLoadLeavesTheFileUntouched) {
    WriteWholeFile(dir_.Path("f.bin"), "0123456789");
    {
        CvkWinFile file;
        ASSERT_EQ(1, file.Open(dir_.Path("f.bin").c_str()));
        CvkMemoryBuffer stream;
        Hold(stream, Count(5000) + Counting(4999));
        EXPECT_EQ(0, file.Load(stream));
        EXPECT_EQ(10, file.GetSize());
    }
    EXPECT_EQ("0123456789", ReadWholeFile(dir_.Path("f.bin")));
}
