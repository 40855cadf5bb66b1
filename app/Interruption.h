#ifndef KERFCUT_APP_INTERRUPTION_H
#define KERFCUT_APP_INTERRUPTION_H

// Makes an interrupted run (a Ctrl-C or Ctrl-Break, the console closing; the
// signals that stand for them) end as a failed one: a console control
// handler deletes every file on the run's TemporaryFileList and ends the
// process with STATUS_CONTROL_C_EXIT, the code Windows itself gives a
// process that Ctrl-C ends, and never 0. What was printed so far stays
// printed only where it was written at once (main makes standard output
// unbuffered for that). Where the system ends the process without calling
// console handlers (a kill that cannot be caught), the temporary files stay
// and no other file is touched. Called once, first thing in main after the
// platform's set-up, before any thread is started.
void EndRunsOnInterruption();

#endif
