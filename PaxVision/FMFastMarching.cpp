/*
 * Computes signed distances by fast marching: cells are accepted outwards from an interface,
 * nearest first, and each new cell is solved from neighbours already known. The general solver
 * reaches cells and distances through accessors and keeps trial cells in a heap that writes each
 * entry's position back into its cell. For 8-bit images, a band of known cells is seeded at the
 * mid-grey crossing with those structures, then each side is marched with byte states and a radix
 * queue. Failures travel up as status codes, with their text copied into the context, and the
 * image entry point raises them once memory is freed.
 */
#include "FMFastMarching.h"

#include "NSException.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <new>
#include <algorithm>

namespace {

// A packed cell is two words: the first holds the heap position in its low 30 bits and the state
// in the top 2, the second holds the label.
constexpr uint32_t kPositionMask = 0x3FFFFFFF;

void setFailure(char* text, const char* format, const char* condition, const char* explanation, const char* file,
                int line) {
    // The 48 bytes held back leave room for a file name of up to 40 characters, the colon and the
    // line number, so a long condition cannot push them out.
    char head[kFMFailureTextSize - 48];
    std::snprintf(head, sizeof head, format, condition, explanation);
    std::snprintf(text, kFMFailureTextSize, "%.120s%.40s:%d", head, file, line);
}

#define FM_ASSERTION(record, text, file)                                                                          \
    setFailure((record)->failure, "Assertion (%s), ", text, "", file, __LINE__)
#define FM_CONDITION(record, condition, text, file)                                                              \
    setFailure((record)->failure, "Condition <%s> not verified (%s), ", condition, text, file, __LINE__)

/// The next capacity, or 0 when it would pass the 30-bit positions.
uint32_t grownCapacity(uint32_t capacity) {
    // Capacity 256 grows to floor(258 × 1.55) = 399, and the added 2 lets even 0 grow, to 3.
    // Working in double avoids wrapping before the limit is tested.
    const double next = std::floor((double(capacity) + 2) * 1.55);
    return next > double(kFMMaxEntries) ? 0 : uint32_t(next);
}

/// Reallocates the entries at the next capacity; false (entries untouched) when that fails.
bool grow(FMBandEntry** entries, uint32_t* capacity) {
    const uint32_t next = grownCapacity(*capacity);
    // When realloc fails the old block stays valid, so the result is kept apart until it is known
    // to be good. After a success, earlier pointers into the entries are dead.
    void* grown = next ? std::realloc(*entries, sizeof(FMBandEntry) * next) : nullptr;
    if (!grown)
        return false;
    *entries = static_cast<FMBandEntry*>(grown);
    *capacity = next;
    return true;
}

// Order 0 puts the largest value on top, any other order the smallest. Negative distances use
// order 0, so -0.5 comes before -2 and both sides start nearest the interface. Equal values do not
// beat each other.
bool beats(const FMBandHeap* heap, float a, float b) { return heap->order == 0 ? a > b : a < b; }

void setPosition(FMCellAccessor* accessor, int32_t cell, uint32_t position) {
    if (!accessor)
        return;
    if (!accessor->callback) {
        // Only the low 30 bits change here, so the state survives a move within the heap.
        uint32_t& word = accessor->cells[2 * int64_t(cell)];
        word = (word & ~kPositionMask) | (position & kPositionMask);
        return;
    }
    // The callback writes a cell as a whole, so state and label are read first and handed back
    // unchanged.
    uint32_t oldPosition, state;
    int32_t label;
    FMCellRead(accessor, cell, &oldPosition, &state, &label);
    FMCellWrite(accessor, cell, position, state, label);
}

// A missing accessor or array reads as 0, and writeValue drops the value in the same cases.
float readValue(const FMValueAccessor* accessor, int32_t cell) {
    if (!accessor)
        return 0;
    if (accessor->callback) {
        float value = 0;
        accessor->callback(accessor->values, cell, 0, &value, 0);
        return value;
    }
    return accessor->values ? accessor->values[cell] : 0;
}

void writeValue(const FMValueAccessor* accessor, int32_t cell, float value) {
    if (!accessor)
        return;
    if (accessor->callback)
        accessor->callback(accessor->values, cell, 1, nullptr, value);
    else if (accessor->values)
        accessor->values[cell] = value;
}

uint32_t cellState(const FMCellAccessor* accessor, int32_t cell) {
    if (!accessor->callback)
        return accessor->cells[2 * int64_t(cell)] >> 30;
    uint32_t position, state;
    int32_t label;
    FMCellRead(accessor, cell, &position, &state, &label);
    return state;
}

float localSpeed(const FMFastMarching* c, int32_t x, int32_t y, int32_t z) {
    // A speed map is addressed with the grid's own strides, so it must be laid out like the
    // distances. Byte speeds are used as they are, from 0 to 255, without scaling.
    const int64_t index = int64_t(x) * c->sx + int64_t(y) * c->sy + int64_t(z) * c->sz;
    switch (c->speedMode) {
    case kFMSpeedByteMap:
        return float(static_cast<const uint8_t*>(c->speedData)[index]);
    case kFMSpeedFloatMap:
        return static_cast<const float*>(c->speedData)[index];
    case kFMSpeedConstant:
        return c->constantSpeed;
    case kFMSpeedCallback:
        return c->speedCallback ? c->speedCallback(c->speedData, x, y, z) : 1.0f;
    default:
        return 1.0f;
    }
}

void coordinates(const FMFastMarching* c, int32_t cell, int32_t* x, int32_t* y, int32_t* z) {
    // With rows of 5, cell 13 gives y = 13 / 5 = 2 and x = 13 - 10 = 3. The general case below
    // peels off the largest stride first, so it needs strides that grow from x to z.
    if (c->dimension == 2 && c->sx == 1 && c->sy == c->nx) {
        // Packed rows, the common case: one division instead of five.
        *z = 0;
        *y = cell / c->sy;
        *x = cell - *y * c->sy;
        return;
    }
    *z = cell / c->sz;
    *y = (cell % c->sz) / c->sy;
    *x = (cell % c->sy) / c->sx;
}

/// The in-grid neighbours in the order x − 1, x + 1, y − 1, y + 1, z − 1, z + 1; returns their count.
int neighbours(const FMFastMarching* c, int32_t cell, int32_t out[6], int axisOf[6]) {
    int32_t x, y, z;
    coordinates(c, cell, &x, &y, &z);
    const int32_t pos[3] = {x, y, z}, size[3] = {c->nx, c->ny, c->nz}, stride[3] = {c->sx, c->sy, c->sz};
    int n = 0;
    for (int a = 0; a < c->dimension; ++a) {
        // The test uses the coordinate, not the cell index: in rows of 5, cell 5 has x = 0, and
        // cell 4 is the end of the row before, not a neighbour.
        if (pos[a] > 0) {
            axisOf[n] = a;
            out[n++] = cell - stride[a];
        }
        if (pos[a] + 1 < size[a]) {
            axisOf[n] = a;
            out[n++] = cell + stride[a];
        }
    }
    return n;
}

} // namespace

// ---- Cells

void FMCellRead(const FMCellAccessor* accessor, int32_t cell, uint32_t* position, uint32_t* state, int32_t* label) {
    if (accessor->callback) {
        accessor->callback(accessor->cells, cell, 0, 0, 0, 0, position, state, label);
        return;
    }
    const uint32_t word = accessor->cells[2 * int64_t(cell)];
    *position = word & kPositionMask;
    *state = word >> 30;
    *label = int32_t(accessor->cells[2 * int64_t(cell) + 1]);
}

void FMCellWrite(const FMCellAccessor* accessor, int32_t cell, uint32_t position, uint32_t state, int32_t label) {
    if (accessor->callback) {
        accessor->callback(accessor->cells, cell, 1, position, state, label, nullptr, nullptr, nullptr);
        return;
    }
    // The mask keeps an oversized position, such as a marker for no position, from spilling into
    // the state bits. Of the state only the low two bits are kept.
    accessor->cells[2 * int64_t(cell)] = (state << 30) | (position & kPositionMask);
    accessor->cells[2 * int64_t(cell) + 1] = uint32_t(label);
}

// ---- Band array

FMBandArray* FMBandArrayCreate(uint32_t capacity, FMCellAccessor* cellAccessor) {
    if (capacity == 0)
        capacity = 256;
    if (capacity > kFMMaxEntries)
        return nullptr;
    // Zeroed memory gives an empty array with an empty failure text; stateTag is left for the
    // caller to set before appending.
    auto* array = static_cast<FMBandArray*>(std::calloc(1, sizeof(FMBandArray)));
    if (!array)
        return nullptr;
    array->entries = static_cast<FMBandEntry*>(std::malloc(sizeof(FMBandEntry) * capacity));
    if (!array->entries) {
        std::free(array);
        return nullptr;
    }
    array->capacity = capacity;
    array->cellAccessor = cellAccessor;
    return array;
}

void FMBandArrayFree(FMBandArray* array) {
    if (!array)
        return;
    // Only the entries belong to the array. The cell accessor is borrowed and stays with its
    // owner.
    std::free(array->entries);
    std::free(array);
}

int32_t FMBandArrayAppend(FMBandArray* array, int32_t cell, float value) {
    if (!array)
        return kFMSuccess;
    // Growing happens only when the array is full. If it fails, neither the array nor the cell has
    // changed, and the reason is in the array's own failure text.
    if (array->count >= array->capacity && !grow(&array->entries, &array->capacity)) {
        FM_ASSERTION(array, "Array Reallocation", "PaxVision/FMBandArray");
        return kFMFailure;
    }
    const uint32_t position = array->count++;
    array->entries[position] = {cell, value};
    if (array->cellAccessor) {
        uint32_t oldPosition, state;
        int32_t label;
        FMCellRead(array->cellAccessor, cell, &oldPosition, &state, &label);
        // Appending also marks the cell: its state becomes the current stateTag and its position
        // the index in the array, while the label is kept.
        FMCellWrite(array->cellAccessor, cell, position, array->stateTag, label);
    }
    return kFMSuccess;
}

// ---- Band heap

FMBandHeap* FMBandHeapCreate(int32_t capacity, uint32_t order, FMCellAccessor* cellAccessor) {
    if (capacity == 0)
        capacity = 256;
    if (capacity < 0 || uint32_t(capacity) > kFMMaxEntries)
        return nullptr;
    auto* heap = static_cast<FMBandHeap*>(std::calloc(1, sizeof(FMBandHeap)));
    if (!heap)
        return nullptr;
    heap->entries = static_cast<FMBandEntry*>(std::malloc(sizeof(FMBandEntry) * size_t(capacity)));
    if (!heap->entries) {
        std::free(heap);
        return nullptr;
    }
    heap->capacity = capacity;
    heap->order = order;
    heap->cellAccessor = cellAccessor;
    return heap;
}

void FMBandHeapFree(FMBandHeap* heap) {
    if (!heap)
        return;
    std::free(heap->entries);
    std::free(heap);
}

void FMBandHeapSiftUp(FMBandHeap* heap, int32_t position) {
    if (!heap || position < 0 || position >= heap->count)
        return;
    // The entry is held aside while beaten parents move down into the gap, so it is written once,
    // at its final place. In a smallest-first heap 1, 3, 2, adding 0.5 at position 3 moves 3 to
    // position 3 and 1 to position 1, then writes 0.5 at 0.
    const FMBandEntry entry = heap->entries[position];
    while (position > 0) {
        const int32_t parent = (position - 1) / 2;
        if (!beats(heap, entry.value, heap->entries[parent].value))
            break;
        heap->entries[position] = heap->entries[parent];
        // Each moved entry reports its new position to its cell; FMFastMarchingUpdateTrial finds
        // entries through that number.
        setPosition(heap->cellAccessor, heap->entries[position].cell, uint32_t(position));
        position = parent;
    }
    heap->entries[position] = entry;
    setPosition(heap->cellAccessor, entry.cell, uint32_t(position));
}

void FMBandHeapSiftDown(FMBandHeap* heap, int32_t position) {
    if (!heap || position < 0 || position >= heap->count)
        return;
    const FMBandEntry entry = heap->entries[position];
    for (;;) {
        const int32_t left = 2 * position + 1;
        if (left >= heap->count)
            break;
        int32_t child = left;
        // The right child is taken only if it strictly beats the left, so a tie follows the left.
        // Lifting the better child keeps it above its sibling.
        if (left + 1 < heap->count && beats(heap, heap->entries[left + 1].value, heap->entries[left].value))
            child = left + 1;
        if (!beats(heap, heap->entries[child].value, entry.value))
            break;
        heap->entries[position] = heap->entries[child];
        setPosition(heap->cellAccessor, heap->entries[position].cell, uint32_t(position));
        position = child;
    }
    heap->entries[position] = entry;
    setPosition(heap->cellAccessor, entry.cell, uint32_t(position));
}

int32_t FMBandHeapPush(FMBandHeap* heap, int32_t cell, float key) {
    if (!heap)
        return kFMSuccess;
    // A local copy is needed because grow works on an unsigned capacity and the heap stores a
    // signed one. On failure the heap stays as it was.
    uint32_t capacity = uint32_t(heap->capacity);
    if (heap->count >= heap->capacity && !grow(&heap->entries, &capacity)) {
        FM_ASSERTION(heap, "Heap Reallocation", "PaxVision/FMBandHeap");
        return kFMFailure;
    }
    heap->capacity = int32_t(capacity);
    const int32_t position = heap->count;
    heap->entries[position] = {cell, key};
    if (heap->cellAccessor) {
        uint32_t oldPosition, state;
        int32_t label;
        FMCellRead(heap->cellAccessor, cell, &oldPosition, &state, &label);
        // Marks the cell with pushTag and its provisional position; the sift below then corrects
        // the position as the entry rises.
        FMCellWrite(heap->cellAccessor, cell, uint32_t(position), heap->pushTag, label);
    }
    // The count must rise before the sift, which refuses positions at or beyond the count.
    heap->count++;
    FMBandHeapSiftUp(heap, position);
    return kFMSuccess;
}

void FMBandHeapPop(FMBandHeap* heap) {
    if (!heap || heap->count == 0)
        return;
    if (heap->cellAccessor) {
        uint32_t position, state;
        int32_t label;
        // The popped entry is not returned, so callers read entries[0] beforehand. Its cell loses
        // its position and takes popTag, but keeps its label.
        const int32_t root = heap->entries[0].cell;
        FMCellRead(heap->cellAccessor, root, &position, &state, &label);
        FMCellWrite(heap->cellAccessor, root, kFMNoPosition, heap->popTag, label);
    }
    // Lowering the count first makes entries[count] the old last entry, which fills the root and
    // sinks to its place. When the heap held one entry, nothing moves.
    heap->count--;
    if (heap->count > 0) {
        heap->entries[0] = heap->entries[heap->count];
        FMBandHeapSiftDown(heap, 0);
    }
}

int32_t FMBandHeapUpdateKey(FMBandHeap* heap, int32_t position, float key) {
    if (!heap)
        return kFMSuccess;
    if (position < 0 || position >= heap->count) {
        FM_CONDITION(heap, "index < self->count", "Index out of bound", "PaxVision/FMBandHeap");
        return kFMFailure;
    }
    const float old = heap->entries[position].value;
    heap->entries[position].value = key;
    // If the old key beats the new one, the entry got worse and can only sink; otherwise it can
    // only rise. In a smallest-first heap, 2 changed to 1.5 rises. An equal key stays where it is.
    if (beats(heap, old, key))
        FMBandHeapSiftDown(heap, position);
    else
        FMBandHeapSiftUp(heap, position);
    return kFMSuccess;
}

// ---- Context

FMFastMarching* FMFastMarchingCreate(int32_t dimension, int32_t nx, int32_t ny, int32_t nz, int32_t sx, int32_t sy,
                                     float hx, float hy, float hz, int32_t sz, uint32_t cellsBelongToCaller,
                                     FMCellAccessor* cellAccessor, uint32_t distancesBelongToCaller,
                                     FMValueAccessor* valueAccessor) {
    if (dimension != 2 && dimension != 3)
        return nullptr;
    // In two dimensions the caller's nz, hz and sz are replaced, so the code that handles three
    // axes sees a single layer.
    if (dimension == 2) {
        nz = 1;
        hz = 1;
        sz = nx * ny;
    }
    if (nx < 1 || ny < 1 || nz < 1 || sx < 1 || sy < 1 || sz < 1)
        return nullptr;
    const uint64_t cells = uint64_t(nx) * uint64_t(ny) * uint64_t(nz);
    if (cells > kFMMaxEntries)
        return nullptr;
    auto* c = static_cast<FMFastMarching*>(std::calloc(1, sizeof(FMFastMarching)));
    if (!c)
        return nullptr;
    c->dimension = dimension;
    c->nx = nx, c->ny = ny, c->nz = nz;
    c->sx = sx, c->sy = sy, c->sz = sz;
    c->hx = hx, c->hy = hy, c->hz = hz;
    if (valueAccessor) {
        // A caller's accessor is used in place, not copied, so it must outlive the context. With
        // the flag at 0 the context frees both the accessor and its array with free, so they must
        // come from malloc or calloc.
        c->valueAccessor = valueAccessor;
        c->distancesBelongToCaller = distancesBelongToCaller;
    } else {
        c->valueAccessor = static_cast<FMValueAccessor*>(std::calloc(1, sizeof(FMValueAccessor)));
        if (c->valueAccessor)
            c->valueAccessor->values = static_cast<float*>(std::calloc(cells, sizeof(float)));
        c->distancesBelongToCaller = 0;
        if (!c->valueAccessor || !c->valueAccessor->values) {
            // The free function copes with a half-built context: what was not yet allocated is
            // still null, and the ownership flag has just been cleared.
            FMFastMarchingFree(c);
            return nullptr;
        }
    }
    if (cellAccessor) {
        c->cellAccessor = cellAccessor;
        c->cellsBelongToCaller = cellsBelongToCaller;
    } else {
        c->cellAccessor = static_cast<FMCellAccessor*>(std::calloc(1, sizeof(FMCellAccessor)));
        if (c->cellAccessor)
            c->cellAccessor->cells = static_cast<uint32_t*>(std::calloc(cells, 2 * sizeof(uint32_t)));
        c->cellsBelongToCaller = 0;
        if (!c->cellAccessor || !c->cellAccessor->cells) {
            FMFastMarchingFree(c);
            return nullptr;
        }
    }
    c->speedMode = kFMSpeedUnit;
    c->constantSpeed = 1;
    // Needs the spacings stored above, and derives the weights the solver reads.
    FMFastMarchingSetSpacing(c);
    return c;
}

void FMFastMarchingFree(FMFastMarching* c) {
    if (!c)
        return;
    if (!c->distancesBelongToCaller && c->valueAccessor) {
        std::free(c->valueAccessor->values);
        std::free(c->valueAccessor);
    }
    if (!c->cellsBelongToCaller && c->cellAccessor) {
        std::free(c->cellAccessor->cells);
        std::free(c->cellAccessor);
    }
    // The heap set with FMFastMarchingSetHeap is not freed here; it stays with the caller.
    std::free(c);
}

void FMFastMarchingSetHeap(FMFastMarching* c, FMBandHeap* heap) {
    if (c)
        c->heap = heap;
}

void FMFastMarchingSetSpacing(FMFastMarching* c) {
    if (!c)
        return;
    const float h[3] = {c->hx, c->hy, c->hz};
    // These values are derived once, so the function must run again after hx, hy or hz changes;
    // otherwise the solver goes on with the old weights.
    c->anisotropic = c->dimension == 2 ? (c->hx != c->hy) : !(c->hx == c->hy && c->hy == c->hz);
    c->crossWeightSum = 0;
    c->spacingProduct = 1;
    for (int a = 0; a < 3; ++a)
        c->h2[a] = h[a] * h[a];
    for (int a = 0; a < c->dimension; ++a) {
        // In three dimensions an axis is weighted by the squared spacings of the other two.
        // Spacings 1, 2, 3 give weights 36, 9 and 4, with a sum of 49 and a spacing product of 6.
        c->crossWeight[a] = c->dimension == 3 ? c->h2[(a + 1) % 3] * c->h2[(a + 2) % 3] : c->h2[a];
        c->crossWeightSum += c->crossWeight[a];
        c->spacingProduct *= h[a];
    }
}

namespace {

/// The eikonal update from the nearest known values T of one or two axes (`axes` names them), at speed F > 0.
/// Shared by the general solver and the image march, which must give the same values to the bit.
inline float solveFromAxes(const FMFastMarching* c, const float* T, const int* axes, int count, float F,
                           int negative) {
    const float s = negative ? -1.0f : 1.0f;
    const bool iso = !c->anisotropic;
    const float h[3] = {c->hx, c->hy, c->hz};
    if (count == 1)
        return T[0] + s * (iso ? 1.0f : h[axes[0]]) / F;
    const float a = T[0], b = T[1];
    const float hA = h[axes[0]], hB = h[axes[1]];
    const float h2A = c->h2[axes[0]], h2B = c->h2[axes[1]];
    const float W = iso ? 2.0f : h2A + h2B;
    // Q is what stands under the root when (d - a)² + (d - b)² = 1 / F² is solved for d, here in
    // its isotropic form. With a = b = 0.5 and F = 1, Q is 2 and d = (1 + 1.414) / 2 = 1.207.
    const float Q = W / (F * F) - (a - b) * (a - b);
    if (Q >= 0)
        return iso ? (a + b + s * std::sqrt(Q)) / 2 : (h2B * a + h2A * b + s * hA * hB * std::sqrt(Q)) / W;
    // A negative Q means the two values lie too far apart for both to shape the front. With a = 0,
    // b = 2 and F = 1, Q is -2, the single-axis results are 1 and 3, and 1 is taken. A tie keeps
    // the first axis.
    const float ta = a + s * (iso ? 1.0f : hA) / F, tb = b + s * (iso ? 1.0f : hB) / F;
    return (negative ? tb > ta : tb < ta) ? tb : ta;
}

} // namespace

float FMFastMarchingSolveCell(FMFastMarching* c, int32_t cell, int negative, float* distance, int32_t* label,
                              int* failed) {
    // The solver changes neither the cell nor its distance; storing is left to the callers. With
    // no known neighbour the result is 0, which passes the sign test on the positive side and
    // fails it on the negative.
    const float s = negative ? -1.0f : 1.0f;
    int32_t x, y, z;
    coordinates(c, cell, &x, &y, &z);
    const float F = localSpeed(c, x, y, z);
    const int32_t pos[3] = {x, y, z}, size[3] = {c->nx, c->ny, c->nz}, stride[3] = {c->sx, c->sy, c->sz};

    // One value per axis from its known neighbours: the nearer to the interface, the plus neighbour (positive
    // side) or the minus neighbour (negative side) on a tie.
    int axes[3], count = 0;
    float T[3];
    int32_t labels[3];
    for (int a = 0; a < c->dimension; ++a) {
        bool have = false;
        float best = 0;
        int32_t bestLabel = 0;
        for (int side = -1; side <= 1; side += 2) {
            const int32_t p = pos[a] + side;
            if (p < 0 || p >= size[a])
                continue;
            const int32_t n = cell + side * stride[a];
            uint32_t position, state;
            int32_t nLabel;
            FMCellRead(c->cellAccessor, n, &position, &state, &nLabel);
            // Only neighbours whose state has this bit set take part; the values of other
            // neighbours may still change.
            if (!(state & 2))
                continue;
            const float v = readValue(c->valueAccessor, n);
            // The minus side is visited first, so <= lets an equal plus neighbour replace it,
            // while > keeps the minus one.
            const bool better = !have || (negative ? v > best : v <= best);
            if (better) {
                best = v;
                bestLabel = nLabel;
                have = true;
            }
        }
        if (have) {
            axes[count] = a;
            T[count] = best;
            labels[count] = bestLabel;
            ++count;
        }
    }

    auto nearer = [&](float a, float b) { return negative ? a > b : a < b; };
    int32_t bestLabel = 0;
    if (count > 0) {
        // The label comes from the axis value nearest the interface, the lowest axis on a tie, and
        // is fixed here before any axis is dropped below.
        int k = 0;
        for (int i = 1; i < count; ++i)
            if (nearer(T[i], T[k]))
                k = i;
        bestLabel = labels[k];
    }

    float result = 0;
    // Written as a negation so that a speed that is not a number counts as an obstacle too. The
    // signed infinity then passes the sign test, and count 0 skips the solving steps.
    if (count > 0 && !(F > 0)) {
        // A speed of 0 (or a broken speed value) is an obstacle: the front never enters the cell. Computing it
        // through 1 / F² would give inf − inf = NaN next to cells already at infinity.
        result = s * INFINITY;
        count = 0;
    }
    const bool iso = !c->anisotropic;
    if (count == 3) {
        // Each squared difference between two axes is weighted by the squared spacing of the
        // third. With equal values T and unit speed and spacing, D is 0 and the result is T + √3 /
        // 3, about T + 0.577.
        const float D = (T[0] - T[1]) * (T[0] - T[1]) * (iso ? 1 : c->h2[2]) +
                        (T[1] - T[2]) * (T[1] - T[2]) * (iso ? 1 : c->h2[0]) +
                        (T[2] - T[0]) * (T[2] - T[0]) * (iso ? 1 : c->h2[1]);
        const float Q = (iso ? 3.0f : c->crossWeightSum) / (F * F) - D;
        if (Q >= 0) {
            if (iso)
                result = (T[0] + T[1] + T[2] + s * std::sqrt(Q)) / 3;
            else
                result = (c->crossWeight[0] * T[0] + c->crossWeight[1] * T[1] + c->crossWeight[2] * T[2] +
                          s * c->spacingProduct * std::sqrt(Q)) /
                         c->crossWeightSum;
            // Marks the cell as solved, so the one- and two-axis step below is passed over.
            count = -1;
        } else {
            // Drop the axis farthest from the interface (the lowest on a tie).
            int drop = 0;
            for (int i = 1; i < 3; ++i)
                if (nearer(T[drop], T[i]))
                    drop = i;
            // Values and axis numbers move together, because solveFromAxes picks the spacings
            // through the axis numbers.
            for (int i = drop; i < 2; ++i) {
                T[i] = T[i + 1];
                axes[i] = axes[i + 1];
            }
            count = 2;
        }
    }
    if (count == 1 || count == 2)
        result = solveFromAxes(c, T, axes, count, F, negative);

    *failed = 0;
    // The negated test also catches a result that is not a number, which fails both comparisons.
    // The result is still handed out, so callers must look at failed before using it.
    if (!(negative ? result < 0.0f : result >= 0.0f)) {
        FM_CONDITION(c, "neg && d < 0.0 || !neg && d >= 0.0", "Computed distance i snot signed correctly",
                     "PaxVision/FMFastMarching");
        *failed = 1;
    }
    if (distance)
        *distance = result;
    if (label)
        *label = bestLabel;
    return result;
}

namespace {

/// Solves the cell and stores its distance; false (the context holding the failure) for a wrong sign.
bool solveAndStore(FMFastMarching* c, int32_t cell, int negative, float* d, int32_t* label) {
    int failed;
    FMFastMarchingSolveCell(c, cell, negative, d, label, &failed);
    if (failed)
        return false;
    // Stored only after the sign test has passed, so a failed solve leaves the cell's old distance
    // in place.
    writeValue(c->valueAccessor, cell, *d);
    return true;
}

} // namespace

int32_t FMFastMarchingAddTrial(FMFastMarching* c, FMBandHeap* heap, int32_t cell, int negative) {
    float d;
    int32_t label;
    if (!solveAndStore(c, cell, negative, &d, &label))
        return kFMFailure;
    if (FMBandHeapPush(heap, cell, d) != kFMSuccess) {
        // The heap writes its failure text into its own record; copying it lets the caller look in
        // the context alone.
        std::memcpy(c->failure, heap->failure, sizeof c->failure);
        return kFMFailure;
    }
    if (label == -1)
        std::printf("This is bad\n");
    uint32_t position, state;
    int32_t oldLabel;
    // The label goes in after the push, which keeps the cell's old label. Reading the cell again
    // picks up the position the sift settled on, so writing back does not undo it.
    FMCellRead(c->cellAccessor, cell, &position, &state, &oldLabel);
    FMCellWrite(c->cellAccessor, cell, position, state, label);
    return kFMSuccess;
}

int32_t FMFastMarchingUpdateTrial(FMFastMarching* c, FMBandHeap* heap, int32_t cell, int negative) {
    float d;
    int32_t label;
    if (!solveAndStore(c, cell, negative, &d, &label))
        return kFMFailure;
    uint32_t position, state;
    int32_t oldLabel;
    FMCellRead(c->cellAccessor, cell, &position, &state, &oldLabel);
    // The entry is found through the position stored in its cell, so the heap must use the same
    // cell accessor as the context; otherwise another cell's key would change.
    if (FMBandHeapUpdateKey(heap, int32_t(position), d) != kFMSuccess) {
        std::memcpy(c->failure, heap->failure, sizeof c->failure);
        return kFMFailure;
    }
    return kFMSuccess;
}

int32_t FMFastMarchingMarch(FMFastMarching* c, float stop) {
    if (!c || !c->heap || !c->valueAccessor || !c->cellAccessor || c->heap->count == 0)
        return kFMSuccess;
    FMBandHeap* heap = c->heap;
    // The heap's order decides the side: order 0 marches the negative distances, any other order
    // the positive ones.
    const int negative = heap->order == 0;
    while (heap->count > 0) {
        const int32_t cell = heap->entries[0].cell;
        const float d = readValue(c->valueAccessor, cell);
        // The root is the nearest trial cell, so once it lies beyond stop the rest do too. A
        // distance equal to stop is still accepted; cells beyond stay in the heap as trial cells.
        if (negative ? d < -stop : d > stop)
            break;
        FMBandHeapPop(heap);
        uint32_t position, state;
        int32_t label;
        FMCellRead(c->cellAccessor, cell, &position, &state, &label);
        // Must come after the pop, which writes popTag into the state, and before the neighbours
        // are solved, since they may use this cell only once it is known.
        FMCellWrite(c->cellAccessor, cell, position,
                    negative ? uint32_t(kFMStateKnownNegative) : uint32_t(kFMStateKnownPositive), label);
        // The callback sees the cell as known, but its neighbours not yet updated.
        if (c->acceptCallback)
            c->acceptCallback(c->acceptUserData, cell);
        int32_t next[6];
        int axisOf[6];
        const int n = neighbours(c, cell, next, axisOf);
        for (int i = 0; i < n; ++i) {
            const uint32_t nState = cellState(c->cellAccessor, next[i]);
            int32_t status = kFMSuccess;
            if (nState == kFMStateTrial) {
                const float nd = readValue(c->valueAccessor, next[i]);
                // A trial neighbour of the wrong sign belongs to the other side's heap, and its
                // stored position would point at an unrelated entry in this one.
                if (!(negative ? nd < 0.0f : nd >= 0.0f)) {
                    FM_CONDITION(c, "(neg && dist < 0.0 || !neg && dist >= 0.0)",
                                 "Positive & Negative Trial Sets mixed up", "PaxVision/FMFastMarching");
                    return kFMFailure;
                }
                status = FMFastMarchingUpdateTrial(c, heap, next[i], negative);
            } else if (nState == kFMStateFar) {
                status = FMFastMarchingAddTrial(c, heap, next[i], negative);
            }
            if (status != kFMSuccess)
                return kFMFailure;
        }
    }
    return kFMSuccess;
}

// ---- 8-bit images

namespace {

/// An entry of the image march's queue: the bits of the distance's magnitude (a float's bits order the same
/// way as its value when it is not negative), then the cell.
struct QueuedCell {
    uint32_t key;
    int32_t cell;
};

/// The bits of |d|, ordered as |d| is.
inline uint32_t magnitudeKey(float d) {
    uint32_t bits;
    const float magnitude = std::fabs(d);
    // Copying the bytes reads the float's bits without breaking aliasing rules. 1.0 gives
    // 0x3F800000 and 2.0 gives 0x40000000, so integer order follows distance, and the negative
    // side can use the same smallest-first queue.
    std::memcpy(&bits, &magnitude, sizeof bits);
    return bits;
}

/// The image march's queue of trial cells, nearest first. The general heap writes each moved entry's position
/// back into its cell's word, a cache miss per level on a large image, and its sift-down is a chain of loads
/// and comparisons each waiting for the last. Here:
/// - no positions: a cell solved again is pushed again, and an entry that no longer matches its cell (the cell
///   was solved again, or is already known) is dropped when it comes up;
/// - a radix heap: the march takes cells in order of distance and a cell solved again only comes nearer, so
///   nearly every key pushed is at least the last one taken. Such a key goes into the bucket of the highest bit
///   in which it differs from the last key taken; the lowest non-empty bucket holds the smallest key, and its
///   entries move to lower buckets when it is opened. Pushes and moves write arrays in order.
/// - a key below the last one taken (a rounding may give one) goes into a small binary heap that is emptied
///   first: every key there is below every key in the buckets, so cells still come up nearest first.
class TrialQueue {
public:
    bool empty() const { return count_ == 0; }

    void push(uint32_t key, int32_t cell) {
        ++count_;
        if (key < last_) {
            early_.push_back({key, cell});
            // With later as the comparison, the standard heap functions keep the smallest key at
            // the front.
            std::push_heap(early_.begin(), early_.end(), later);
            return;
        }
        buckets_[bucketOf(key)].push_back({key, cell});
    }

    /// Removes and returns the nearest entry; the queue must not be empty.
    QueuedCell pop() {
        --count_;
        if (!early_.empty()) {
            std::pop_heap(early_.begin(), early_.end(), later);
            const QueuedCell entry = early_.back();
            early_.pop_back();
            return entry;
        }
        if (buckets_[0].empty()) {
            int open = 1;
            // The search ends because the queue is not empty and the early heap is, so some bucket
            // holds an entry.
            while (buckets_[open].empty())
                ++open;
            std::vector<QueuedCell>& from = buckets_[open];
            uint32_t smallest = from.front().key;
            for (const QueuedCell& entry : from)
                smallest = std::min(smallest, entry.key);
            // With the smallest key as the new reference, each entry of the opened bucket agrees
            // with it in that bucket's bit and moves strictly lower, so nothing is added to the
            // vector being read. From last 0, keys 5, 6 and 7 sit in bucket 3; with last 5, key 5
            // goes to bucket 0 and 6 and 7 to bucket 2. Higher buckets stay right, since the
            // reference changed only in lower bits.
            last_ = smallest;
            for (const QueuedCell& entry : from)
                buckets_[bucketOf(entry.key)].push_back(entry);
            from.clear();
        }
        const QueuedCell entry = buckets_[0].back();
        buckets_[0].pop_back();
        return entry;
    }

    /// The last key popped from the buckets: no key below it was pushed since, except those of the early heap.
    uint32_t last() const { return last_; }

private:
    static bool later(const QueuedCell& a, const QueuedCell& b) { return a.key > b.key; }
    // The equal case is split off because __builtin_clz is undefined for 0. With last 4, key 6
    // differs in bit 1 and goes to bucket 2; a difference in the top bit gives bucket 32, hence 33
    // buckets.
    int bucketOf(uint32_t key) const { return key == last_ ? 0 : 32 - __builtin_clz(key ^ last_); }

    std::vector<QueuedCell> buckets_[33];
    std::vector<QueuedCell> early_;
    uint32_t last_ = 0;
    size_t count_ = 0;
};

/// The image march's view of the grid: packed rows, unit spacing, constant speed, cell states one byte each.
struct ImageGrid {
    // Supplies the spacing values for solveFromAxes. The grid only borrows its pointers, so the
    // context, the distances and the states must outlive it.
    const FMFastMarching* context;
    int32_t width, height;
    float speed;
    float* values;
    uint8_t* states;
};

/// FMFastMarchingSolveCell for a cell of the image grid: the same choice of neighbours and the same
/// arithmetic, so both give the same distance to the bit. False for a distance of the wrong sign.
bool solveImageCell(const ImageGrid& g, int32_t cell, int negative, float* distance) {
    const int32_t y = cell / g.width, x = cell - y * g.width;
    const int32_t pos[2] = {x, y}, size[2] = {g.width, g.height}, stride[2] = {1, g.width};
    int axes[2], count = 0;
    float T[2];
    for (int a = 0; a < 2; ++a) {
        bool have = false;
        float best = 0;
        for (int side = -1; side <= 1; side += 2) {
            const int32_t p = pos[a] + side;
            if (p < 0 || p >= size[a])
                continue;
            const int32_t n = cell + side * stride[a];
            if (!(g.states[n] & 2))
                continue;
            const float v = g.values[n];
            if (!have || (negative ? v > best : v <= best)) {
                best = v;
                have = true;
            }
        }
        if (have) {
            axes[count] = a;
            T[count] = best;
            ++count;
        }
    }
    // There is no obstacle case as in the general solver: the one speed was already checked to be
    // positive and finite by PVFastMarchingDistanceMap.
    const float result = count > 0 ? solveFromAxes(g.context, T, axes, count, g.speed, negative) : 0;
    *distance = result;
    return negative ? result < 0.0f : result >= 0.0f;
}

/// FMFastMarchingMarch for one side of an image grid, from the trial cells of the general heap the seeding
/// filled. Cells are accepted in the same order of distance; only cells at exactly the same distance may come
/// up in another order.
int32_t marchImageSide(const ImageGrid& g, const FMBandHeap* seeds, TrialQueue& queue, float stop,
                       char* failure) {
    const int negative = seeds->order == 0;
    // The seeds are copied out and the heap is left as it was; their order in the heap does not
    // matter, since the queue sorts them again.
    for (int32_t i = 0; i < seeds->count; ++i)
        queue.push(magnitudeKey(seeds->entries[i].value), seeds->entries[i].cell);
    const uint8_t known = negative ? uint8_t(kFMStateKnownNegative) : uint8_t(kFMStateKnownPositive);
    while (!queue.empty()) {
        const QueuedCell entry = queue.pop();
        const float d = g.values[entry.cell];
        // A cell first queued at 1.5 and solved again as 1.207 has two entries. The one at 1.207
        // matches the stored distance and is accepted; the one at 1.5 comes up later, finds the
        // cell known and is dropped.
        if (g.states[entry.cell] != kFMStateTrial || entry.key != magnitudeKey(d))
            continue; // solved again since, or already known
        // Cells that were solved but not accepted keep their computed distance, so the output can
        // hold values past stop next to the last accepted cells.
        if (negative ? d < -stop : d > stop)
            break;
        g.states[entry.cell] = known;
        const int32_t y = entry.cell / g.width, x = entry.cell - y * g.width;
        // A place outside the image becomes -1 and is skipped below; testing x and y keeps a row's
        // end from joining the next row's start.
        const int32_t around[4] = {x > 0 ? entry.cell - 1 : -1, x + 1 < g.width ? entry.cell + 1 : -1,
                                   y > 0 ? entry.cell - g.width : -1, y + 1 < g.height ? entry.cell + g.width : -1};
        for (const int32_t n : around) {
            if (n < 0)
                continue;
            const uint8_t state = g.states[n];
            if (state == kFMStateTrial) {
                const float nd = g.values[n];
                if (!(negative ? nd < 0.0f : nd >= 0.0f)) {
                    setFailure(failure, "Condition <%s> not verified (%s), ",
                               "(neg && dist < 0.0 || !neg && dist >= 0.0)", "Positive & Negative Trial Sets mixed up",
                               "PaxVision/FMFastMarching", __LINE__);
                    return kFMFailure;
                }
            } else if (state != kFMStateFar) {
                continue;
            }
            float nd;
            if (!solveImageCell(g, n, negative, &nd)) {
                setFailure(failure, "Condition <%s> not verified (%s), ", "neg && d < 0.0 || !neg && d >= 0.0",
                           "Computed distance i snot signed correctly", "PaxVision/FMFastMarching", __LINE__);
                return kFMFailure;
            }
            // The stored distance and the queued key come from the same value, which the match
            // test at the top of the loop depends on.
            g.values[n] = nd;
            g.states[n] = kFMStateTrial;
            queue.push(magnitudeKey(nd), n);
        }
    }
    return kFMSuccess;
}

} // namespace

int32_t PVFastMarchingInitBand(const uint8_t* image, float* output, int32_t w, int32_t h, FMFastMarching* c,
                               FMBandHeap* negativeHeap, float speed, float stop, FMBandHeap* positiveHeap) {
    // The array shares the context's cells, so each append below also marks the pixel as known in
    // the grid.
    FMBandArray* band = FMBandArrayCreate(256, c->cellAccessor);
    if (!band) {
        std::snprintf(c->failure, sizeof c->failure, "Assertion (Array Creation), PaxVision/FMFastMarching");
        return kFMFailure;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t p = y * w + x;
            // Places the interface at mid-grey: byte 127 gives about -0.002 and is negative, 128
            // gives about +0.002 and is positive.
            const double phi = image[p] / 255.0 - 0.5;
            const bool positive = phi >= 0;
            band->stateTag = positive ? kFMStateKnownPositive : kFMStateKnownNegative;
            double sum = 0;
            bool crossing = false;
            for (int axis = 0; axis < 2; ++axis) {
                double best = INFINITY;
                for (int side = -1; side <= 1; side += 2) {
                    const int32_t nx = x + (axis == 0 ? side : 0), ny = y + (axis == 1 ? side : 0);
                    if (nx < 0 || nx >= w || ny < 0 || ny >= h)
                        continue;
                    const double phiN = image[ny * w + nx] / 255.0 - 0.5;
                    if ((phiN >= 0) == positive)
                        continue;
                    // The share of the step to the neighbour at which a straight line between the
                    // two values crosses zero. A pixel of 0 beside one of 255 gives 0.5 / (0.5 +
                    // 0.5) = 0.5.
                    const double f = phi == 0 ? 0 : std::fabs(phi) / (std::fabs(phi) + std::fabs(phiN));
                    best = std::fmin(best, f);
                }
                if (std::isfinite(best)) {
                    crossing = true;
                    sum += 1 / (best * best);
                }
            }
            if (crossing) {
                // Distance to the straight line through the crossings on the two axes. Crossings
                // at 0.5 on both give a sum of 4 + 4 = 8 and 1 / √8 = 0.354; a single crossing at
                // 0.5 gives 0.5. Dividing by the speed turns it into an arrival time.
                const double d = std::sqrt(1 / sum) * (positive ? 1 : -1);
                output[p] = float(d / speed);
                if (FMBandArrayAppend(band, p, float(d / speed)) != kFMSuccess) {
                    std::memcpy(c->failure, band->failure, sizeof c->failure);
                    FMBandArrayFree(band);
                    return kFMFailure;
                }
            } else {
                // This value remains in the output for pixels the march does not reach.
                output[p] = positive ? stop : -stop;
            }
        }
    // Set before seeding, because a push stamps this tag on the cell and the march recognises its
    // trial cells by it.
    negativeHeap->pushTag = kFMStateTrial;
    positiveHeap->pushTag = kFMStateTrial;
    // A separate pass, so the whole band is known before the first neighbour is solved from it.
    for (uint32_t i = 0; i < band->count; ++i) {
        const int32_t p = band->entries[i].cell;
        const uint32_t state = cellState(c->cellAccessor, p);
        const int32_t x = p % w, y = p / w;
        const int32_t around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& n : around) {
            if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h)
                continue;
            const int32_t q = n[1] * w + n[0];
            // A neighbour already queued by another band cell is no longer far and is skipped. It
            // needs no second solve, because the first one already saw every band cell around it.
            if (cellState(c->cellAccessor, q) != kFMStateFar)
                continue;
            // A far neighbour lies on the same side as the band cell: had the signs differed, both
            // pixels would have been crossings and already known.
            const bool negative = state == kFMStateKnownNegative;
            if (FMFastMarchingAddTrial(c, negative ? negativeHeap : positiveHeap, q, negative) != kFMSuccess) {
                FMBandArrayFree(band);
                return kFMFailure;
            }
        }
    }
    FMBandArrayFree(band);
    return kFMSuccess;
}

void PVFastMarchingDistanceMap(const uint8_t* image, int32_t w, int32_t h, float* output, float speed, float stop) {
    if (w < 1 || h < 1)
        NSException::raise(NSInvalidArgumentException, "w < 1 || h < 1");
    // Multiplied in 64 bits and limited to what a 30-bit position can hold, which also keeps the
    // int product w * h passed below from overflowing.
    if (uint64_t(w) * uint64_t(h) > kFMMaxEntries)
        NSException::raise(NSInvalidArgumentException, "w * h > 0x3FFFFFFF");
    if (!(speed > 0) || !std::isfinite(speed))
        NSException::raise(NSInvalidArgumentException, "!(speed > 0) || !isfinite(speed)");
    FMValueAccessor values = {output, nullptr};
    // The distances are marked as the caller's because they are the output buffer behind a struct
    // on the stack, neither of which may be freed. The cells are left to the context.
    FMFastMarching* c = FMFastMarchingCreate(2, w, h, 1, 1, w, 1, 1, 1, w * h, 0, nullptr, 1, &values);
    if (!c)
        NSException::raise(NSInternalInconsistencyException, "context == NULL");
    c->speedMode = kFMSpeedConstant;
    c->constantSpeed = speed;
    FMBandHeap* negative = FMBandHeapCreate(256, 0, c->cellAccessor);
    FMBandHeap* positive = FMBandHeapCreate(256, 1, c->cellAccessor);
    int32_t status = negative && positive ? kFMSuccess : kFMFailure;
    if (status != kFMSuccess)
        std::snprintf(c->failure, sizeof c->failure, "heap == NULL");
    if (status == kFMSuccess)
        status = PVFastMarchingInitBand(image, output, w, h, c, negative, speed, stop, positive);
    if (status == kFMSuccess) {
        // The march itself runs on a byte per cell and a queue without positions (see TrialQueue).
        try {
            std::vector<uint8_t> states(size_t(w) * size_t(h));
            // The first word of each pair carries the state in its top two bits; positions and
            // labels are not needed by the image march.
            for (size_t p = 0; p < states.size(); ++p)
                states[p] = uint8_t(c->cellAccessor->cells[2 * p] >> 30);
            const ImageGrid grid{c, w, h, speed, output, states.data()};
            TrialQueue negativeQueue, positiveQueue;
            // The sides do not depend on each other: a pixel outside the band has neighbours of
            // its own sign only, since a change of sign would have put it in the band.
            status = marchImageSide(grid, negative, negativeQueue, stop, c->failure);
            if (status == kFMSuccess)
                status = marchImageSide(grid, positive, positiveQueue, stop, c->failure);
        } catch (const std::bad_alloc&) {
            std::snprintf(c->failure, sizeof c->failure, "Assertion (Heap Reallocation), PaxVision/FMBandHeap");
            status = kFMFailure;
        }
    }
    FMFastMarchingSetHeap(c, nullptr);
    FMBandHeapFree(negative);
    FMBandHeapFree(positive);
    // Copied before the context that holds the text is freed. Raising comes last, so nothing
    // leaks.
    std::string failure = c->failure;
    FMFastMarchingFree(c);
    if (status != kFMSuccess)
        NSException::raise(NSInternalInconsistencyException, failure);
}
