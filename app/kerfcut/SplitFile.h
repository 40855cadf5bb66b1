#ifndef KERFCUT_APP_KERFCUT_SPLITFILE_H
#define KERFCUT_APP_KERFCUT_SPLITFILE_H

// Cuts the source into pieces of pieceSizeMiB MiB (the last one holds the
// rest; an empty source gives one empty piece), named by the source path, or
// by the output directory and the source's base name, followed by ".001.div",
// ".002.div", ...; writes each piece's checksum file as soon as the piece is
// complete and, at the end, the restore script. Reports the run on standard
// output: header, one line per piece with progress dots, footer. Returns 1
// when everything was written, 0 on any failure; a failure to open, create,
// read or write prints the error line. Nothing already written is deleted.
int SplitFile(const char* sourcePath, int pieceSizeMiB, const char* outputDirectory);

// value rounded up at the given number of decimals (negative: at tens,
// hundreds, ...).
double RoundUpToDecimals(double value, int decimals);

#endif
