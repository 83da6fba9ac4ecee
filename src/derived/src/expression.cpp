/*
 * Evaluates a formula held as a list of nodes in postfix order, for a block of grid points at a
 * time. A scalar reference pushes either a column of values or a range of boxes on the value
 * stack, an aggregate turns such a range into values, and the operators combine columns in place.
 * NaN carries missing data, points outside the grid and undefined results through the whole
 * calculation. Index items are gathered with AddIndexItem and Complete, then translated into
 * linear forms when the reference is first used. The stack keeps its columns between blocks, while
 * each aggregate node keeps a cache of large results behind a lock.
 */
#include "expression.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "base_data_set.h"
#include "ssclib/nanq.h"

namespace {

constexpr double NaN = NANQ_c::NaN.d;

// Index constants beyond this size lie outside every grid; keeping them
// below it keeps index arithmetic exact in 64 bits.
constexpr int64_t IndexLimit = int64_t{1} << 40;

// Boxes of shared shape up to this many values are reduced block by block.
constexpr int64_t SharedBoxLimit = 64;

// Saturates instead of wrapping, so a bound far outside the grid stays outside: 2^40 becomes
// 2147483647, which still fails the test against a 32-bit grid count, where a plain cast would
// turn it into 0.
int32_t ClampIndex(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The position must already be checked against the frame, since nothing is checked here. Missing
// values become NaN so that later arithmetic carries them along.
double BaseValue(const FrameView& view, int64_t position) {
    const float value = view.values[position];
    return NANQ_c::IsMissing(value) ? NaN : static_cast<double>(value);
}

// Base values of consecutive points, without a branch per value so that
// they are taken several at a time.
void CopyBaseValues(const float* from, double* to, int count) {
    for (int p = 0; p < count; ++p) {
        const float value = from[p];
        to[p] = NANQ_c::IsMissing(value) ? NaN : static_cast<double>(value);
    }
}

// The NaN test comes first because std::pow(NaN, 0) and std::pow(1, NaN) both return 1, which
// would hide a missing value. Zero to the power 0 is NaN here, unlike in std::pow. A negative base
// needs a whole exponent: (-2)^3 is -8, but (-8)^0.5 is NaN.
double Power(double left, double right) {
    if (std::isnan(left) || std::isnan(right))
        return NaN;
    if (left == 0.0 && right <= 0.0)
        return NaN;
    if (left < 0.0 && std::floor(right) != right)
        return NaN;
    return std::pow(left, right);
}

} // namespace

// ---- Blocks ---------------------------------------------------------------------

const int32_t* PointBlock::Coordinates(int dimension) const {
    // The coordinates are worked out on the first request only, because many formulas read whole
    // columns and never need them. The scratch must hold three runs of count integers, one for
    // each of i, j and k.
    if (i == nullptr) {
        // Consecutive points of the frame, from the first one on.
        int32_t* ci = scratch;
        int32_t* cj = scratch + count;
        int32_t* ck = scratch + 2 * static_cast<int64_t>(count);
        const int64_t plane = static_cast<int64_t>(ni) * nj;
        // With ni = 4, nj = 3 and first = 17, x is 17 % 4 = 1, y is 17 / 4 % 3 = 1 and z is 17 /
        // 12 = 1, and back again 1 + 4 * 1 + 12 * 1 = 17. The loop then carries from x to y to z,
        // which spares the divisions for the other points.
        int32_t x = static_cast<int32_t>(first % ni);
        int32_t y = static_cast<int32_t>(first / ni % nj);
        int32_t z = static_cast<int32_t>(first / plane);
        for (int p = 0; p < count; ++p) {
            ci[p] = x;
            cj[p] = y;
            ck[p] = z;
            if (++x == ni) {
                x = 0;
                if (++y == nj) {
                    y = 0;
                    ++z;
                }
            }
        }
        // Setting i marks the coordinates as made, so later calls return at once. As this and the
        // scratch change inside a const method, threads must not share one block.
        i = ci;
        j = cj;
        k = ck;
    }
    // Everything but DimI and DimJ gets k, so DimT must not be asked for; the callers here take
    // the frame from the block instead.
    return dimension == DimI ? i : dimension == DimJ ? j : k;
}

// ---- Stack ----------------------------------------------------------------------

void ValueStack::Clear(int count) {
    // The columns stay allocated, so the next block of the same or a smaller count needs no new
    // memory.
    depth_ = 0;
    count_ = count;
}

// Each depth owns one value column and one box column. They grow when a larger block arrives and
// are otherwise reused with their old contents, so whoever pushes an entry must fill it or mark it
// as uniform.
ValueStack::Entry& ValueStack::Push(bool range) {
    const size_t d = static_cast<size_t>(depth_);
    if (entries_.size() <= d) {
        entries_.emplace_back();
        valueColumns_.emplace_back();
        boxColumns_.emplace_back();
        columnSizes_.push_back(0);
    }
    if (columnSizes_[d] < count_) {
        const size_t size = static_cast<size_t>(std::max(count_, 1));
        valueColumns_[d] = std::make_unique<double[]>(size);
        boxColumns_[d] = std::make_unique<RangeBox[]>(size);
        columnSizes_[d] = static_cast<int>(size);
    }
    Entry& entry = entries_[d];
    // Clears the range, scalar and uniform marks that an earlier use of this depth left behind;
    // the column pointers are then set again.
    entry = Entry{};
    entry.values = valueColumns_[d].get();
    entry.boxes = boxColumns_[d].get();
    entry.isRange = range;
    ++depth_;
    return entry;
}

ValueStack::Entry& ValueStack::PushValues() {
    return Push(false);
}

ValueStack::Entry& ValueStack::PushRange() {
    return Push(true);
}

void ValueStack::PushNaN() {
    PushUniform(NaN);
}

// The column is left unwritten until Values is asked for it, so a constant right operand can be
// applied straight from uniformValue.
void ValueStack::PushUniform(double value) {
    Entry& entry = Push(false);
    entry.uniform = true;
    entry.filled = false;
    entry.uniformValue = value;
}

// Spreads a uniform value over the column once. The uniform mark stays set, so a caller that then
// changes the column must clear it, or uniformValue would no longer match.
double* ValueStack::Values(Entry& entry) {
    if (!entry.filled) {
        std::fill(entry.values, entry.values + count_, entry.uniformValue);
        entry.filled = true;
    }
    return entry.values;
}

// ---- Constants and operators ------------------------------------------------------

void ConstantNode_c::Evaluate(ValueStack& stack, const PointBlock&) {
    stack.PushUniform(value_);
}

// Arguments outside a function's domain give NaN, as does a logarithm of zero, which would
// otherwise be minus infinity. A NaN argument fails each of these comparisons and passes through
// the function as NaN.
double UnaryOpNode_c::Compute(double x) const {
    switch (code_) {
    case OpSin:
        return std::sin(x);
    case OpCos:
        return std::cos(x);
    case OpTan:
        return std::tan(x);
    case OpASin:
        return x > 1.0 || x < -1.0 ? NaN : std::asin(x);
    case OpACos:
        return x > 1.0 || x < -1.0 ? NaN : std::acos(x);
    case OpATan:
        return std::atan(x);
    case OpLog10:
        return x <= 0.0 ? NaN : std::log10(x);
    case OpLn:
        return x <= 0.0 ? NaN : std::log(x);
    case OpSqrt:
        return x < 0.0 ? NaN : std::sqrt(x);
    case OpNegate:
        return x * -1.0;
    default:
        return NaN;
    }
}

void UnaryOpNode_c::Evaluate(ValueStack& stack, const PointBlock&) {
    // A range has no values until an aggregate has reduced it, so it cannot be an operand. It is
    // replaced by one NaN, which keeps the stack as deep as after a normal unary step.
    if (stack.Size() == 0 || stack.Top().isRange) {
        if (stack.Size() != 0)
            stack.Pop();
        stack.PushNaN();
        return;
    }
    ValueStack::Entry& operand = stack.Top();
    double* x = stack.Values(operand);
    const int n = stack.Count();
    // The square root and the negation repeat the formulas of Compute to keep the switch out of
    // their loops, so a change to either must be made in both places.
    switch (code_) {
    case OpSqrt:
        for (int p = 0; p < n; ++p)
            x[p] = x[p] < 0.0 ? NaN : std::sqrt(x[p]);
        break;
    case OpNegate:
        for (int p = 0; p < n; ++p)
            x[p] *= -1.0;
        break;
    default:
        for (int p = 0; p < n; ++p)
            x[p] = Compute(x[p]);
        break;
    }
    // The column no longer equals uniformValue. For the square root of a constant 4 the column
    // holds 2, and a multiplication that still saw the mark would use 4.
    operand.uniform = false;
}

double BinaryOpNode_c::Compute(double left, double right) const {
    switch (code_) {
    case OpAdd:
        return left + right;
    case OpSubtract:
        return left - right;
    case OpMultiply:
        return left * right;
    case OpDivide:
        return right == 0.0 ? NaN : left / right;
    case OpPower:
        return Power(left, right);
    default:
        return NaN;
    }
}

void BinaryOpNode_c::Evaluate(ValueStack& stack, const PointBlock&) {
    const int depth = stack.Size();
    // A range counts as a missing operand too. Up to two entries are popped and one pushed, so
    // with both operands present the depth drops by one, just as on the normal path.
    if (depth < 2 || stack.Top().isRange || stack.At(depth - 2).isRange) {
        // A missing operand is NaN, and so is the result.
        for (int n = 0; n < 2 && stack.Size() > 0; ++n)
            stack.Pop();
        stack.PushNaN();
        return;
    }
    // The right operand was pushed last and lies on top. The result goes into the left one's
    // column, so that popping the right leaves it in place: 7 2 - becomes 7 - 2 = 5.
    ValueStack::Entry& right = stack.Top();
    ValueStack::Entry& left = stack.At(depth - 2);
    double* l = stack.Values(left);
    const int n = stack.Count();
    if (right.uniform) {
        // A constant right operand: one value for the whole block.
        const double c = right.uniformValue;
        switch (code_) {
        case OpAdd:
            for (int p = 0; p < n; ++p)
                l[p] += c;
            break;
        case OpSubtract:
            for (int p = 0; p < n; ++p)
                l[p] -= c;
            break;
        case OpMultiply:
            for (int p = 0; p < n; ++p)
                l[p] *= c;
            break;
        case OpDivide:
            // A divisor of zero, of either sign, gives NaN rather than an infinity, and the branch
            // for a column of divisors does the same.
            for (int p = 0; p < n; ++p)
                l[p] = c == 0.0 ? NaN : l[p] / c;
            break;
        case OpPower:
            // The special cases of Power do not arise for an exponent of 2: zero gives 0, -3 gives
            // 9 and NaN stays NaN, so the plain product can stand in for it.
            if (c == 2.0) {
                // The square is exact in its rounding, as the power
                // function's is.
                for (int p = 0; p < n; ++p)
                    l[p] *= l[p];
            } else {
                for (int p = 0; p < n; ++p)
                    l[p] = Power(l[p], c);
            }
            break;
        default:
            std::fill(l, l + n, NaN);
            break;
        }
        left.uniform = false;
        stack.Pop();
        return;
    }
    // Only a right operand that varies over the block reaches this point; the loops below follow
    // the same rules as those for a constant.
    const double* r = stack.Values(right);
    switch (code_) {
    case OpAdd:
        for (int p = 0; p < n; ++p)
            l[p] += r[p];
        break;
    case OpSubtract:
        for (int p = 0; p < n; ++p)
            l[p] -= r[p];
        break;
    case OpMultiply:
        for (int p = 0; p < n; ++p)
            l[p] *= r[p];
        break;
    case OpDivide:
        for (int p = 0; p < n; ++p)
            l[p] = r[p] == 0.0 ? NaN : l[p] / r[p];
        break;
    case OpPower:
        for (int p = 0; p < n; ++p)
            l[p] = Power(l[p], r[p]);
        break;
    default:
        std::fill(l, l + n, NaN);
        break;
    }
    left.uniform = false;
    stack.Pop();
}

// ---- Aggregates ------------------------------------------------------------------

double RangeOpNode_c::Reduce(const RangeBox& box, BaseScalar_c* scalar) const {
    // Base values are floats, at most about 3.4e38 when finite, so any finite value replaces a
    // start of about 1.8e308 in size. A maximum or minimum still at its start has taken no value
    // and becomes NaN at the end.
    double result = 0.0;
    if (code_ == OpMax)
        result = -DBL_MAX;
    else if (code_ == OpMin)
        result = DBL_MAX;
    double count = 0.0;
    // Every frame of the box is taken first: a frame outside the data set
    // makes the result NaN whatever the values.
    std::vector<FrameView> views;
    // Both bounds are inclusive. The counter has 64 bits because a clamped upper bound can be
    // INT32_MAX, which a 32-bit counter could not step past.
    for (int64_t f = box.lower[DimT]; f <= box.upper[DimT]; ++f) {
        const FrameView view = scalar->View(static_cast<int32_t>(f));
        if (view.values == nullptr)
            return NaN;
        views.push_back(view);
    }
    // k fastest, then j, then i, then the frame; a value that is missing, or
    // a point outside the frames or the grid, makes the result NaN.
    for (const FrameView& view : views) {
        // The whole box is tested against this frame's own counts, so the loops need no test per
        // value. One index outside spoils the result: a box with i from 0 to 4 in a frame with ni
        // = 4 is NaN.
        if (box.lower[DimI] < 0 || box.lower[DimJ] < 0 || box.lower[DimK] < 0 ||
            box.upper[DimI] >= view.ni || box.upper[DimJ] >= view.nj || box.upper[DimK] >= view.nk)
            return NaN;
        // Rounding makes a floating-point sum depend on the order of its terms, so this nesting
        // and that of ReduceShared must be changed together, or the same box could give two
        // slightly different sums.
        for (int64_t i = box.lower[DimI]; i <= box.upper[DimI]; ++i)
            for (int64_t j = box.lower[DimJ]; j <= box.upper[DimJ]; ++j) {
                // With ni = 10 and nj = 5, the point (2, 3, 1) has row 2 + 10 * 3 = 32 and plane
                // 50, which makes position 82.
                const int64_t row = i + view.ni * j;
                const int64_t plane = static_cast<int64_t>(view.ni) * view.nj;
                for (int64_t k = box.lower[DimK]; k <= box.upper[DimK]; ++k) {
                    const double value = BaseValue(view, row + plane * k);
                    if (std::isnan(value))
                        return NaN;
                    switch (code_) {
                    case OpMax:
                        if (value > result)
                            result = value;
                        break;
                    case OpMin:
                        if (value < result)
                            result = value;
                        break;
                    default:
                        result += value;
                        count += 1.0;
                        break;
                    }
                }
            }
    }
    switch (code_) {
    case OpMax:
        return result == -DBL_MAX ? NaN : result;
    case OpMin:
        return result == DBL_MAX ? NaN : result;
    case OpAvg:
        return count == 0.0 ? NaN : result / count;
    default:
        return result;
    }
}

double RangeOpNode_c::Compute(const RangeBox& box, const int32_t sizes[4], BaseScalar_c* scalar) {
    // Boxes that span a whole dimension are shared by many points: keep their
    // results.  Small boxes cost less to sum again than to look up.
    constexpr int64_t SmallBox = 32;
    bool full = false;
    int64_t volume = 1;
    for (int d = 0; d < 4; ++d) {
        // Sizes that no index asked for are 0 and cannot match, as upper is never below lower. An
        // index from the first to the last i in a frame with ni = 100 gives 0 to 99, which matches
        // the size 100.
        if (box.lower[d] == 0 && static_cast<int64_t>(sizes[d]) == int64_t{box.upper[d]} + 1)
            full = true;
        const int64_t extent = int64_t{box.upper[d]} - box.lower[d] + 1;
        // The product stops at IndexLimit instead of overflowing. Each extent is at least 1, so
        // volume never becomes 0 and the division is defined.
        volume = extent > IndexLimit / volume ? IndexLimit : volume * extent;
    }
    const bool cached = full && volume > SmallBox;
    double result = NaN;
    if (cached) {
        // The lock covers the lookup and the store but not the reduction between them, so threads
        // do not wait for each other's sums. Two of them may reduce the same box at once; they
        // then store the same result.
        std::lock_guard<std::mutex> lock(cacheLock_);
        if (cache_.Get(box.lower, box.upper, scalar, &result))
            return result;
    }
    result = Reduce(box, scalar);
    // NaN results are not kept, so a box with a missing value is reduced again when next asked
    // for.
    if (cached && !std::isnan(result)) {
        std::lock_guard<std::mutex> lock(cacheLock_);
        cache_.Put(box.lower, box.upper, scalar, result);
    }
    return result;
}

void RangeOpNode_c::Accumulate(double* result, unsigned char* missing, const double* values,
                               int count) const {
    // Takes one value for each point into the running results. Comparisons with NaN are false, so
    // a maximum of 5 would survive a missing value unnoticed; the missing flags record it for the
    // final step. The value != value test is true for NaN alone.
    switch (code_) {
    case OpMax:
        for (int p = 0; p < count; ++p) {
            const double value = values[p];
            missing[p] |= value != value;
            result[p] = value > result[p] ? value : result[p];
        }
        break;
    case OpMin:
        for (int p = 0; p < count; ++p) {
            const double value = values[p];
            missing[p] |= value != value;
            result[p] = value < result[p] ? value : result[p];
        }
        break;
    default:
        // A missing value makes the sum NaN, and it stays NaN: the values
        // are finite, so no sum of them is.
        for (int p = 0; p < count; ++p)
            result[p] += values[p];
        break;
    }
}

void RangeOpNode_c::ReduceShared(ValueStack& stack, ValueStack::Entry& range,
                                 const PointBlock& block) {
    // The loops are turned around compared with Reduce: each cell of the box makes one pass over
    // all points of the block. For an average over i-1 to i+1 the passes have offsets -1, 0 and 1,
    // and a point at i = 0 reads index -1 in the first, which makes its result NaN.
    const int count = stack.Count();
    // Every point of the block takes the values of its box in the order that
    // Reduce takes them (frames, then i, then j, then k), each into its own
    // result.
    double* result = range.values;
    const double start = code_ == OpMax ? -DBL_MAX : code_ == OpMin ? DBL_MAX : 0.0;
    std::fill(result, result + count, start);
    std::vector<unsigned char>& missingScratch = stack.MissingScratch();
    missingScratch.assign(static_cast<size_t>(count), 0);
    unsigned char* missing = missingScratch.data();
    std::vector<double>& columnScratch = stack.ColumnScratch();
    columnScratch.resize(static_cast<size_t>(count));
    double* column = columnScratch.data();
    // One count serves all points because the boxes have the same shape. A point whose box lacks a
    // value is already NaN, so dividing by the full volume cannot give it a wrong average.
    double volume = 1.0;
    for (int d = 0; d < 4; ++d)
        volume *= static_cast<double>(range.upper[d] - range.lower[d] + 1);

    // Relative bounds are offsets and fixed bounds are absolute indices. For t-1 to t at frame 5
    // the bounds -1 and 0 become frames 4 and 5; fixed frames are taken as they stand.
    const int64_t frameOffset = range.relative[DimT] ? block.frame : 0;
    const bool atPoint = range.relative[DimI] && range.relative[DimJ] && range.relative[DimK];
    for (int64_t f = range.lower[DimT] + frameOffset; f <= range.upper[DimT] + frameOffset; ++f) {
        const FrameView view =
            f < 0 || f > INT32_MAX ? FrameView{} : range.scalar->View(static_cast<int32_t>(f));
        // Both marks are needed: the maximum and minimum look at the missing flags at the end,
        // while the sum and average rely on the NaN in the result. No later frame could change the
        // outcome, so the loop ends.
        if (view.values == nullptr) {
            std::fill(missing, missing + count, 1);
            std::fill(result, result + count, NaN);
            break;
        }
        const int64_t extent[4] = {0, view.ni, view.nj, view.nk};
        for (int64_t di = range.lower[DimI]; di <= range.upper[DimI]; ++di)
            for (int64_t dj = range.lower[DimJ]; dj <= range.upper[DimJ]; ++dj)
                for (int64_t dk = range.lower[DimK]; dk <= range.upper[DimK]; ++dk) {
                    // block.first is a position in the evaluated frame and means the same point
                    // only where the counts agree: position 12 is (2, 1, 0) with ni = 10 but (0,
                    // 1, 0) with ni = 12. Frames of another shape go through the coordinates
                    // below.
                    if (atPoint && di == 0 && dj == 0 && dk == 0 && block.first >= 0 &&
                        view.ni == block.ni && view.nj == block.nj && view.nk == block.nk) {
                        // The points themselves in a frame of their own shape.
                        if (code_ == OpSum || code_ == OpAvg) {
                            const float* from = view.values + block.first;
                            for (int p = 0; p < count; ++p) {
                                const float value = from[p];
                                result[p] +=
                                    NANQ_c::IsMissing(value) ? NaN : static_cast<double>(value);
                            }
                            continue;
                        }
                        CopyBaseValues(view.values + block.first, column, count);
                    } else {
                        // A dimension without coordinates is fixed, and its offset is then the
                        // absolute index. Each point is tested by itself, so one outside the grid
                        // does not affect its neighbours in the block.
                        const int64_t offset[4] = {0, di, dj, dk};
                        const int32_t* coordinates[4] = {nullptr, nullptr, nullptr, nullptr};
                        for (int d = DimI; d <= DimK; ++d)
                            if (range.relative[d])
                                coordinates[d] = block.Coordinates(d);
                        for (int p = 0; p < count; ++p) {
                            int64_t at[4] = {0, 0, 0, 0};
                            bool inside = true;
                            for (int d = DimI; d <= DimK; ++d) {
                                at[d] =
                                    offset[d] + (coordinates[d] != nullptr ? coordinates[d][p] : 0);
                                inside = inside && at[d] >= 0 && at[d] < extent[d];
                            }
                            column[p] =
                                inside ? BaseValue(view, at[DimI] + view.ni * (at[DimJ] +
                                                                               view.nj * at[DimK]))
                                       : NaN;
                        }
                    }
                    Accumulate(result, missing, column, count);
                }
    }
    switch (code_) {
    case OpMax:
    case OpMin:
        for (int p = 0; p < count; ++p)
            result[p] = missing[p] != 0 || result[p] == start ? NaN : result[p];
        break;
    case OpAvg:
        for (int p = 0; p < count; ++p)
            result[p] /= volume;
        break;
    default:
        break;
    }
}

void RangeOpNode_c::Evaluate(ValueStack& stack, const PointBlock& block) {
    if (stack.Size() == 0) {
        stack.PushNaN();
        return;
    }
    ValueStack::Entry& range = stack.Top();
    // An aggregate over a plain column, from a reference without a range mark, also ends here and
    // gives NaN.
    if (!range.isRange || range.scalar == nullptr) {
        // The reference had no scalar: its single NaN gives way to the
        // aggregate's NaN, and nothing below it is touched.
        stack.Pop();
        stack.PushNaN();
        return;
    }
    const int n = stack.Count();
    if (range.sharedShape) {
        // Small boxes go block by block; large ones point by point, where
        // the results of whole-dimension boxes are kept.
        int64_t volume = 1;
        for (int d = 0; d < 4; ++d) {
            const int64_t extent = range.upper[d] - range.lower[d] + 1;
            volume = extent > IndexLimit / volume ? IndexLimit : volume * extent;
        }
        // A box of 4 x 4 x 4 points in one frame has 64 values and still goes by block; one more
        // value sends it point by point through Compute and its cache.
        if (volume <= SharedBoxLimit) {
            ReduceShared(stack, range, block);
            range.isRange = false;
            range.scalar = nullptr;
            range.uniform = false;
            return;
        }
        for (int p = 0; p < n; ++p) {
            RangeBox& box = range.boxes[p];
            for (int d = 0; d < 4; ++d) {
                // Turns the shared shape into each point's own absolute box: a fixed bound gets 0
                // added, a relative one the point's coordinate or the block's frame.
                const int64_t here = !range.relative[d] ? 0
                                     : d == DimT        ? block.frame
                                                        : block.Coordinates(d)[p];
                box.lower[d] = ClampIndex(range.lower[d] + here);
                box.upper[d] = ClampIndex(range.upper[d] + here);
            }
        }
    }
    for (int p = 0; p < n; ++p)
        range.values[p] = Compute(range.boxes[p], range.sizes, range.scalar);
    // The entry that held the range now holds the results, so the depth is unchanged. Left marked
    // as a range, it would be taken for a missing operand by the next operator.
    range.isRange = false;
    range.scalar = nullptr;
    range.uniform = false;
}

// Chooses the node by spans of codes, so each family of operators must stay together in the
// enumeration. A new code also needs its case in the node's switches, whose defaults give NaN or a
// plain sum. A code in none of the spans gives null.
std::unique_ptr<ExprNode_c> MakeOperatorNode(int code) {
    if (code >= OpAdd && code <= OpPower)
        return std::make_unique<BinaryOpNode_c>(code);
    if (code >= OpMax && code <= OpAvg)
        return std::make_unique<RangeOpNode_c>(code);
    if ((code >= OpSin && code <= OpATan) || (code >= OpLog10 && code <= OpNegate))
        return std::make_unique<UnaryOpNode_c>(code);
    return nullptr;
}

// ---- Scalar references -------------------------------------------------------------

ScalarRefNode_c::ScalarRefNode_c(std::string name) : name_(std::move(name)) {}

// Adds to the position that positionCount_ names, without advancing it. A dimension belongs to one
// position: naming i in the first and again in the third returns false. Items past the fourth
// position are ignored and still return true. One range mark anywhere makes the whole reference a
// range.
bool ScalarRefNode_c::AddIndexItem(int dimension, int code, double value) {
    const int position = positionCount_;
    if (position < 0 || position > 3)
        return true;
    if (dimension >= DimT && dimension <= DimK) {
        if (positionOf_[dimension] != -1 && positionOf_[dimension] != position)
            return false;
        positionOf_[dimension] = position;
    }
    items_[position].push_back(IndexItem_c{dimension, code, value});
    if (code == ItemRange)
        range_ = 1;
    prepared_ = false;
    return true;
}

// Run this after the last item. Dimensions that were not named take the lowest free positions in
// the order t, i, j, k: if j holds position 0, then t gets 1, i gets 2 and k gets 3. A free one
// exists each time, since the other three dimensions hold at most three.
void ScalarRefNode_c::Complete() {
    for (int d = DimT; d <= DimK; ++d) {
        if (positionOf_[d] != -1)
            continue;
        for (int position = 0; position < 4; ++position) {
            if (std::none_of(positionOf_, positionOf_ + 4,
                             [position](int held) { return held == position; })) {
                positionOf_[d] = position;
                break;
            }
        }
    }
    prepared_ = false;
}

// Reduces each index to a * coordinate + constant + the sum of c[n] * (count of dimension n less
// one), so the items need not be run again for every point. The items for i - 1 give a = 1 and
// constant = -1. The result is kept until an item is added or Complete runs.
void ScalarRefNode_c::Prepare() {
    if (prepared_)
        return;
    asksFrameCount_ = false;
    asksPointCounts_ = false;
    for (int d = DimT; d <= DimK; ++d) {
        DimensionIndex& index = index_[d];
        index = DimensionIndex{};
        const int position = positionOf_[d];
        // A dimension without items is not marked as moved and follows the evaluated point or
        // frame.
        if (position < 0 || position > 3 || items_[position].empty())
            continue;
        // The items run on a stack of linear forms; an empty stack gives -1.
        std::vector<Linear> forms;
        // Indices count from 0, so an index that comes out as -1 lies before the grid or the first
        // frame and reads as NaN.
        auto pop = [&forms]() {
            Linear form;
            form.constant = -1;
            if (!forms.empty()) {
                form = forms.back();
                forms.pop_back();
            }
            return form;
        };
        Linear upper;
        bool marked = false;
        for (const IndexItem_c& item : items_[position]) {
            Linear form;
            switch (item.code) {
            case ItemI:
            case ItemJ:
            case ItemK:
            case ItemT:
                form.a = 1;
                forms.push_back(form);
                break;
            case ItemI1:
            case ItemJ1:
            case ItemK1:
            case ItemT1:
                forms.push_back(form);
                break;
            case ItemIn:
            case ItemJn:
            case ItemKn:
                // Relies on ItemIn, ItemJn and ItemKn having consecutive codes in the order of the
                // dimensions. The coefficient applies to the count less one, so it stands for the
                // last index: 49 when ni = 50.
                form.c[item.code - ItemIn + DimI] = 1;
                asksPointCounts_ = true;
                forms.push_back(form);
                break;
            case ItemTn:
                form.c[DimT] = 1;
                asksFrameCount_ = true;
                forms.push_back(form);
                break;
            case ItemConstant: {
                // Fractions are cut toward zero: 2.7 gives 2 and -2.7 gives -2. The limits are
                // applied before the cast because converting a double beyond the range of int64_t
                // is undefined.
                const double value = std::trunc(item.value);
                form.constant = std::isnan(value)                          ? 0
                                : value >= static_cast<double>(IndexLimit) ? IndexLimit
                                : value <= -static_cast<double>(IndexLimit)
                                    ? -IndexLimit
                                    : static_cast<int64_t>(value);
                forms.push_back(form);
                break;
            }
            case ItemPlus:
            case ItemMinus: {
                // The right operand was pushed last and so comes off first; swapping these two
                // pops would reverse every subtraction.
                const Linear right = pop();
                Linear left = pop();
                const int64_t sign = item.code == ItemPlus ? 1 : -1;
                left.a += sign * right.a;
                left.constant += sign * right.constant;
                for (int n = 0; n < 4; ++n)
                    left.c[n] += sign * right.c[n];
                forms.push_back(left);
                break;
            }
            // The mark follows both bounds, so the upper one is on top now and the lower one stays
            // for the final pop. Without a mark both bounds are the same form, a box one index
            // wide.
            case ItemRange:
                upper = pop();
                marked = true;
                break;
            default:
                break;
            }
        }
        index.moved = true;
        index.lower = pop();
        index.upper = marked ? upper : index.lower;
    }
    prepared_ = true;
}

// For the last i less 2, a is 0, constant is -2 and c[DimI] is 1, so ni = 50 gives -2 + 49 = 47
// whatever the coordinate.
int64_t ScalarRefNode_c::Resolve(const Linear& form, int64_t coordinate,
                                 const int64_t countsLessOne[4]) const {
    int64_t value = form.a * coordinate + form.constant;
    for (int n = 0; n < 4; ++n)
        value += form.c[n] * countsLessOne[n];
    return value;
}

// Looks the scalar up by name until it is found and then keeps it. Null means that there is no
// base data set or no such scalar; otherwise scalar_ and the index forms are ready for use.
BaseDataSet_c* ScalarRefNode_c::Ready() {
    BaseDataSet_c* base = TheBaseDataSet();
    if (scalar_ == nullptr && base != nullptr)
        scalar_ = base->FindScalar(name_);
    if (scalar_ == nullptr || base == nullptr)
        return nullptr;
    Prepare();
    return base;
}

// Counts that no index uses stay 0 and become -1 in lessOne, which does no harm because their
// coefficients are 0. A block of consecutive points already carries the counts of its frame;
// otherwise the base data set is asked. The sizes also tell Compute which boxes span a whole
// dimension.
void ScalarRefNode_c::CountsLessOne(BaseDataSet_c* base, int32_t frame, const PointBlock* block,
                                    int32_t sizes[4], int64_t lessOne[4]) const {
    std::fill(sizes, sizes + 4, 0);
    if (asksFrameCount_)
        sizes[DimT] = base->NumFrames();
    if (asksPointCounts_) {
        if (block != nullptr && block->first >= 0) {
            sizes[DimI] = block->ni;
            sizes[DimJ] = block->nj;
            sizes[DimK] = block->nk;
        } else {
            base->GetPointCounts(frame, &sizes[DimI], &sizes[DimJ], &sizes[DimK]);
        }
    }
    for (int n = 0; n < 4; ++n)
        lessOne[n] = int64_t{sizes[n]} - 1;
}

void ScalarRefNode_c::AddFrameNeeds(int32_t frame, FrameNeeds_c& needs) {
    BaseDataSet_c* base = Ready();
    if (base == nullptr)
        return;
    int32_t sizes[4];
    int64_t lessOne[4];
    CountsLessOne(base, frame, nullptr, sizes, lessOne);
    // The frame index does not depend on the point: the same frames serve
    // every point of the frame.
    const DimensionIndex& time = index_[DimT];
    // Must name the same frames that Evaluate reads. For t-2 to t at frame 10 this gives 8 to 10,
    // and bounds written the other way round are swapped. Without a range only the lower form
    // counts.
    int64_t first = frame, last = frame;
    if (time.moved) {
        first = Resolve(time.lower, frame, lessOne);
        last = range_ ? Resolve(time.upper, frame, lessOne) : first;
        if (first > last)
            std::swap(first, last);
    }
    needs.Add(scalar_, first, last, base->NumFrames());
}

// Pushes exactly one entry on every path, even when the scalar is unknown, so the operators that
// follow find their operands in the right places.
void ScalarRefNode_c::Evaluate(ValueStack& stack, const PointBlock& block) {
    BaseDataSet_c* base = Ready();
    if (base == nullptr) {
        stack.PushNaN();
        return;
    }
    // Counts of the evaluated frame, asked only when an index uses them.
    int32_t sizes[4];
    int64_t lessOne[4];
    CountsLessOne(base, block.frame, &block, sizes, lessOne);

    const int count = stack.Count();
    if (range_) {
        ValueStack::Entry& entry = stack.PushRange();
        entry.scalar = scalar_;
        std::copy(sizes, sizes + 4, entry.sizes);
        // When every bound is fixed or moves with the point alike, all
        // points share the box's shape.
        bool shared = true;
        for (int d = DimT; d <= DimK; ++d) {
            const DimensionIndex& index = index_[d];
            if (!index.moved) {
                entry.relative[d] = true;
                entry.lower[d] = entry.upper[d] = 0;
                continue;
            }
            const int64_t a = index.lower.a;
            // The shape is shared when both bounds stay fixed or both move one for one. From i-1
            // to i+1 qualifies, with offsets -1 and 1; from i to the last i does not, as its width
            // changes from point to point.
            if (index.upper.a != a || (a != 0 && a != 1)) {
                shared = false;
                break;
            }
            // Resolving at coordinate 0 leaves the pure offset or the fixed index. Ordering the
            // two bounds here is enough, since adding the same coordinate to both keeps their
            // order.
            const int64_t low = Resolve(index.lower, 0, lessOne);
            const int64_t high = Resolve(index.upper, 0, lessOne);
            entry.relative[d] = a == 1;
            entry.lower[d] = std::min(low, high);
            entry.upper[d] = std::max(low, high);
        }
        entry.sharedShape = shared;
        if (shared)
            return;
        // Here the order of the bounds can differ between points: from i to index 5 is 3 to 5 at i
        // = 3 but 5 to 8 at i = 8, so each box is sorted by itself.
        for (int p = 0; p < count; ++p) {
            RangeBox& box = entry.boxes[p];
            for (int d = DimT; d <= DimK; ++d) {
                const int64_t here = d == DimT ? block.frame : block.Coordinates(d)[p];
                int64_t low = here, high = here;
                if (index_[d].moved) {
                    low = Resolve(index_[d].lower, here, lessOne);
                    high = Resolve(index_[d].upper, here, lessOne);
                }
                box.lower[d] = ClampIndex(std::min(low, high));
                box.upper[d] = ClampIndex(std::max(low, high));
            }
        }
        return;
    }

    ValueStack::Entry& entry = stack.PushValues();
    double* values = entry.values;
    // The frame is the same for the whole block.
    const int64_t frame = index_[DimT].moved ? Resolve(index_[DimT].lower, block.frame, lessOne)
                                             : int64_t{block.frame};
    const FrameView view =
        frame < 0 || frame > INT32_MAX ? FrameView{} : scalar_->View(static_cast<int32_t>(frame));
    if (view.values == nullptr) {
        std::fill(values, values + count, NaN);
        return;
    }
    const bool atPoint = !index_[DimI].moved && !index_[DimJ].moved && !index_[DimK].moved;
    // A reference to another frame may meet a grid of different size, where block.first would
    // point at other coordinates; equal counts allow the straight copy.
    if (atPoint && block.first >= 0 && view.ni == block.ni && view.nj == block.nj &&
        view.nk == block.nk) {
        // The block's own points of a frame of the same shape.
        CopyBaseValues(view.values + block.first, values, count);
        return;
    }
    const int64_t extent[4] = {0, view.ni, view.nj, view.nk};
    const int32_t* coordinates[4] = {nullptr, block.Coordinates(DimI), block.Coordinates(DimJ),
                                     block.Coordinates(DimK)};
    for (int p = 0; p < count; ++p) {
        int64_t at[4] = {0, 0, 0, 0};
        bool inside = true;
        for (int d = DimI; d <= DimK; ++d) {
            const int64_t here = coordinates[d][p];
            // Each index depends on its own coordinate alone, and the point is tested before
            // BaseValue reads, because a shifted index such as i-1 leaves the grid at its edge.
            at[d] = index_[d].moved ? Resolve(index_[d].lower, here, lessOne) : here;
            inside = inside && at[d] >= 0 && at[d] < extent[d];
        }
        values[p] =
            inside ? BaseValue(view, at[DimI] + view.ni * (at[DimJ] + view.nj * at[DimK])) : NaN;
    }
}

// ---- Programs ---------------------------------------------------------------------

const double* EvaluateProgram(Program& program, ValueStack& stack, const PointBlock& block) {
    // The nodes run in list order, each finding its operands on the stack. The returned column
    // belongs to the stack and holds block.count values, valid until the stack is used again.
    stack.Clear(block.count);
    for (const auto& node : program)
        node->Evaluate(stack, block);
    // An empty program or a range that no aggregate reduced has no values, so the whole block
    // becomes NaN.
    if (stack.Size() == 0 || stack.Top().isRange) {
        stack.Clear(block.count);
        stack.PushNaN();
    }
    // A formula that is just a constant has not written its column yet; Values fills it before the
    // pointer is handed out.
    return stack.Values(stack.Top());
}

double EvaluateProgramAt(Program& program, int32_t frame, int32_t i, int32_t j, int32_t k) {
    // Kept between calls to reuse its columns, so calls must not overlap in different threads. The
    // value is copied out before returning, so the caller holds nothing of the stack.
    static ValueStack stack;
    PointBlock block;
    block.frame = frame;
    block.count = 1;
    // With the coordinates given, the block needs no scratch to derive them.
    block.i = &i;
    block.j = &j;
    block.k = &k;
    return *EvaluateProgram(program, stack, block);
}
