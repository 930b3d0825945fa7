#pragma once
#include <cstdint>

/// General fast marching: solves |grad T| = 1 / F on a 2-D or 3-D grid with per-axis spacings, outward from a band
/// of known cells, one side of the interface at a time, up to a stop value. Plain records and functions.
///
/// Nothing here ends the process or throws: a function that meets an impossible state writes its text into the
/// record's `failure` field and returns kFMFailure; the caller decides how to report it (the image entry points
/// below raise NSInternalInconsistencyException with the text). Creation returns NULL when the arguments cannot
/// be served or memory runs out.

enum : int32_t { kFMSuccess = 0, kFMFailure = -1 };

/// Cell word 0: bits 0-29 position in the array or heap that holds the cell, bits 30-31 state.
enum : uint32_t {
    kFMStateFar = 0,
    kFMStateTrial = 1,
    kFMStateKnownNegative = 2,
    kFMStateKnownPositive = 3,
    kFMNoPosition = 0x3FFFFFFF,
    kFMMaxEntries = 0x3FFFFFFF, ///< 30-bit positions: the most cells a grid, heap or array may hold
};

enum : int32_t {
    kFMSpeedUnit = 0,
    kFMSpeedByteMap = 1,
    kFMSpeedFloatMap = 2,
    kFMSpeedConstant = 3,
    kFMSpeedCallback = 16,
};

/// Room for a failure text: the condition, its explanation and the source position.
constexpr int kFMFailureTextSize = 192;

typedef void (*FMCellCallback)(uint32_t* cells, int32_t index, int write, uint32_t position, uint32_t state,
                               int32_t label, uint32_t* outPosition, uint32_t* outState, int32_t* outLabel);
typedef void (*FMValueCallback)(float* values, int32_t index, int write, float* outValue, float value);
typedef float (*FMSpeedCallback)(void* speedData, int32_t x, int32_t y, int32_t z);
typedef void (*FMAcceptCallback)(void* userData, int32_t cell);

/// Two words per cell: (state << 30 | position) and the label.
struct FMCellAccessor {
    uint32_t* cells;
    FMCellCallback callback;
};

struct FMValueAccessor {
    float* values;
    FMValueCallback callback;
};

struct FMBandEntry {
    int32_t cell;
    float value;
};

struct FMBandArray {
    uint32_t capacity;
    uint32_t count;
    FMBandEntry* entries;
    FMCellAccessor* cellAccessor;
    uint32_t stateTag;
    char failure[kFMFailureTextSize];
};

struct FMBandHeap {
    int32_t capacity;
    int32_t count;
    FMBandEntry* entries;
    FMCellAccessor* cellAccessor;
    uint32_t order; ///< 0: largest key at the root; otherwise smallest
    uint32_t pushTag;
    uint32_t popTag;
    char failure[kFMFailureTextSize];
};

struct FMFastMarching {
    int32_t dimension;
    int32_t nx, ny, nz;
    float hx, hy, hz;
    int32_t sx, sy, sz;
    int32_t anisotropic;
    float h2[3];
    float crossWeight[3];
    float crossWeightSum;
    float spacingProduct;
    FMBandHeap* heap;
    uint32_t distancesBelongToCaller;
    FMValueAccessor* valueAccessor;
    uint32_t cellsBelongToCaller;
    FMCellAccessor* cellAccessor;
    int32_t speedMode;
    void* speedData;
    float constantSpeed;
    FMSpeedCallback speedCallback;
    void* acceptUserData;
    FMAcceptCallback acceptCallback;
    char failure[kFMFailureTextSize];
};

// ---- Cells

void FMCellRead(const FMCellAccessor* accessor, int32_t cell, uint32_t* position, uint32_t* state, int32_t* label);
void FMCellWrite(const FMCellAccessor* accessor, int32_t cell, uint32_t position, uint32_t state, int32_t label);

// ---- Band array

/// Capacity 0 means 256. NULL when memory runs out or the capacity exceeds kFMMaxEntries.
FMBandArray* FMBandArrayCreate(uint32_t capacity, FMCellAccessor* cellAccessor);
void FMBandArrayFree(FMBandArray* array);
/// Grows to (capacity + 2) × 1.55 when full; marks the cell (state tag, position), keeping its label.
int32_t FMBandArrayAppend(FMBandArray* array, int32_t cell, float value);

// ---- Band heap

FMBandHeap* FMBandHeapCreate(int32_t capacity, uint32_t order, FMCellAccessor* cellAccessor);
void FMBandHeapFree(FMBandHeap* heap);
int32_t FMBandHeapPush(FMBandHeap* heap, int32_t cell, float key);
/// Removes the root (read it first); its cell becomes (pop tag, no position). Nothing on an empty heap.
void FMBandHeapPop(FMBandHeap* heap);
/// A position at or past the count is a failure.
int32_t FMBandHeapUpdateKey(FMBandHeap* heap, int32_t position, float key);
void FMBandHeapSiftUp(FMBandHeap* heap, int32_t position);
void FMBandHeapSiftDown(FMBandHeap* heap, int32_t position);

// ---- Marching context

/// NULL for a dimension other than 2 or 3, sizes below 1, more than kFMMaxEntries cells, or no memory. In 2-D
/// nz = 1, hz = 1 and sz = nx × ny. Without a value or cell accessor the context makes and owns zeroed storage.
FMFastMarching* FMFastMarchingCreate(int32_t dimension, int32_t nx, int32_t ny, int32_t nz, int32_t sx, int32_t sy,
                                     float hx, float hy, float hz, int32_t sz, uint32_t cellsBelongToCaller,
                                     FMCellAccessor* cellAccessor, uint32_t distancesBelongToCaller,
                                     FMValueAccessor* valueAccessor);
void FMFastMarchingFree(FMFastMarching* context);
void FMFastMarchingSetHeap(FMFastMarching* context, FMBandHeap* heap);
void FMFastMarchingSetSpacing(FMFastMarching* context);
/// Marches the attached heap's side (largest-first heap: negative side) until it is empty or the next distance
/// lies beyond ±stop.
int32_t FMFastMarchingMarch(FMFastMarching* context, float stop);
int32_t FMFastMarchingAddTrial(FMFastMarching* context, FMBandHeap* heap, int32_t cell, int negative);
int32_t FMFastMarchingUpdateTrial(FMFastMarching* context, FMBandHeap* heap, int32_t cell, int negative);
/// The eikonal update of one cell from its known neighbours; *failed is set for a distance of the wrong sign.
float FMFastMarchingSolveCell(FMFastMarching* context, int32_t cell, int negative, float* distance, int32_t* label,
                              int* failed);

// ---- 8-bit images

/// Signed distance map of a w × h grey image (packed rows in and out): positive from grey 128 up, in pixels
/// divided by the speed, marched up to ±stop. Raises NSInvalidArgumentException for sizes below 1 or above
/// kFMMaxEntries cells and for a speed that is not a finite number above 0; NSInternalInconsistencyException with
/// the module's failure text otherwise.
void PVFastMarchingDistanceMap(const uint8_t* image, int32_t width, int32_t height, float* output, float speed,
                               float stop);
/// The seeding step: known band where the 127.5 level crosses between pixel centres, trial cells around it.
int32_t PVFastMarchingInitBand(const uint8_t* image, float* output, int32_t width, int32_t height,
                               FMFastMarching* context, FMBandHeap* negativeHeap, float speed, float stop,
                               FMBandHeap* positiveHeap);
