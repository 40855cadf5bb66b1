// Unicode's two encoding forms that names take on their way out: UTF-16,
// whose code units (held as uint16_t) are what a Windows WCHAR and a PAR2
// name packet hold, and UTF-8, what a POSIX file system and a PAR2 file
// description hold. The same code and the same rules on every build, so that
// both builds give the same bytes:
//
// - a code point above U+FFFF is two UTF-16 units, a high surrogate
//   (D800-DBFF) and then a low one (DC00-DFFF); a surrogate that is not in
//   such a pair (a lone surrogate) stands for no code point;
// - UTF-8 has the shortest form of each code point below U+110000 that is no
//   surrogate, and nothing else.
//
// These are text forms alone: what a code page maps to and what a system
// puts in the place of what does not convert are the callers' (the POSIX
// layer's Windows rules, the recovery set's refusals).
#ifndef KERFCUT_PLATFORM_UTF16_H
#define KERFCUT_PLATFORM_UTF16_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Appends the UTF-8 form of code point c, which is below U+110000 and no
// surrogate: 1 to 4 bytes.
void AppendUtf8(std::string& utf8, uint32_t c);

// The code point whose UTF-8 form starts at bytes[0], of length bytes
// (length >= 1), with taken set to the bytes it takes; -1 when the bytes
// there are not UTF-8: a byte that starts no form (taken 1), a form cut
// short by its end or by a byte that does not continue it (taken: the bytes
// before that one), an overlong form, a surrogate or a value past U+10FFFF
// (taken: the whole form).
long ReadUtf8(const char* bytes, size_t length, int& taken);

// The code point whose UTF-16 form starts at units[0], of count units
// (count >= 1), with taken set to the units it takes (1, or 2 for a pair);
// -1 for a lone surrogate (taken 1).
long ReadUtf16(const uint16_t* units, size_t count, int& taken);

// The UTF-8 form of count UTF-16 units: 1, or 0 when they hold a lone
// surrogate, utf8 then left empty.
int Utf16ToUtf8(const uint16_t* units, size_t count, std::string& utf8);

#endif
