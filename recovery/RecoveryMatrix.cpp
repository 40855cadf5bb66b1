#include "recovery/RecoveryMatrix.h"

#include <stdlib.h>
#include <string.h>

#include "recovery/Gf16.h"
#include "recovery/Gf16Multiplier.h"
#include "recovery/RecoveryConstants.h"

// Rows are arrays of uint16_t handed to Gf16Multiplier, which reads
// little-endian words: the byte order of the x86 processors this builds for.

namespace {

// row[j] = c_lost[j]^exponent: the row of the recovery slice's equation.
void FillRow(uint16_t* row, const int* lostInputs, int k, uint32_t exponent) {
    for (int j = 0; j < k; ++j) row[j] = RecoveryCoefficient(lostInputs[j], exponent);
}

// Region operations on a row may start at the 32-word (64-byte) boundary at
// or before its first nonzero column: the words before it are zero in the
// source, and the boundary keeps the vector kernels on whole aligned units.
int RegionStart(int column) { return column & ~31; }

void ScaleRow(uint16_t* row, int from, int k, uint16_t factor) {
    for (int j = from; j < k; ++j) row[j] = Gf16Multiply(row[j], factor);
}

// The per-row arrays that both phases use, freed on every way out.
struct RowScratch {
    uint16_t* factors;
    void** targets;
    RowScratch(int k)
        : factors((uint16_t*)malloc(k * sizeof(uint16_t))),
          targets((void**)malloc(k * sizeof(void*))) {}
    ~RowScratch() {
        free(factors);
        free(targets);
    }
    bool Ok() const { return factors && targets; }
};

// For the rows rows + indices[i] * k (k words each) whose entry in column is
// not zero: row ^= entry * source, over the words from start on (the source
// is zero before start); with clearColumn the entry is cleared first. Returns
// 0 only when the multiplier cannot get its memory.
int EliminateColumn(Gf16Multiplier& multiplier, RowScratch& scratch, const uint16_t* source,
                    uint16_t* rows, const int* indices, int count, int column, int start, int k,
                    bool clearColumn) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        uint16_t* row = rows + (size_t)indices[i] * k;
        if (row[column] == 0) continue;
        scratch.factors[n] = row[column];
        if (clearColumn) row[column] = 0;
        scratch.targets[n++] = row + start;
    }
    if (n == 0) return 1;
    if (!multiplier.Prepare(scratch.factors, n)) return 0;
    return multiplier.MultiplyAdd(source + start, scratch.targets,
                                  (size_t)(k - start) * sizeof(uint16_t));
}

}  // namespace

RecoveryMatrix::RecoveryMatrix()
    : failure_(kRecoveryMatrixSolved),
      lostCount_(0),
      chosenExponents_(0),
      chosenPositions_(0),
      inverse_(0) {}

RecoveryMatrix::~RecoveryMatrix() { Release(); }

void RecoveryMatrix::Release() {
    free(chosenExponents_);
    free(chosenPositions_);
    free(inverse_);
    chosenExponents_ = 0;
    chosenPositions_ = 0;
    inverse_ = 0;
    lostCount_ = 0;
}

int RecoveryMatrix::Fail(int failure) {
    Release();
    failure_ = failure;
    return 0;
}

// The choice of rows holds two k x k matrices (the rows kept and a batch of
// candidates); the inversion one, after those are freed. Per row besides: the
// multiplier's tables, the factor and target arrays, indices, the chosen
// exponents, and the inversion's panel factors and pivot rows; and the map of
// the exponents seen.
size_t RecoveryMatrix::WorkingBytes(int lostCount) {
    if (lostCount <= 0) return 0;
    size_t k = (size_t)lostCount;
    return 2 * k * k * sizeof(uint16_t) + k * (384 + sizeof(void*) + 5 * sizeof(int)) + 8192 +
           kRecoveryMaxExponent + 1;
}

int RecoveryMatrix::Solve(const int* lostInputs, int lostCount, const uint32_t* exponents,
                          int exponentCount, size_t memoryBound) {
    Release();
    failure_ = kRecoveryMatrixSolved;
    if (lostCount < 0 || exponentCount < 0 || (lostCount > 0 && !lostInputs) ||
        (exponentCount > 0 && !exponents)) {
        return Fail(kRecoveryMatrixInvalid);
    }
    if (lostCount > kRecoveryMaxLostSlices) return Fail(kRecoveryMatrixTooManyLost);
    for (int j = 0; j < lostCount; ++j) {
        if (lostInputs[j] < 0 || lostInputs[j] >= kRecoveryMaxInputSlices) {
            return Fail(kRecoveryMatrixInvalid);
        }
        for (int i = 0; i < j; ++i) {
            if (lostInputs[i] == lostInputs[j]) return Fail(kRecoveryMatrixInvalid);
        }
    }
    for (int r = 0; r < exponentCount; ++r) {
        if (exponents[r] > kRecoveryMaxExponent) return Fail(kRecoveryMatrixInvalid);
    }
    if (lostCount == 0) return 1;
    if (exponentCount < lostCount) return Fail(kRecoveryMatrixTooFewSlices);
    if (WorkingBytes(lostCount) > memoryBound) return Fail(kRecoveryMatrixTooLarge);

    lostCount_ = lostCount;
    chosenExponents_ = (uint32_t*)malloc(lostCount * sizeof(uint32_t));
    chosenPositions_ = (int*)malloc(lostCount * sizeof(int));
    if (!chosenExponents_ || !chosenPositions_) return Fail(kRecoveryMatrixNoMemory);
    // A run of k consecutive exponents is always solvable and has an inverse
    // in closed form (k^2 steps); without one, the first k exponents are
    // inverted as they come, and only when they are dependent does the
    // choice run, which keeps them when they are not.
    uint32_t first = 0;
    int result = kRecoveryMatrixSolved;
    if (!FindRun(exponents, exponentCount, &first, &result)) {
        if (result != kRecoveryMatrixSolved) return Fail(result);
        for (int r = 0; r < lostCount; ++r) {
            chosenExponents_[r] = exponents[r];
            chosenPositions_[r] = r;
        }
        result = Invert(lostInputs);
    } else {
        result = InvertConsecutive(lostInputs, first);
    }
    if (result == kRecoveryMatrixSingular) {
        free(inverse_);
        inverse_ = 0;
        if (!ChooseRows(lostInputs, exponents, exponentCount)) return 0;
        result = Invert(lostInputs);
    }
    if (result != kRecoveryMatrixSolved) return Fail(result);
    return 1;
}

// Looks for the lowest run of lostCount_ consecutive exponents among the
// exponentCount at hand. When there is one, chooses it (exponent first + r,
// at the first position that holds it, as chosen r) and returns 1; otherwise
// returns 0, with *result set to kRecoveryMatrixNoMemory when the search had
// no memory.
int RecoveryMatrix::FindRun(const uint32_t* exponents, int exponentCount, uint32_t* first,
                            int* result) {
    const int k = lostCount_;
    unsigned char* present = (unsigned char*)calloc(kRecoveryMaxExponent + 1, 1);
    if (!present) {
        *result = kRecoveryMatrixNoMemory;
        return 0;
    }
    for (int r = 0; r < exponentCount; ++r) present[exponents[r]] = 1;
    uint32_t runStart = 0, runLength = 0;
    int found = 0;
    for (uint32_t e = 0; e <= kRecoveryMaxExponent && !found; ++e) {
        if (!present[e]) {
            runLength = 0;
            continue;
        }
        if (runLength++ == 0) runStart = e;
        found = runLength == (uint32_t)k;
    }
    free(present);
    if (!found) return 0;
    for (int r = 0; r < k; ++r) chosenPositions_[r] = -1;
    for (int r = 0; r < exponentCount; ++r) {
        uint32_t d = exponents[r] - runStart;
        if (exponents[r] >= runStart && d < (uint32_t)k && chosenPositions_[d] < 0) {
            chosenPositions_[d] = r;
            chosenExponents_[d] = exponents[r];
        }
    }
    *first = runStart;
    return 1;
}

// The rows of consecutive exponents first + d, d < k, are those of the
// Vandermonde matrix V[d][j] = x_j^d in the distinct constants x_j of the lost
// slices, each column scaled by x_j^first. V's inverse is given by the
// Lagrange polynomials: with P(t) = the product over m of (t + x_m) and
// Q_j(t) = P(t) / (t + x_j), the coefficient of t^d in Q_j(t) / Q_j(x_j) is
// V^-1[j][d], since Q_j vanishes at every x_m but x_j. So Factor(j, r) is
// that coefficient for d = ChosenExponent(r) - first, divided by x_j^first:
// k^2 scalar steps in place of an elimination's k^3.
int RecoveryMatrix::InvertConsecutive(const int* lostInputs, uint32_t first) {
    const int k = lostCount_;
    inverse_ = (uint16_t*)malloc((size_t)k * k * sizeof(uint16_t));
    // The constants, P's k + 1 coefficients and Q_j's k, side by side, and
    // the product table of the factor each loop multiplies by: the loops are
    // chains of dependent products, two lookups in 1 KiB each.
    uint16_t* x = (uint16_t*)malloc((3 * (size_t)k + 1 + 512) * sizeof(uint16_t));
    if (!inverse_ || !x) {
        free(x);
        return kRecoveryMatrixNoMemory;
    }
    uint16_t* p = x + k;
    uint16_t* q = p + k + 1;
    uint16_t* times = q + k;
    for (int j = 0; j < k; ++j) x[j] = RecoveryInputConstant(lostInputs[j]);
    p[0] = 1;
    for (int m = 0; m < k; ++m) {
        Gf16ProductTable(x[m], times);
        p[m + 1] = p[m];
        for (int d = m; d >= 1; --d) p[d] = p[d - 1] ^ Gf16TableProduct(times, p[d]);
        p[0] = Gf16TableProduct(times, p[0]);
    }
    for (int j = 0; j < k; ++j) {
        Gf16ProductTable(x[j], times);
        q[k - 1] = p[k];
        for (int d = k - 1; d >= 1; --d) q[d - 1] = p[d] ^ Gf16TableProduct(times, q[d]);
        uint16_t atXj = 0;
        for (int d = k - 1; d >= 0; --d) atXj = Gf16TableProduct(times, atXj) ^ q[d];
        Gf16ProductTable(Gf16Inverse(Gf16Multiply(atXj, Gf16Power(x[j], first))), times);
        for (int r = 0; r < k; ++r) {
            inverse_[(size_t)r * k + j] = Gf16TableProduct(times, q[chosenExponents_[r] - first]);
        }
    }
    free(x);
    return kRecoveryMatrixSolved;
}

// Keeps the first k exponents, in the order given, whose rows are linearly
// independent. The kept rows form an echelon basis: each is scaled to 1 at
// its pivot column and is zero at the pivot columns of the rows kept before
// it. Candidates come in batches of as many as are still missing; a batch is
// reduced by every kept row (one source for the whole batch), then its rows
// are taken in order: a row that is not zero becomes the next kept row and is
// eliminated from the batch's later rows, a zero row is dependent and
// dropped. Since every candidate is reduced against all the kept rows, the
// greedy choice finds k rows whenever the exponents' rows have rank k.
int RecoveryMatrix::ChooseRows(const int* lostInputs, const uint32_t* exponents,
                               int exponentCount) {
    const int k = lostCount_;
    size_t matrixBytes = (size_t)k * k * sizeof(uint16_t);
    uint16_t* basis = (uint16_t*)malloc(matrixBytes);
    uint16_t* batch = (uint16_t*)malloc(matrixBytes);
    int* pivots = (int*)malloc(k * sizeof(int));
    int* batchPositions = (int*)malloc(k * sizeof(int));
    int* indices = (int*)malloc(k * sizeof(int));
    // A repeated exponent repeats a row: it is skipped, so each distinct
    // exponent costs one reduction at most, whatever the input repeats.
    unsigned char* seen = (unsigned char*)calloc(kRecoveryMaxExponent + 1, 1);
    RowScratch scratch(k);
    Gf16Multiplier multiplier;
    int rank = 0,
        ok = basis && batch && pivots && batchPositions && indices && seen && scratch.Ok();
    for (int next = 0; ok && rank < k && next < exponentCount;) {
        int count = 0;
        for (; next < exponentCount && count < k - rank; ++next) {
            if (seen[exponents[next]]) continue;
            seen[exponents[next]] = 1;
            FillRow(batch + (size_t)count * k, lostInputs, k, exponents[next]);
            batchPositions[count] = next;
            indices[count] = count;
            ++count;
        }
        for (int s = 0; ok && s < rank; ++s) {
            ok = EliminateColumn(multiplier, scratch, basis + (size_t)s * k, batch, indices, count,
                                 pivots[s], RegionStart(pivots[s]), k, false);
        }
        for (int t = 0; ok && t < count; ++t) {
            uint16_t* row = batch + (size_t)t * k;
            int pivot = 0;
            while (pivot < k && row[pivot] == 0) ++pivot;
            if (pivot == k) continue;
            uint16_t* kept = basis + (size_t)rank * k;
            memcpy(kept, row, k * sizeof(uint16_t));
            ScaleRow(kept, pivot, k, Gf16Inverse(row[pivot]));
            pivots[rank] = pivot;
            chosenPositions_[rank] = batchPositions[t];
            chosenExponents_[rank] = exponents[batchPositions[t]];
            ++rank;
            ok = EliminateColumn(multiplier, scratch, kept, batch, indices + t + 1, count - t - 1,
                                 pivot, RegionStart(pivot), k, false);
        }
    }
    free(basis);
    free(batch);
    free(pivots);
    free(batchPositions);
    free(indices);
    free(seen);
    if (!ok) return Fail(kRecoveryMatrixNoMemory);
    if (rank < k) return Fail(kRecoveryMatrixSingular);
    return 1;
}

// Gauss-Jordan steps are taken in panels of this many pivots: the rows
// outside a panel take its steps together, a few rows at a time, so the
// matrix passes through the cache once a panel rather than once a pivot.
const int kPanel = 16;
// Rows updated together: with the panel's pivot rows they stay in the
// second-level cache (16 + 16 rows of 8 KiB at 4096 lost slices).
const int kChunkRows = 16;

// Inverts the chosen rows' k x k matrix B in place by Gauss-Jordan
// elimination, swapping rows (and the chosen exponents with them) to find a
// nonzero pivot, then stores the inverse by syndrome (transposed), so that
// each syndrome's factors are contiguous. Gives kRecoveryMatrixSolved, or
// kRecoveryMatrixSingular when the rows are dependent (a column without a
// pivot), or kRecoveryMatrixNoMemory.
//
// Step q, as written plainly: the pivot row q is scaled so that its pivot is
// 1 and stands for the inverse's column, and every other row i, with
// f = B[i][q], clears B[i][q] and adds f times the pivot row. Here the rows
// of the panel's pivots take each step at once (the eager rows); every other
// row only records f (the lazy rows: its column q as it would be by then,
// from the factors recorded so far and the pivot rows as they were at their
// steps), and takes the panel's steps at the end in one pass: B[i][a] ^= f_a
// for each panel column a (that undoes what the earlier steps would have
// added to a column that step a then cleared), then the sum of f_a times
// pivot row a. A lazy row that becomes a pivot takes its pending steps first.
int RecoveryMatrix::Invert(const int* lostInputs) {
    const int k = lostCount_;
    inverse_ = (uint16_t*)malloc((size_t)k * k * sizeof(uint16_t));
    // Per row: the factors recorded in this panel and its column's value;
    // per panel pivot: its row as at its step; one product table.
    size_t words = (size_t)k * kPanel + (size_t)k + (size_t)kPanel * k + 512;
    uint16_t* factors = (uint16_t*)malloc(words * sizeof(uint16_t));
    int* indices = (int*)malloc(k * sizeof(int));
    RowScratch scratch(k);
    if (!inverse_ || !factors || !indices || !scratch.Ok()) {
        free(factors);
        free(indices);
        return kRecoveryMatrixNoMemory;
    }
    uint16_t* column = factors + (size_t)k * kPanel;
    uint16_t* pivots = column + k;
    uint16_t* times = pivots + (size_t)kPanel * k;
    uint16_t* b = inverse_;
    for (int r = 0; r < k; ++r) FillRow(b + (size_t)r * k, lostInputs, k, chosenExponents_[r]);
    Gf16Multiplier multiplier;
    int failure = kRecoveryMatrixSolved;
    for (int p0 = 0; p0 < k && failure == kRecoveryMatrixSolved; p0 += kPanel) {
        const int p1 = p0 + kPanel < k ? p0 + kPanel : k;
        for (int q = p0; q < p1 && failure == kRecoveryMatrixSolved; ++q) {
            const int t = q - p0;
            // Column q of every lazy row (all but the eager rows p0 .. q-1).
            for (int i = 0; i < k; ++i) column[i] = b[(size_t)i * k + q];
            for (int s = 0; s < t; ++s) {
                uint16_t entry = pivots[(size_t)s * k + q];
                if (entry == 0) continue;
                Gf16ProductTable(entry, times);
                for (int i = 0; i < k; ++i) {
                    if (i >= p0 && i < q) continue;
                    column[i] ^= Gf16TableProduct(times, factors[(size_t)i * kPanel + s]);
                }
            }
            int r = q;
            while (r < k && column[r] == 0) ++r;
            if (r == k) {
                failure = kRecoveryMatrixSingular;
                break;
            }
            uint16_t* row = b + (size_t)q * k;
            if (r != q) {
                uint16_t* other = b + (size_t)r * k;
                for (int j = 0; j < k; ++j) {
                    uint16_t word = row[j];
                    row[j] = other[j];
                    other[j] = word;
                }
                for (int s = 0; s < t; ++s) {
                    uint16_t f = factors[(size_t)q * kPanel + s];
                    factors[(size_t)q * kPanel + s] = factors[(size_t)r * kPanel + s];
                    factors[(size_t)r * kPanel + s] = f;
                }
                uint16_t value = column[q];
                column[q] = column[r];
                column[r] = value;
                uint32_t exponent = chosenExponents_[q];
                chosenExponents_[q] = chosenExponents_[r];
                chosenExponents_[r] = exponent;
                int position = chosenPositions_[q];
                chosenPositions_[q] = chosenPositions_[r];
                chosenPositions_[r] = position;
            }
            // The new pivot row takes the panel's steps so far.
            for (int s = 0; s < t && failure == kRecoveryMatrixSolved; ++s) {
                uint16_t f = factors[(size_t)q * kPanel + s];
                if (f == 0) continue;
                void* target[] = {row};
                row[p0 + s] ^= f;
                if (!multiplier.Prepare(&f, 1) ||
                    !multiplier.MultiplyAdd(pivots + (size_t)s * k, target,
                                            (size_t)k * sizeof(uint16_t))) {
                    failure = kRecoveryMatrixNoMemory;
                }
            }
            if (failure != kRecoveryMatrixSolved) break;
            uint16_t inverse = Gf16Inverse(row[q]);
            row[q] = 1;
            ScaleRow(row, 0, k, inverse);
            memcpy(pivots + (size_t)t * k, row, (size_t)k * sizeof(uint16_t));
            // The eager rows take step q now; the lazy ones record it.
            int n = 0;
            for (int i = p0; i < q; ++i) indices[n++] = i;
            if (!EliminateColumn(multiplier, scratch, row, b, indices, n, q, 0, k, true)) {
                failure = kRecoveryMatrixNoMemory;
            }
            for (int i = 0; i < k; ++i) factors[(size_t)i * kPanel + t] = column[i];
        }
        if (failure != kRecoveryMatrixSolved) break;
        // The lazy rows take the panel's steps, kChunkRows rows at a time.
        const int w = p1 - p0;
        for (int c0 = 0; c0 < k && failure == kRecoveryMatrixSolved; c0 += kChunkRows) {
            int c1 = c0 + kChunkRows < k ? c0 + kChunkRows : k;
            for (int i = c0; i < c1; ++i) {
                if (i >= p0 && i < p1) continue;
                for (int s = 0; s < w; ++s)
                    b[(size_t)i * k + p0 + s] ^= factors[(size_t)i * kPanel + s];
            }
            for (int s = 0; s < w && failure == kRecoveryMatrixSolved; ++s) {
                int n = 0;
                for (int i = c0; i < c1; ++i) {
                    uint16_t f = factors[(size_t)i * kPanel + s];
                    if ((i >= p0 && i < p1) || f == 0) continue;
                    scratch.factors[n] = f;
                    scratch.targets[n++] = b + (size_t)i * k;
                }
                if (n > 0 && (!multiplier.Prepare(scratch.factors, n) ||
                              !multiplier.MultiplyAdd(pivots + (size_t)s * k, scratch.targets,
                                                      (size_t)k * sizeof(uint16_t)))) {
                    failure = kRecoveryMatrixNoMemory;
                }
            }
        }
    }
    free(factors);
    free(indices);
    if (failure != kRecoveryMatrixSolved) return failure;
    for (int i = 0; i < k; ++i) {
        for (int j = i + 1; j < k; ++j) {
            uint16_t word = b[(size_t)i * k + j];
            b[(size_t)i * k + j] = b[(size_t)j * k + i];
            b[(size_t)j * k + i] = word;
        }
    }
    return kRecoveryMatrixSolved;
}
