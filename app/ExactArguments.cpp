#include "app/ExactArguments.h"

#include <string.h>

#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// Whether wide converts to the ANSI code page without a substitute, and,
// when expected is not null, to exactly its bytes.
bool ConvertsExactly(LPCWSTR wide, const char* expected) {
    BOOL usedDefault = FALSE;
    const int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    CvkString bytes;
    bytes.Allocate(length);
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, bytes.GetText(), length,
                            nullptr, &usedDefault) != length ||
        usedDefault) {
        return false;
    }
    return expected == nullptr || strcmp(bytes.GetText(), expected) == 0;
}

}  // namespace

int CheckExactArguments(int argc, char** argv, int first, int count) {
    int wideCount = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide == nullptr) return 0;
    // The two parsers may split an odd quoting differently; the bytes are
    // compared only where they made the same number of arguments.
    const bool sameCount = wideCount == argc;
    bool exact = true;
    for (int i = first; i < first + count && i < wideCount && exact; ++i) {
        if (i < 1) continue;
        exact = ConvertsExactly(wide[i], sameCount ? argv[i] : nullptr);
    }
    LocalFree(wide);
    if (exact) return 1;
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
}
