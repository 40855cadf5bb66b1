// The bare MD5 chain over a file, for bench/bench-join.sh: the file read in
// the blocks a join reads (DigestStage::kBlockSize) through the reader a join
// uses, and digested on this one thread by MD5Update, as the whole file's
// digest of a join is one chain that nothing can split. Prints the digest's
// hexadecimal text, as md5sum does.
//
//     kerfcut_md5_chain FILE
#include <stdio.h>

#include "core/CvkString.h"
#include "core/CvkWinReadableFile.h"
#include "digest/DigestStage.h"
#include "digest/Md5.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    PlatformSetUpProcess(argc, argv);
    CvkWinReadableFile file;
    if (argc != 2 || !file.Open(argv[1])) return 1;
    static unsigned char block[DigestStage::kBlockSize];
    MD5_CTX context;
    MD5Init(&context);
    int got;
    while ((got = file.Read(block, sizeof block)) > 0) {
        MD5Update(&context, block, static_cast<unsigned>(got));
    }
    if (got < 0) return 1;
    unsigned char digest[16];
    MD5Final(digest, &context);
    CvkString text;
    Md5ToHex(digest, text);
    printf("%s  %s\n", text.GetText(), argv[1]);
    return 0;
}
