/*
 * Prints the header and footer blocks that frame a run's report on the console. Both take the
 * current time through FormatTimestamp and send fixed line formats to PrintConsoleText, between
 * rule lines. Nothing is kept between the two calls.
 */
#include "app/RunReport.h"

#include <stdio.h>

#include "app/Banner.h"
#include "app/ConsoleOutput.h"
#include "core/CvkString.h"

namespace {

// Indexed straight by tm_wday and tm_mon, which count from 0 for Sunday and January.
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The label lines pad their labels to 13 bytes of code page 932, so every
// colon is the 20th byte of its line.
const char kBannerLine[] = "// %s\n";
const char kRuleLine[] = "//\n";
const char kStartTimeLine[] = "//    現在時刻     : %s\n";
const char kSourceLine[] = "//    対象ファイル : %s\n";
const char kOutputLine[] = "//    出力先       : %s\n";
const char kEndTimeLine[] = "//    終了時刻     : %s\n";
// A run of 1572864 bytes arrives as 1.5 and prints as 1.500; up to 524 bytes print as 0.000.
const char kSizeLine[] = "//    サイズ(MByte): %.3f\n";
const char kCountLine[] = "//    分割数       : %d\n";

}  // namespace

void FormatTimestamp(time_t clock, CvkString& text) {
    const struct tm* local = localtime(&clock);
    if (local == nullptr) {
        text.Set("(unknown time)");
        return;
    }
    // Even six ints of 11 characters each fit with the names and separators.
    char buffer[128];
    // tm_year counts from 1900, so 106 prints as 2006.
    sprintf(buffer, "%s, %d %s %04d %02d:%02d:%02d", kWeekdays[local->tm_wday], local->tm_mday,
            kMonths[local->tm_mon], local->tm_year + 1900, local->tm_hour, local->tm_min,
            local->tm_sec);
    text.Set(buffer);
    text.Append(" +0900");
}

void PrintRunHeader(const char* sourcePath, const char* outputDirectory) {
    CvkString timestamp;
    FormatTimestamp(time(nullptr), timestamp);
    PrintConsoleText(kRuleLine);
    PrintConsoleText(kBannerLine, kBanner);
    PrintConsoleText(kRuleLine);
    PrintConsoleText(kStartTimeLine, timestamp.GetText());
    PrintConsoleText(kSourceLine, sourcePath);
    if (outputDirectory != nullptr && outputDirectory[0] != '\0') {
        PrintConsoleText(kOutputLine, outputDirectory);
    }
    PrintConsoleText(kRuleLine);
}

void PrintRunFooter(double sizeMiB, int pieceCount) {
    CvkString timestamp;
    FormatTimestamp(time(nullptr), timestamp);
    // The split starts each piece line with a line end and leaves it open after its dots: the
    // first one here ends that line, the second leaves an empty one.
    PrintConsoleText("\n");
    PrintConsoleText("\n");
    PrintConsoleText(kRuleLine);
    PrintConsoleText(kEndTimeLine, timestamp.GetText());
    PrintConsoleText(kSizeLine, sizeMiB);
    PrintConsoleText(kCountLine, pieceCount);
    PrintConsoleText(kRuleLine);
}
