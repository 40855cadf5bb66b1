#include "app/ConsoleOutput.h"
#include "app/kerfcut/PieceSize.h"
#include "app/kerfcut/SplitFile.h"
#include "app/kerfcut/Usage.h"
#include "core/CvkString.h"

// kerfcut SIZE_MIB SOURCE [OUTPUT_DIRECTORY]
// Exit code 0 when the usage text was shown or the split was completed, 1 otherwise.
int main(int argc, char** argv) {
    OpenConsoleOutput();
    CvkString argument;
    CvkString outputDirectory;
    if (argc < 3) {
        PrintUsage();
        return 0;
    }
    if (argc >= 4) outputDirectory.Set(argv[3]);
    argument.Set(argv[1]);
    const int pieceSizeMiB = ParsePieceSize(argument.GetText());
    argument.Set(argv[2]);
    const int result = SplitFile(argument.GetText(), pieceSizeMiB, outputDirectory.GetText());
    return result != 0 ? 0 : 1;
}
