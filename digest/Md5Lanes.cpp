#include "digest/Md5Lanes.h"

#include <string.h>

#include "digest/Md5LanesKernels.h"
#include "digest/Md5Pair.h"
#include "digest/Md5Steps.h"

using namespace Md5Steps;

void Md5TransformLanesPlain(uint32_t* const* states, const unsigned char* const* inputs,
                            size_t blocks) {
    for (size_t block = 0; block < blocks; block++) MD5Transform(states[0], inputs[0] + 64 * block);
}

void Md5TransformLanesPair(uint32_t* const* states, const unsigned char* const* inputs,
                           size_t blocks) {
    for (size_t block = 0; block < blocks; block++) {
        MD5TransformPair(states[0], inputs[0] + 64 * block, states[1], inputs[1] + 64 * block);
    }
}

namespace {

const int kWidest = 16;

// The whole blocks that one context still needs transformed.
struct Lane {
    uint32_t* state;
    const unsigned char* blocks;
    size_t count;
};

// Everything MD5Update(context, input, length) does to the context but the
// transform of the whole blocks of input, which it leaves to the caller:
// the bit count, the buffer's bytes as MD5Update leaves them, and a block
// completed from bytes that were waiting, transformed at once. length > 0.
Lane Begin(MD5_CTX* context, const unsigned char* input, unsigned int length) {
    const unsigned int index = (context->count[0] >> 3) & 0x3F;
    AddBits(context, length);
    const unsigned int partLen = 64 - index;
    if (length < partLen) {
        memcpy(&context->buffer[index], input, length);
        return {context->state, input, 0};
    }
    // MD5Update copies the first block's bytes into the buffer before it
    // transforms them, so they are there for the tail to overwrite.
    memcpy(&context->buffer[index], input, partLen);
    const unsigned char* blocks = input;
    if (index != 0) {
        MD5Transform(context->state, context->buffer);
        blocks += partLen;
    }
    const unsigned int whole = (unsigned int)(input + length - blocks) / 64;
    const unsigned char* tail = blocks + 64 * whole;
    memcpy(context->buffer, tail, (size_t)(input + length - tail));
    return {context->state, blocks, whole};
}

// Transforms the blocks of count lanes with the first `kernels` kernels of
// list. Full groups take the widest kernel; a group of more than half its
// width takes it too, with idle lanes that hash lane 0's bytes into a state
// nobody reads, and a smaller group the next kernel down. A group runs as
// far as its shortest lane; a lane with one block more takes it alone.
void RunGroups(const Md5LanesKernel* list, int kernels, Lane* lanes, int count) {
    int k = kernels - 1;
    while (count > 0) {
        const Md5LanesKernel& kernel = list[k];
        if (count < kernel.width && count * 2 <= kernel.width && k > 0) {
            k--;
            continue;
        }
        const int used = count < kernel.width ? count : kernel.width;
        size_t common = lanes[0].count;
        for (int i = 1; i < used; i++) {
            if (lanes[i].count < common) common = lanes[i].count;
        }
        uint32_t idle[4] = {};
        uint32_t* states[kWidest];
        const unsigned char* inputs[kWidest];
        for (int i = 0; i < kernel.width; i++) {
            states[i] = i < used ? lanes[i].state : idle;
            inputs[i] = i < used ? lanes[i].blocks : lanes[0].blocks;
        }
        if (common > 0) kernel.transform(states, inputs, common);
        for (int i = 0; i < used; i++) {
            for (size_t block = common; block < lanes[i].count; block++) {
                MD5Transform(lanes[i].state, lanes[i].blocks + 64 * block);
            }
        }
        lanes += used;
        count -= used;
    }
}

// The kernels this processor runs, narrowest first.
struct Md5LanesChoice {
    Md5LanesKernel list[5];
    int count;
};

Md5LanesChoice Choose() {
    Md5LanesChoice choice{};
    choice.list[choice.count++] = {"plain", 1, Md5TransformLanesPlain};
    choice.list[choice.count++] = {"pair", 2, Md5TransformLanesPair};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) {
        choice.list[choice.count++] = {"SSE2", 4, Md5TransformLanesSse2};
    }
    if (__builtin_cpu_supports("avx2")) {
        choice.list[choice.count++] = {"AVX2", 8, Md5TransformLanesAvx2};
        choice.list[choice.count++] = {"AVX2 twice", 16, Md5TransformLanesAvx2Twice};
    }
#endif
    return choice;
}

// Chosen once, on the first call from any thread (the initialisation of a
// function's static is thread-safe).
const Md5LanesChoice& Chosen() {
    static const Md5LanesChoice choice = Choose();
    return choice;
}

}  // namespace

int Md5LanesKernels(const Md5LanesKernel** kernels) {
    *kernels = Chosen().list;
    return Chosen().count;
}

// The contexts go in groups of the widest kernel's width: each is brought to
// its whole blocks by Begin, and a full group is transformed at once, so
// that count may be any number without storage beyond the stack.
void Md5UpdateLanesWith(int kernels, MD5_CTX* const* contexts, const unsigned char* const* inputs,
                        int count, unsigned int length) {
    // An empty update changes nothing, as in MD5Update.
    if (length == 0) return;
    const Md5LanesKernel* list = Chosen().list;
    const int width = list[kernels - 1].width;
    Lane lanes[kWidest];
    int filled = 0;
    for (int i = 0; i < count; i++) {
        const Lane lane = Begin(contexts[i], inputs[i], length);
        if (lane.count == 0) continue;
        lanes[filled++] = lane;
        if (filled == width) {
            RunGroups(list, kernels, lanes, filled);
            filled = 0;
        }
    }
    RunGroups(list, kernels, lanes, filled);
}

void Md5UpdateLanes(MD5_CTX* const* contexts, const unsigned char* const* inputs, int count,
                    unsigned int length) {
    Md5UpdateLanesWith(Chosen().count, contexts, inputs, count, length);
}

int Md5LanesWidest() { return Chosen().list[Chosen().count - 1].width; }
