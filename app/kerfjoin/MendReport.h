#ifndef KERFCUT_APP_KERFJOIN_MENDREPORT_H
#define KERFCUT_APP_KERFJOIN_MENDREPORT_H

#include <string>

class SplitMender;
struct JoinState;
struct MendPiece;

// The lines of a run that mends a split, in the run's report: why a set
// cannot mend it, a mended piece that is not what its records say, and
// what each mended piece was and how it was mended. The mending join, the
// repair and the mended stream all print them so.
class MendReport {
public:
    explicit MendReport(JoinState& state) : state_(state) {}

    // The line of a split that the set cannot mend.
    void PrintFailure(const SplitMender& mender, const char* set);

    // Checks a piece as mended or read again: its MD5 against its checksum
    // file and the set's record. 1 when both agree (or are absent), 0 after
    // its line (none when quiet).
    int CheckDigest(const MendPiece& piece, const char* digest, const std::string& setRecord,
                    bool quiet = false);

    // The line of piece p after it was written as mended: for a mended one
    // what it was and what was rebuilt; for any other, when every line is
    // wanted (all), its line as the join gives it.
    void PrintOutcome(const SplitMender& mender, int p, bool all);

    // The line of mended piece p under name: what it was, and how it was
    // mended (slices taken from other copies, cut back to the set's length,
    // or slices rebuilt); written adds that --repair put it in place.
    void PrintMendedPiece(const SplitMender& mender, int p, const char* name, bool written);

    // The name a mended piece's lines give it: as the search showed it, or
    // its own name when no copy was found.
    static const char* ShownName(const MendPiece& piece);

private:
    JoinState& state_;
};

#endif
