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
