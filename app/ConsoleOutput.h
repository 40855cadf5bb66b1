#ifndef KERFCUT_APP_CONSOLEOUTPUT_H
#define KERFCUT_APP_CONSOLEOUTPUT_H

// printf of a format that holds the command's own code page 932 text, with
// arguments (file names) in the same code page. Standard output gets those
// bytes; where the console shows another character set (a UTF-8 terminal on
// Linux) the platform layer shows the whole text converted.
void PrintConsoleText(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
