#ifndef KERFCUT_APP_KERFJOIN_PIECESTREAM_H
#define KERFCUT_APP_KERFJOIN_PIECESTREAM_H

#include <stdint.h>

#include "platform/Platform.h"

struct JoinState;

// The rebuilt file onto standard output (-o -), once every piece and the
// whole file matched: what reached standard output cannot be taken back,
// so each block goes out only once it is found to be what the first read
// checked (JoinState::takenBlocks), and a failure says the output stops
// short. A reader that went away (a pipe closed) ends the run with no
// further line.
class PieceStream {
public:
    explicit PieceStream(JoinState& state) : state_(state) {}

    // The second read of a streaming run: each piece taken is read again
    // from its folder (JoinState::takenFolders), several blocks at a time on
    // threads of their own, and sent block by block, so that a piece changed
    // or replaced meanwhile ends the run before any of its changed bytes
    // went out. 1 when every byte went out; 0 after the run's last line, if
    // any.
    int Send();

    // Block index (from 0) of piece number, size bytes whose CRC-32 is crc,
    // read again from the copy shown as name, goes to out once it is
    // proven to hold the bytes the first read checked (a block of no bytes
    // proves that the piece ends there). 1 when it went out; 0 after the
    // run's last line when it differs or the write failed, or with no line
    // when out's reader went away.
    int SendBlock(HANDLE out, int number, uint32_t index, const unsigned char* bytes, unsigned size,
                  uint32_t crc, const char* name);

    // The run's last line when a piece fails while the file is streamed. 0.
    int Stop();

private:
    JoinState& state_;
};

#endif
