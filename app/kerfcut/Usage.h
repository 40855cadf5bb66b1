#ifndef KERFCUT_APP_KERFCUT_USAGE_H
#define KERFCUT_APP_KERFCUT_USAGE_H

// Prints the banner line and the notice line under it.
void PrintBanner();
// Prints the whole usage text: the banner, the notice and the 34 texts after them.
void PrintUsage();

#endif
