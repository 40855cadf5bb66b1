#include <stdio.h>

#include "app/ExactArguments.h"
#include "app/Interruption.h"
#include "app/LastError.h"
#include "app/RunReport.h"
#include "app/kerfcut/PieceSize.h"
#include "app/kerfcut/SplitFile.h"
#include "app/kerfcut/Usage.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

// kerfcut SIZE_MIB SOURCE [OUTPUT_DIRECTORY]
// Exit code 0 when the usage text was shown or the split was completed, 1 otherwise.
int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    // The report unbuffered: every byte printed is written at once, so none
    // is lost when an interruption ends the process, which flushes no
    // stream. It prints at most a dot per block and a line per piece, so
    // that costs little.
    setvbuf(stdout, nullptr, _IONBF, 0);
    EndRunsOnInterruption();
    CvkString argument;
    CvkString outputDirectory;
    if (argc < 3) {
        PrintUsage();
        return 0;
    }
    if (argc >= 4) outputDirectory.Set(argv[3]);
    // A name the code page cannot carry would open another file: the run is
    // refused, reported like every run that fails at once, with the header
    // (showing the name as it arrived) and then the error line. The source
    // and DIR name files; the size and any later argument are taken as they
    // come.
    if (!CheckExactArguments(argc, argv, 2, 2)) {
        PrintRunHeader(argv[2], outputDirectory.GetText());
        PrintLastError();
        return 1;
    }
    argument.Set(argv[1]);
    const int pieceSizeMiB = ParsePieceSize(argument.GetText());
    argument.Set(argv[2]);
    const int result = SplitFile(argument.GetText(), pieceSizeMiB, outputDirectory.GetText());
    return result != 0 ? 0 : 1;
}
