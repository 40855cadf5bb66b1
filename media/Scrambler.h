#ifndef KERFCUT_MEDIA_SCRAMBLER_H
#define KERFCUT_MEDIA_SCRAMBLER_H

// A keystream drawn from the C library's seeded generator, for scrambling a
// buffer's content reversibly: XOR-ing the same bytes again with the keystream
// of the same seed restores them. Scrambled bytes are reproducible only with
// the same rand() and the same two constants.
//
// The generator is the process-wide one: nothing else may call rand() or
// srand() between the seeding and the last byte of a scrambled run.

// When first is non-zero, seeds the generator with seed; then XORs each of the
// length bytes, in order, with the low 8 bits of ScrambleRandom(). A length of
// 0 or less does nothing, the seeding included.
void ScrambleBytes(int seed, unsigned char* bytes, int length, int first);

// rand() times a fixed multiplier plus a fixed addend, wrapping in 32 bits.
int ScrambleRandom();

#endif
