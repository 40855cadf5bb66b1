#ifndef KERFCUT_APP_KERFJOIN_PIECEREADER_H
#define KERFCUT_APP_KERFJOIN_PIECEREADER_H

#include <vector>

class CvkWinReadableFile;

// Reads an open file in requests of kRequestBytes and gives its bytes in the
// caller's smaller blocks: a request per 4 KiB block cost the join's thread
// more than copying the bytes once more does, most of all under wine, where
// every request passes through its layer. The bytes, their order and the
// end are those of reading the file straight; a failed request fails the
// read that needed it, after the bytes before it were given.
//
// One thread uses a reader, for one file at a time; it is not copyable.
class PieceReader {
public:
    static const unsigned kRequestBytes = 64u << 10;

    // file: open for reading, and read by this reader alone until it is
    // done with it.
    explicit PieceReader(CvkWinReadableFile& file);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // As CvkWinReadableFile::Read: at most size bytes into buffer, the count
    // read, 0 at the end of the file, -1 when a read failed (the file's
    // error flag raised, the last error set).
    int Read(void* buffer, unsigned size);

private:
    CvkWinReadableFile& file_;
    std::vector<unsigned char> ahead_;
    unsigned next_ = 0;
    unsigned end_ = 0;
};

#endif
