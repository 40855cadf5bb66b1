/*
 * Turns the calling thread's last error into text, either in the user's language for the console
 * or in plain ASCII English. Both formatters read the code first, before another call can change
 * it, and let FormatMessageA allocate the message, which they must release with LocalFree.
 * PrintLastError puts its label before the first form.
 */
#include "app/LastError.h"

#include <stdio.h>

#include "core/CvkString.h"
#include "platform/Platform.h"

unsigned FormatLastError(CvkString& output) {
    const DWORD code = GetLastError();
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&message), 0, nullptr);

    // The prefix has a fixed width: code 2 gives "[0x00000002] ", 13 characters and the
    // terminator.
    char prefix[32];
    sprintf(prefix, "[0x%08X] ", static_cast<unsigned>(code));
    output.Set(prefix);
    // Without a message text the line still ends, so the error line is whole.
    output.Append(length != 0 && message != nullptr ? message : "\n");
    if (message != nullptr) LocalFree(message);
    return code;
}

void PrintLastError() {
    CvkString text;
    FormatLastError(text);
    printf("error: %s", text.GetText());
}

unsigned FormatLastErrorInEnglish(CvkString& output) {
    const DWORD code = GetLastError();
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<LPSTR>(&message), 0, nullptr);

    char prefix[32];
    sprintf(prefix, "error 0x%08X", static_cast<unsigned>(code));
    output.Set(prefix);
    if (length != 0 && message != nullptr) {
        // The text ends at its line end; a byte outside printable ASCII means
        // the system gave another language, which the report leaves out.
        DWORD end = 0;
        // One byte outside the range drops the whole text, not just that byte, and leaves the code
        // alone.
        bool plain = true;
        while (end < length && message[end] != '\r' && message[end] != '\n') {
            const unsigned char byte = static_cast<unsigned char>(message[end]);
            if (byte < 0x20 || byte > 0x7E) plain = false;
            ++end;
        }
        while (end > 0 && message[end - 1] == ' ') --end;
        if (plain && end > 0) {
            // Cuts the system's buffer in place: "Access is denied." before CR LF gives end 17, so
            // the CR becomes the terminator.
            message[end] = '\0';
            output.Append(": ");
            output.Append(message);
        }
    }
    if (message != nullptr) LocalFree(message);
    return code;
}
