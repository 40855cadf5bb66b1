#ifndef KERFCUT_APP_RUNREPORT_H
#define KERFCUT_APP_RUNREPORT_H

#include <time.h>

class CvkString;

// Replaces text with the local time of clock as "Sun, 5 Mar 2006 14:03:09"
// followed by the fixed " +0900". When the clock cannot be turned into a local
// time the text is "(unknown time)".
void FormatTimestamp(time_t clock, CvkString& text);

// Prints the header block of a run: six lines, seven when an output directory
// (non-empty text) was given. Printed before the source is opened.
void PrintRunHeader(const char* sourcePath, const char* outputDirectory);

// Prints the footer block of a successful run: two line ends closing the last
// piece line, the end time, the size in MiB with three decimals and the
// number of pieces.
void PrintRunFooter(double sizeMiB, int pieceCount);

#endif
