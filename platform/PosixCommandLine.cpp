// POSIX implementation of the command-line calls declared in Platform.h:
// GetCommandLineW made of the process's own arguments (UTF-8, as the system
// passes them), CommandLineToArgvW with Windows' rules of quotes and
// backslashes, WideCharToMultiByte and MultiByteToWideChar for the ANSI code
// page 932, and the step of the process set-up that gives main its arguments
// in that code page, as Windows' C runtime makes them.
#ifndef _WIN32

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace {

// One argument as CommandLineToArgvW reads it back: in double quotes, a
// double quote escaped by a backslash, and the backslashes before a double
// quote (or before the closing one) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    line += L'"';
    size_t backslashes = 0;
    for (const WCHAR c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

bool IsBlank(WCHAR c) { return c == L' ' || c == L'\t'; }

}  // namespace

LPWSTR WINAPI GetCommandLineW(void) {
    // Made once, from the arguments the process was started with.
    static const std::wstring line = [] {
        // Plain reads: a C++ stream would bring the locale machinery into
        // every run's memory for this one small file.
        std::string all;
        const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char chunk[4096];
            ssize_t got;
            while ((got = posix::ReadSome(fd, chunk, sizeof chunk)) > 0) {
                all.append(chunk, static_cast<size_t>(got));
            }
            close(fd);
        }
        return posix::WideCommandLine(all);
    }();
    return const_cast<LPWSTR>(line.c_str());
}

std::wstring posix::WideCommandLine(const std::string& arguments) {
    std::wstring made;
    size_t start = 0;
    while (start < arguments.size()) {
        size_t end = arguments.find('\0', start);
        if (end == std::string::npos) end = arguments.size();
        if (!made.empty()) made += L' ';
        AppendQuoted(made, Utf8ToWide(arguments.substr(start, end - start)));
        start = end + 1;
    }
    return made;
}

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR commandLine, int* count) {
    if (commandLine == nullptr || count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::wstring> arguments;
    const WCHAR* p = commandLine;
    // The program name ends at the next double quote when it starts with
    // one, else at the first blank; backslashes are plain characters in it.
    std::wstring program;
    if (*p == L'"') {
        for (++p; *p != L'\0' && *p != L'"'; ++p) program += *p;
        if (*p == L'"') ++p;
    } else {
        for (; *p != L'\0' && !IsBlank(*p); ++p) program += *p;
    }
    arguments.push_back(program);
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (*p == L'\0') break;
        std::wstring argument;
        bool quoted = false;
        for (; *p != L'\0' && (quoted || !IsBlank(*p)); ++p) {
            size_t backslashes = 0;
            while (p[backslashes] == L'\\') ++backslashes;
            if (p[backslashes] == L'"') {
                // 2n backslashes and a quote: n backslashes, the quote
                // toggles; 2n + 1: n backslashes and a literal quote.
                argument.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    argument += L'"';
                } else {
                    quoted = !quoted;
                }
                p += backslashes;
            } else if (backslashes > 0) {
                argument.append(backslashes, L'\\');
                p += backslashes - 1;
            } else {
                argument += *p;
            }
        }
        arguments.push_back(argument);
    }
    // One block, freed with LocalFree: the pointers, then the texts.
    size_t bytes = (arguments.size() + 1) * sizeof(LPWSTR);
    for (const std::wstring& argument : arguments) bytes += (argument.size() + 1) * sizeof(WCHAR);
    LPWSTR* vector = static_cast<LPWSTR*>(malloc(bytes));
    if (vector == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    WCHAR* text = reinterpret_cast<WCHAR*>(vector + arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i) {
        vector[i] = text;
        memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
        text += arguments[i].size() + 1;
    }
    vector[arguments.size()] = nullptr;
    *count = static_cast<int>(arguments.size());
    return vector;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength,
                               LPSTR bytes, int byteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
    if ((codePage != CP_ACP && codePage != 932) || wide == nullptr || byteLength < 0 ||
        (byteLength > 0 && bytes == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1: up to and with the terminating NUL.
    const int length = wideLength < 0 ? static_cast<int>(wcslen(wide)) + 1 : wideLength;
    const bool bestFit = (flags & WC_NO_BEST_FIT_CHARS) == 0;
    const char substitute = defaultChar != nullptr ? *defaultChar : '?';
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    int count = 0;
    for (int i = 0; i < length; ++i) {
        char form[2] = {'\0', '\0'};
        int size = wide[i] == L'\0' ? 1 : posix::WideToCp932(wide[i], bestFit, form);
        if (size == 0) {
            if (usedDefaultChar != nullptr) *usedDefaultChar = TRUE;
            form[0] = substitute;
            size = 1;
        }
        if (byteLength != 0) {
            if (count + size > byteLength) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            for (int k = 0; k < size; ++k) bytes[count + k] = form[k];
        }
        count += size;
    }
    return count;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteLength,
                               LPWSTR wide, int wideLength) {
    if ((codePage != CP_ACP && codePage != 932) || (flags & MB_ERR_INVALID_CHARS) == 0 ||
        bytes == nullptr || byteLength < -1 || wideLength < 0 ||
        (wideLength > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1: up to and with the terminating NUL, which converts to a NUL too.
    const size_t length = byteLength < 0 ? strlen(bytes) + 1 : static_cast<size_t>(byteLength);
    std::string utf8;
    if (!posix::Cp932ToUtf8(bytes, length, utf8)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    const std::wstring converted = posix::Utf8ToWide(utf8);
    const int count = static_cast<int>(converted.size());
    if (wideLength != 0) {
        if (count > wideLength) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    }
    return count;
}

void posix::TakeAnsiArguments(LPCWSTR commandLine, int argc, char** argv) {
    if (argv == nullptr || argc <= 0) return;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(commandLine, &count);
    if (wide == nullptr) return;
    // Held for the life of the process, as the C runtime holds its argv; a
    // deque keeps the texts in place as it grows.
    static std::deque<std::string>* held = new std::deque<std::string>();
    for (int i = 0; i < argc && i < count; ++i) {
        // With best fit and the default character, as the C runtime
        // converts: what the code page lacks arrives as a look-alike or '?'.
        const int size = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        if (size <= 0) continue;
        held->emplace_back(static_cast<size_t>(size), '\0');
        std::string& bytes = held->back();
        WideCharToMultiByte(CP_ACP, 0, wide[i], -1, &bytes[0], size, nullptr, nullptr);
        argv[i] = &bytes[0];
    }
    LocalFree(wide);
}

#endif
