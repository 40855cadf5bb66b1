// The POSIX layer's Win32 codes: each failure that a caller tells apart, or
// that a command reports by its code, provoked through the layer's calls.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// Opens path as CreateFileA would for the given access and disposition, and
// closes what opened: TRUE when it opened.
BOOL Open(const std::string& path, DWORD access, DWORD disposition) {
    const HANDLE file =
        CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(file);
    return TRUE;
}

struct Failure {
    const char* what;
    DWORD code;
    // Fails the way the row says, in a folder holding the file "file" and the
    // folder "folder".
    std::function<BOOL(TempDirectory&)> provoke;
};

const Failure kFailures[] = {
    {"a missing file", ERROR_FILE_NOT_FOUND,
     [](TempDirectory& dir) { return Open(dir.Path("no.bin"), GENERIC_READ, OPEN_EXISTING); }},
    {"a file in a missing folder", ERROR_PATH_NOT_FOUND,
     [](TempDirectory& dir) { return Open(dir.Path("no/a.bin"), GENERIC_READ, OPEN_EXISTING); }},
    {"a file taken for a folder", ERROR_PATH_NOT_FOUND,
     [](TempDirectory& dir) { return Open(dir.Path("file/a.bin"), GENERIC_READ, OPEN_EXISTING); }},
    {"a new file where one exists", ERROR_FILE_EXISTS,
     [](TempDirectory& dir) { return Open(dir.Path("file"), GENERIC_WRITE, CREATE_NEW); }},
    {"a folder opened for writing", ERROR_ACCESS_DENIED,
     [](TempDirectory& dir) { return Open(dir.Path("folder"), GENERIC_WRITE, OPEN_EXISTING); }},
    {"a folder deleted as a file", ERROR_ACCESS_DENIED,
     [](TempDirectory& dir) { return DeleteFileA(dir.Path("folder").c_str()); }},
    {"a name longer than the system takes", ERROR_FILENAME_EXCED_RANGE,
     [](TempDirectory& dir) {
         return Open(dir.Path(std::string(256, 'n')), GENERIC_WRITE, CREATE_NEW);
     }},
    {"a rename onto a file that exists", ERROR_ALREADY_EXISTS,
     [](TempDirectory& dir) {
         Open(dir.Path("other"), GENERIC_WRITE, CREATE_NEW);
         return MoveFileExA(dir.Path("other").c_str(), dir.Path("file").c_str(), 0);
     }},
};

class ErrnoCodes : public ::testing::TestWithParam<Failure> {};

TEST_P(ErrnoCodes, FailsWithItsCode) {
    TempDirectory dir;
    ASSERT_EQ(TRUE, Open(dir.Path("file"), GENERIC_WRITE, CREATE_NEW));
    ASSERT_EQ(0, mkdir(dir.Path("folder").c_str(), 0700));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FALSE, GetParam().provoke(dir));
    EXPECT_EQ(GetParam().code, GetLastError());
}

// The message texts the commands print for those codes: Windows' English
// ones, each ending in CR LF as Windows' do.
TEST_P(ErrnoCodes, CodeHasItsText) {
    char* text = nullptr;
    ASSERT_NE(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, GetParam().code, LANG_USER_DEFAULT,
                                 reinterpret_cast<LPSTR>(&text), 0, nullptr));
    EXPECT_EQ("\r\n", std::string(text).substr(strlen(text) - 2));
    LocalFree(text);
}

std::string NameOf(const ::testing::TestParamInfo<Failure>& info) {
    std::string name;
    for (const char* c = info.param.what; *c != '\0'; ++c) {
        if (*c != ' ') name += name.empty() || c[-1] != ' ' ? *c : static_cast<char>(toupper(*c));
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrnoCodes, ::testing::ValuesIn(kFailures), NameOf);

TEST(ErrnoCodes, UnmappedErrnoHasTheLibrarysText) {
    char* text = nullptr;
    // EXDEV has a row in kCases, but with the bit set its text is expected from strerror.
    ASSERT_NE(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                 nullptr, PLATFORM_ERRNO_CODE_BIT | EXDEV, LANG_USER_DEFAULT,
                                 reinterpret_cast<LPSTR>(&text), 0, nullptr));
    EXPECT_EQ(std::string(strerror(EXDEV)) + "\r\n", text);
    LocalFree(text);
}

}  // namespace
