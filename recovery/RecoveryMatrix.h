#ifndef KERFCUT_RECOVERY_RECOVERYMATRIX_H
#define KERFCUT_RECOVERY_RECOVERYMATRIX_H

#include <stddef.h>
#include <stdint.h>

// Why a solve gave no matrix.
enum RecoveryMatrixFailure {
    kRecoveryMatrixSolved = 0,
    // A lost index outside [0, kRecoveryMaxInputSlices) or given twice, an
    // exponent above kRecoveryMaxExponent, or a null array with a count.
    kRecoveryMatrixInvalid,
    // More lost slices than kRecoveryMaxLostSlices.
    kRecoveryMatrixTooManyLost,
    // Fewer recovery slices at hand than lost slices.
    kRecoveryMatrixTooFewSlices,
    // No choice of the recovery slices at hand determines the lost slices:
    // more recovery slices (other exponents) are needed.
    kRecoveryMatrixSingular,
    // The solve's working memory would exceed the bound it was given.
    kRecoveryMatrixTooLarge,
    // The system refused the memory.
    kRecoveryMatrixNoMemory
};

// The most lost slices one solve takes. With a run of consecutive exponents
// the work grows as the square of the count (4096: about 0.3 s on one
// processor); otherwise as its cube (1024: about 0.25 s, 4096: about 10 s).
const int kRecoveryMaxLostSlices = 4096;
// The default bound on a solve's working memory (see WorkingBytes): enough
// for kRecoveryMaxLostSlices.
const size_t kRecoveryMatrixMemoryBound = 80u << 20;

// The matrix that mends lost input slices from recovery slices.
//
// With input slices D_i and the recovery slice R_e = sum over i of c_i^e D_i
// (recovery/RecoveryConstants.h), k lost slices D_lost[0..k) are determined by
// k recovery slices: their syndromes, S_r = R_e_r minus the share of every
// present slice (the sum of c_i^e_r D_i over the present i), satisfy
// S_r = sum over j of c_lost[j]^e_r D_lost[j]. Solve chooses k of the
// exponents at hand whose system is solvable, and gives the inverse:
//
//     D_lost[j] = sum over r < k of Factor(j, r) * S_r,
//
// where S_r is the syndrome of the recovery slice with exponent
// ChosenExponent(r). To mend, take each chosen syndrome as a source and
// apply it to the k lost slices with the factors SyndromeFactors(r)
// (recovery/Gf16Multiplier.h).
//
// The choice: a run of k consecutive exponents, when the exponents at hand
// hold one (the lowest), since its system is always solvable and its inverse
// has a closed form, k^2 steps. Otherwise Gaussian elimination with pivoting
// over every exponent at hand, in the order given: each exponent is kept when
// its row is independent of the rows kept before it (so the first k are
// taken when they are independent), and any system that some choice solves
// is solved, in about k^3 steps. A repeated exponent is skipped, so the choice
// costs at most k^2 steps for each distinct exponent it has to look at
// (beyond the first k only when those are dependent). A system that no
// choice solves is reported, never asserted.
//
// Not copyable; one thread at a time.
class RecoveryMatrix {
public:
    RecoveryMatrix();
    ~RecoveryMatrix();

    // Solves for the lostCount input slices lostInputs (slice indices, any
    // order) from the recovery slices whose exponents are exponents[0 ..
    // exponentCount), any order, repeats allowed. memoryBound bounds the
    // working memory (WorkingBytes(lostCount)). Returns 1 and holds the
    // matrix (lostCount 0 gives an empty one); 0, with Failure() telling why
    // and no matrix held, when it cannot.
    int Solve(const int* lostInputs, int lostCount, const uint32_t* exponents, int exponentCount,
              size_t memoryBound = kRecoveryMatrixMemoryBound);
    // Why the last Solve failed; kRecoveryMatrixSolved after a success.
    int Failure() const { return failure_; }
    // The peak memory a solve for lostCount slices takes, in bytes.
    static size_t WorkingBytes(int lostCount);

    // For r below the lostCount of the last Solve: the exponent of the recovery slice whose
    // syndrome is S_r, and its position in the exponents array given to Solve.
    uint32_t ChosenExponent(int r) const { return chosenExponents_[r]; }
    int ChosenPosition(int r) const { return chosenPositions_[r]; }
    // Factor(j, r), for j, r below that lostCount: the factor of S_r in D_lost[j].
    uint16_t Factor(int j, int r) const { return inverse_[(size_t)r * lostCount_ + j]; }
    // The lostCount factors of S_r, one per lost slice in the order given.
    const uint16_t* SyndromeFactors(int r) const { return inverse_ + (size_t)r * lostCount_; }

private:
    RecoveryMatrix(const RecoveryMatrix&) = delete;
    RecoveryMatrix& operator=(const RecoveryMatrix&) = delete;
    void Release();
    int Fail(int failure);
    int ChooseRows(const int* lostInputs, const uint32_t* exponents, int exponentCount);
    int FindRun(const uint32_t* exponents, int exponentCount, uint32_t* first, int* result);
    int InvertConsecutive(const int* lostInputs, uint32_t first);
    int Invert(const int* lostInputs);

    int failure_;
    int lostCount_;
    uint32_t* chosenExponents_;
    int* chosenPositions_;
    // k x k, stored by syndrome: inverse_[r * k + j] = Factor(j, r).
    uint16_t* inverse_;
};

#endif
