#ifndef KERFCUT_APP_CONSOLEOUTPUT_H
#define KERFCUT_APP_CONSOLEOUTPUT_H

// Chooses how the command's own texts are shown on standard output (see
// PrintConsoleText); called by main before anything is printed.
void OpenConsoleOutput();

// printf of a format that holds the command's own code page 932 text. Where
// the console shows another character set (a UTF-8 terminal on Linux) the
// format is shown converted; the arguments are printed as they are, since file
// names arrive in the system's own encoding. Everywhere else, and in every
// file, the code page 932 bytes are what is written.
void PrintConsoleText(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
