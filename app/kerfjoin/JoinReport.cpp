/*
 * Prints the report and error lines of a join from one table of formats, indexed by JoinText. A
 * single piece line can stay open between calls: OpenPieceLine starts it, PrintProgressDots adds
 * to it, and the next PrintJoinText either completes it or ends it and starts a new line.
 * PrintJoinError takes its texts from the same table but writes to standard error and leaves that
 * state alone. The last functions give callers fragments to pass as arguments to those formats.
 */
#include "app/kerfjoin/JoinReport.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/CvkString.h"

namespace {

// In the order of JoinText.
// clang-format off
const char* const kJoinTexts[] = {
    "kerfjoin: an argument holds a character that cannot reach it (%s)\n",
    "kerfjoin: unknown option %s\n",
    "kerfjoin: one script only, not also %s\n",
    "kerfjoin: no script given\n",
    "Try 'kerfjoin --help'.\n",
    "%s: cannot be read (%s)\n",
    "%s: not a restore script that kerfcut writes, %s\n",
    "%s: not read (it %s)\n",
    "%s: not read (over 64 MiB, too large to be a restore script)\n",
    "%s: FAILED (a folder of that name exists); nothing written\n",
    "%s: FAILED (the file exists; --force replaces it); nothing written\n",
    "%s: FAILED (the target exists (a link that points nowhere); --force replaces it); nothing written\n",
    "%s: FAILED (no temporary file can be made beside it: %s); nothing written\n",
    "%s: an earlier run left its temporary file %s; delete it unless a kerfjoin still runs\n",
    "%s: earlier runs left %d temporary files, %s to %s; delete them unless a kerfjoin still runs\n",
    "%s: OK\n",
    "%s: no checksum file\n",
    "%s: MISSING\n",
    "%s: FAILED (cannot be opened: %s)\n",
    "%s: FAILED (cannot be read: %s)\n",
    "%s: FAILED (its checksum file cannot be read: %s)\n",
    "%s: FAILED (its checksum file is over 64 KiB, too large to be a checksum file)\n",
    "%s: FAILED (its checksum file is not one that kerfcut writes)\n",
    "%s: FAILED (its checksum file is for %s)\n",
    "%s: FAILED (MD5 %s, its checksum file records %s)\n",
    "%s: FAILED (cannot write %s: %s); nothing written\n",
    "%s: FAILED (it %s)%s\n",
    "%s: FAILED (its checksum file %s)%s\n",
    "%s: FAILED (%s: %d missing, %d failed)%s\n",
    "%s: FAILED (%s, %s bytes, MD5 %s, the script records %s%s%s)%s\n",
    "%s: FAILED (%s, %s bytes, MD5 %s; the file appeared meanwhile: %s); nothing written\n",
    "%s: FAILED (%s, %s bytes, MD5 %s; cannot rename the temporary file to it: %s); nothing written\n",
    "%s: OK (%s, %s bytes, MD5 %s)\n",
    "%s: OK (%s, %s bytes, MD5 %s), written to %s\n",
    "; nothing written",
    "; the script does not list ",
    "1 piece",
    "%d pieces",
    "is not a regular file",
    "is the temporary file being written",
    "is the restore script",
    "%s: ",
    ".",
    " ",
};
// clang-format on

static_assert(sizeof kJoinTexts / sizeof kJoinTexts[0] == kJoinTextCount,
              "one text for each JoinText");

// The piece line a terminal shows while its piece is read, open from
// OpenPieceLine to the next PrintJoinText.
struct OpenPieceLineState {
    bool open = false;
    bool dotted = false;  // a dot is on it
    CvkString name;
};

// The one line state that all printing functions share, constructed on first use.
OpenPieceLineState& OpenLine() {
    static OpenPieceLineState line;
    return line;
}

}  // namespace

// The arguments must match the conversions of the chosen format in number, type and order, since
// the format is looked up at run time. An int is the last named parameter because va_start needs a
// type that argument promotion leaves unchanged.
void PrintJoinText(int text, ...) {
    va_list arguments;
    va_start(arguments, text);
    const char* format = kJoinTexts[text];
    OpenPieceLineState& line = OpenLine();
    if (line.open) {
        // Whichever branch follows, the line is finished by this call.
        line.open = false;
        // kPieceLineStart is "%s: ", the name and what follows it: a text
        // that starts so, for the open line's piece, goes on after the dots.
        const char* const start = kJoinTexts[kPieceLineStart];
        const size_t startLength = strlen(start);
        bool continues = false;
        // Only a format that starts with "%s: " is sure to have a string as its first argument, so
        // this test must come before the name is read.
        if (strncmp(format, start, startLength) == 0) {
            // The name is read from a copy: when it differs, vprintf below still needs the full
            // list from its first argument.
            va_list peek;
            va_copy(peek, arguments);
            continues = strcmp(va_arg(peek, const char*), line.name.GetText()) == 0;
            va_end(peek);
        }
        if (continues) {
            // Format and arguments advance together. With "a.001.div: " and its dots on screen,
            // "%s: OK\n" shrinks to "OK\n" and the line ends as dots, a space and OK; without dots
            // no extra space is added.
            va_arg(arguments, const char*);  // the name, shown already
            format += startLength;
            if (line.dotted) printf("%s", kJoinTexts[kProgressEnd]);
        } else {
            // A text for another piece or for the whole run starts on a line of its own.
            printf("\n");
        }
    }
    vprintf(format, arguments);
    va_end(arguments);
}

void OpenPieceLine(const char* name) {
    OpenPieceLineState& line = OpenLine();
    // The piece before got no text, so its line is ended here.
    if (line.open) printf("\n");
    printf(kJoinTexts[kPieceLineStart], name);
    line.open = true;
    line.dotted = false;
    line.name.Set(name);
}

void PrintProgressDots(int count) {
    OpenPieceLineState& line = OpenLine();
    // Dots go only onto an open piece line, never after a finished report line.
    if (!line.open || count <= 0) return;
    for (int i = 0; i < count; ++i) printf("%s", kJoinTexts[kProgressDot]);
    line.dotted = true;
}

void PrintJoinError(int text, ...) {
    va_list arguments;
    va_start(arguments, text);
    vfprintf(stderr, kJoinTexts[text], arguments);
    va_end(arguments);
}

// The pointer stays valid for the whole program. Some texts are formats themselves and still need
// their arguments.
const char* GetJoinText(JoinText text) { return kJoinTexts[text]; }

// text needs room for 19 bytes, the longest int with " pieces" and the terminator; a count of 0
// gives "0 pieces".
void GetPieceCountText(int count, char* text) {
    if (count == 1) {
        sprintf(text, "%s", kJoinTexts[kOnePiece]);
    } else {
        sprintf(text, kJoinTexts[kPieceCount], count);
    }
}

// count must not be negative, and text needs up to 20 bytes: 19 digits and the terminator. The
// digits come out last first, 120 as 0, 2, 1, and are then copied backwards.
void FormatByteCount(int64_t count, char* text) {
    char digits[24];
    int n = 0;
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    while (n > 0) *text++ = digits[--n];
    *text = '\0';
}
