#ifndef KERFCUT_RECOVERY_GF16KERNELLOOP_H
#define KERFCUT_RECOVERY_GF16KERNELLOOP_H

#include <stddef.h>

#include "recovery/Gf16KernelOps.h"

// The region loops of the pshufb kernels, one template over the vector
// width. A kernel's own file (compiled with its instruction set) defines, in
// an anonymous namespace, the thin layer V of the intrinsics it uses:
//
//   typedef ... Vec;                    the vector type
//   static const size_t kBytes;         its width: 16 or 32
//   Vec Load(p), LoadAligned(p);        from memory, unaligned or aligned
//   void Store(p, v), StoreAligned(p, v);
//   Vec Xor(a, b), And(a, b);
//   Vec Words(short), Bytes(char);      every 16-bit word or byte set
//   Vec PackWords(a, b);                the words of a and b packed to bytes
//                                       with unsigned saturation, per 128 bits
//   Vec WordsRight4(v), WordsRight8(v); each word shifted right
//   Vec Lookup(table, index);           pshufb, per 128 bits
//   Vec BytesLow(a, b), BytesHigh(a, b); bytes interleaved, per 128 bits
//
// and its table builder, and instantiates Gf16VectorKernel<V> there. Every
// function here is a template over V, and V has internal linkage, so each
// instantiation belongs to the one file compiled with its instruction set:
// none can stand in for a function of another file, as an inline function
// shared by the kernels' files could.
//
// A factor's tables are the eight rows of the 4-bit split tables
// (Gf16KernelOps.h), each kBytes long: on 32-byte vectors each 16-byte row
// twice, since pshufb looks up within each 128-bit half.

// On 32-bit Windows the stack is only 4-byte aligned on entry, and a spilled
// vector needs 16 or 32: the kernels' entry points realign their own frames.
#if defined(__i386__)
#define GF16_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define GF16_KERNEL_ENTRY
#endif

template <typename V>
struct Gf16VectorKernel {
    typedef typename V::Vec Vec;
    // A unit of source: two vectors of words, whose planes take four.
    static const size_t kUnit = 2 * V::kBytes;

    // The nibble planes of units units of source: per unit four vectors, the
    // low and high nibbles of its words' low bytes, then of their high
    // bytes. On 32-byte vectors the packs work within 128-bit halves, so
    // half 0 holds words 0-7 and 16-23 and half 1 words 8-15 and 24-31;
    // ApplyPlanes' interleaves undo exactly that.
    static void SplitPlanes(const unsigned char* source, size_t units, Vec* planes) {
        const Vec lowByte = V::Words(0x00FF);
        const Vec nibble = V::Bytes(0x0F);
        for (size_t u = 0; u < units; ++u) {
            const Vec a = V::Load(source + u * kUnit);
            const Vec b = V::Load(source + u * kUnit + V::kBytes);
            const Vec low = V::PackWords(V::And(a, lowByte), V::And(b, lowByte));
            const Vec high = V::PackWords(V::WordsRight8(a), V::WordsRight8(b));
            planes[4 * u] = V::And(low, nibble);
            planes[4 * u + 1] = V::And(V::WordsRight4(low), nibble);
            planes[4 * u + 2] = V::And(high, nibble);
            planes[4 * u + 3] = V::And(V::WordsRight4(high), nibble);
        }
    }

    // The eight rows of a factor's tables, as the kernel holds them while it
    // applies them: in registers on x86-64 (sixteen of them), where the
    // compiler would not hoist the loads itself since a target might alias
    // the tables; on i686 (eight registers) read through their pointer at
    // each use, never copied to the stack.
#if defined(__x86_64__)
    struct Rows {
        Vec r0, r1, r2, r3, r4, r5, r6, r7;
        explicit Rows(const unsigned char* table)
            : r0(V::LoadAligned(table)),
              r1(V::LoadAligned(table + V::kBytes)),
              r2(V::LoadAligned(table + 2 * V::kBytes)),
              r3(V::LoadAligned(table + 3 * V::kBytes)),
              r4(V::LoadAligned(table + 4 * V::kBytes)),
              r5(V::LoadAligned(table + 5 * V::kBytes)),
              r6(V::LoadAligned(table + 6 * V::kBytes)),
              r7(V::LoadAligned(table + 7 * V::kBytes)) {}
        Vec Get(int row) const {
            switch (row) {
            case 0:
                return r0;
            case 1:
                return r1;
            case 2:
                return r2;
            case 3:
                return r3;
            case 4:
                return r4;
            case 5:
                return r5;
            case 6:
                return r6;
            default:
                return r7;
            }
        }
    };
#else
    struct Rows {
        const unsigned char* t;
        explicit Rows(const unsigned char* table) : t(table) {}
        Vec Get(int row) const { return V::LoadAligned(t + row * V::kBytes); }
    };
#endif

    // The product of a unit's words given by their planes p: the low bytes
    // in low, the high bytes in high, in the planes' order.
    static void Product(const Rows& t, const Vec* p, Vec& low, Vec& high) {
        low = V::Xor(V::Xor(V::Lookup(t.Get(0), p[0]), V::Lookup(t.Get(1), p[1])),
                     V::Xor(V::Lookup(t.Get(2), p[2]), V::Lookup(t.Get(3), p[3])));
        high = V::Xor(V::Xor(V::Lookup(t.Get(4), p[0]), V::Lookup(t.Get(5), p[1])),
                      V::Xor(V::Lookup(t.Get(6), p[2]), V::Lookup(t.Get(7), p[3])));
    }

    // A plane, loaded into a register. Each plane serves two lookups, and
    // the compiler would fold its load into both; the empty asm keeps it one
    // load (the loads, not the lookups, bounded the loop: a third faster so).
    static Vec LoadPlane(const Vec* plane) {
        Vec value = V::LoadAligned(plane);
        __asm__("" : "+x"(value));
        return value;
    }

    // target ^= factor * source over units units whose planes are given.
    static void ApplyPlanes(const Vec* planes, size_t units, const unsigned char* table,
                            unsigned char* target) {
        const Rows t(table);
        for (size_t u = 0; u < units; ++u) {
            Vec low, high;
            const Vec p[4] = {LoadPlane(planes + 4 * u), LoadPlane(planes + 4 * u + 1),
                              LoadPlane(planes + 4 * u + 2), LoadPlane(planes + 4 * u + 3)};
            Product(t, p, low, high);
            unsigned char* const out = target + u * kUnit;
            V::Store(out, V::Xor(V::Load(out), V::BytesLow(low, high)));
            V::Store(out + V::kBytes, V::Xor(V::Load(out + V::kBytes), V::BytesHigh(low, high)));
        }
    }

    // Gf16KernelOps::multiplyAdd: each block of source split into its planes
    // once and applied to every target; the words after the last whole unit
    // through the portable path over the same tables.
    GF16_KERNEL_ENTRY static void MultiplyAdd(const unsigned char* source,
                                              unsigned char* const* targets, int count,
                                              const unsigned char* tables, size_t tableStride,
                                              size_t length, unsigned char* scratch) {
        Vec* const planes = reinterpret_cast<Vec*>(scratch);
        const size_t whole = length - length % kUnit;
        for (size_t start = 0; start < whole; start += kGf16BlockBytes) {
            const size_t units =
                (whole - start < kGf16BlockBytes ? whole - start : kGf16BlockBytes) / kUnit;
            SplitPlanes(source + start, units, planes);
            for (int t = 0; t < count; ++t) {
                ApplyPlanes(planes, units, tables + t * tableStride, targets[t] + start);
            }
        }
        if (whole < length) {
            for (int t = 0; t < count; ++t) {
                Gf16NibbleMultiplyAdd(source + whole, targets[t] + whole, tables + t * tableStride,
                                      static_cast<unsigned>(V::kBytes), length - whole);
            }
        }
    }

    // Gf16KernelOps::xorInto: a unit at a time, the rest portable.
    GF16_KERNEL_ENTRY static void XorInto(const unsigned char* source, unsigned char* target,
                                          size_t length) {
        size_t i = 0;
        for (; i + kUnit <= length; i += kUnit) {
            unsigned char* const out = target + i;
            V::Store(out, V::Xor(V::Load(out), V::Load(source + i)));
            V::Store(out + V::kBytes,
                     V::Xor(V::Load(out + V::kBytes), V::Load(source + i + V::kBytes)));
        }
        Gf16XorIntoPortable(source + i, target + i, length - i);
    }
};

#endif
