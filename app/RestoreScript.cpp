#include "app/RestoreScript.h"

#include "core/CvkString.h"
#include "media/CvkWinFile.h"
#include "platform/Platform.h"

namespace {

// Appends a name for use inside double quotes in a batch file. Inside quotes
// the interpreter still expands %...%, so each percent sign is doubled. The
// byte 0x25 is never the second byte of a double-byte character, so the
// doubling cannot split one.
void AppendQuotedName(CvkString& text, const char* name) {
    CvkString quoted;
    quoted.Allocate(2 * lstrlenA(name) + 3);
    char* out = quoted.GetText();
    *out++ = '"';
    for (const char* p = name; *p != '\0'; ++p) {
        *out++ = *p;
        if (*p == '%') *out++ = '%';
    }
    *out++ = '"';
    *out = '\0';
    text.Append(quoted.GetText());
}

bool HoldsByte(const char* text, char byte) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == byte) return true;
    }
    return false;
}

bool IsQuotable(const char* name) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != '\0'; ++p) {
        if (*p == '"' || *p < 0x20) return false;
    }
    return true;
}

}  // namespace

void AppendPieceListEntry(CvkString& pieceList, const char* pieceBaseName) {
    if (!pieceList.IsEmpty()) pieceList.Append("+");
    AppendQuotedName(pieceList, pieceBaseName);
}

int BuildRestoreScript(const char* wholeDigestText, const char* pieceList,
                       const char* sourceBaseName, CvkString& script) {
    // Every piece name is the base name and a suffix of digits, so checking
    // the base name covers the list too.
    if (!IsQuotable(sourceBaseName)) return 0;
    script.Set("rem ファイルを復元します。\r\n");
    script.Append("rem 復元後のファイルのMD5: ");
    script.Append(wholeDigestText);
    script.Append("\r\n\r\n");
    if (HoldsByte(sourceBaseName, '!')) script.Append("setlocal DisableDelayedExpansion\r\n");
    script.Append("COPY /B ");
    script.Append(pieceList);
    script.Append(" ");
    AppendQuotedName(script, sourceBaseName);
    script.Append("\r\n");
    return 1;
}

void BuildRestoreScriptPath(const char* sourcePath, const char* sourceBaseName,
                            const char* outputDirectory, CvkString& path) {
    if (outputDirectory != nullptr && outputDirectory[0] != '\0') {
        path.Set(outputDirectory);
        path.Append("\\");
        path.Append(sourceBaseName);
    } else {
        path.Set(sourcePath);
    }
    path.Append(".salvage.bat");
}

int WriteRestoreScript(const char* path, const char* text, int length) {
    CvkWinFile file;
    if (!file.Open(path)) return 0;
    // Cutting or extending to the new length first, then writing from the
    // first byte, replaces an existing script exactly. The write is checked
    // too: a resized file whose text did not go in is not a script.
    file.SetSize(length);
    const int written = text != nullptr ? file.Input(text, length) : 0;
    return written == length && file.GetSize() == length ? 1 : 0;
}
