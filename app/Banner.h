#ifndef KERFCUT_APP_BANNER_H
#define KERFCUT_APP_BANNER_H

// The command's banner, without a line end: the first line of the usage
// text, and after "// " the second line of the run header and of every piece
// checksum file. ASCII, so it is the same bytes on every console.
inline constexpr char kBanner[] = "Kerfcut [Version 0.00.2 : Jan 23 2006]";

#endif
