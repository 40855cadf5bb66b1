#ifndef KERFCUT_APP_INTERRUPTION_H
#define KERFCUT_APP_INTERRUPTION_H

// Makes an interrupted run end as a failed one, with what it reported so far
// on standard output. Standard output becomes unbuffered, so every report
// byte is written as it is printed and none is lost when the process is
// ended (a signal, a Ctrl-C, the console closing). A console control handler
// ends the process with STATUS_CONTROL_C_EXIT, the code Windows itself gives
// a process that Ctrl-C ends, and never 0. Called once, first thing in main.
void EndRunsOnInterruption();

#endif
