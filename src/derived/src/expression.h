#pragma once

// Formulas as postfix programs of expression nodes.
//
// A program is evaluated over a block of points of one frame at a time: each
// node acts on a stack whose entries are columns with one value per point of
// the block.  Every point's value is exactly what evaluating the program at
// that point alone gives (EvaluateProgramAt does just that, with a block of
// one point); the block only spares the per-point dispatch.  Every value that
// cannot be computed is NaN, and NaN propagates through every operator.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "range_cache.h"

class BaseDataSet_c;
class BaseScalar_c;
class FrameNeeds_c;

// Dimensions of an index, in the order of four-element index arrays.
enum FormulaDimension : int { DimT = 0, DimI = 1, DimJ = 2, DimK = 3, NoDimension = 4 };

// Items of an index expression.
enum IndexItemCode : int {
    ItemI = 100,
    ItemJ = 101,
    ItemK = 102,
    ItemT = 103,
    ItemI1 = 104,
    ItemJ1 = 105,
    ItemK1 = 106,
    ItemT1 = 107,
    ItemIn = 108,
    ItemJn = 109,
    ItemKn = 110,
    ItemTn = 111,
    ItemConstant = 112,
    ItemPlus = 113,
    ItemMinus = 114,
    ItemRange = 115
};

// Operators of formulas.
enum OperatorCode : int {
    OpAdd = 1,
    OpSubtract = 2,
    OpMultiply = 3,
    OpDivide = 4,
    OpPower = 5,
    OpSin = 6,
    OpCos = 7,
    OpTan = 8,
    OpASin = 9,
    OpACos = 10,
    OpATan = 11,
    OpMax = 12,
    OpMin = 13,
    OpSum = 14,
    OpAvg = 15,
    OpLog10 = 16,
    OpLn = 17,
    OpSqrt = 18,
    OpNegate = 19
};

// Points of one frame evaluated together: their coordinates, and when they
// are consecutive values of the frame (i fastest, then j, then k), the
// position of the first one and the frame's point counts.  The coordinates
// of consecutive points are worked out on first use, into `scratch` (room
// for three times `count` values).
struct PointBlock {
    int32_t frame = 0;
    int count = 0;
    int64_t first = -1;
    int32_t ni = 0, nj = 0, nk = 0;
    mutable const int32_t* i = nullptr;
    mutable const int32_t* j = nullptr;
    mutable const int32_t* k = nullptr;
    int32_t* scratch = nullptr;

    // The coordinates of the points along a dimension (DimI, DimJ or DimK).
    const int32_t* Coordinates(int dimension) const;
};

// The index box of a range reference at one point: lower and upper bounds in
// the order (frame, i, j, k), each lower bound not above its upper bound.
struct RangeBox {
    int32_t lower[4];
    int32_t upper[4];
};

// The evaluation stack: columns of values (or of range boxes), reused from
// block to block.
class ValueStack {
public:
    struct Entry {
        double* values = nullptr;
        RangeBox* boxes = nullptr;
        bool isRange = false;
        // A range's scalar and the counts that its bounds asked for (frame
        // count, ni, nj, nk; 0 for a count not asked).
        BaseScalar_c* scalar = nullptr;
        int32_t sizes[4] = {0, 0, 0, 0};
        // A range whose box has the same shape at every point: along each
        // dimension either fixed bounds, or the point's coordinate plus
        // fixed offsets.  Its boxes are not filled in.
        bool sharedShape = false;
        bool relative[4] = {false, false, false, false};
        int64_t lower[4] = {0, 0, 0, 0};
        int64_t upper[4] = {0, 0, 0, 0};
        // Every value of the column is this one (constants); the column
        // itself is filled only when it is read (Values).
        bool uniform = false;
        bool filled = true;
        double uniformValue = 0.0;
    };

    // Empties the stack for a block of `count` points.
    void Clear(int count);
    int Size() const { return depth_; }
    int Count() const { return count_; }
    // A new column of values on top (its values are to be filled in).
    Entry& PushValues();
    // A new column of range boxes on top.
    Entry& PushRange();
    // A column of NaN on top.
    void PushNaN();
    // A column whose values are all this one on top.
    void PushUniform(double value);
    // Scratch columns of the aggregates, one per stack so that stacks can
    // work side by side.
    std::vector<unsigned char>& MissingScratch() { return missing_; }
    std::vector<double>& ColumnScratch() { return column_; }
    // The values of a column, filled in first for a uniform one.
    double* Values(Entry& entry);
    Entry& Top() { return entries_[static_cast<size_t>(depth_ - 1)]; }
    Entry& At(int depth) { return entries_[static_cast<size_t>(depth)]; }
    void Pop() { --depth_; }

private:
    Entry& Push(bool range);

    int depth_ = 0;
    int count_ = 0;
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<double[]>> valueColumns_;
    std::vector<std::unique_ptr<RangeBox[]>> boxColumns_;
    std::vector<int> columnSizes_;
    std::vector<unsigned char> missing_;
    std::vector<double> column_;
};

class ExprNode_c {
public:
    virtual ~ExprNode_c() = default;
    // Acts on the stack for every point of the block.
    virtual void Evaluate(ValueStack& stack, const PointBlock& block) = 0;
    virtual int IsConstant() const { return 0; }
    virtual int IsOperator() const { return 0; }
    virtual int IsScalarRef() const { return 0; }
    // "Constant" for constants, empty for operators, the scalar's name for
    // references.
    virtual std::string Name() const = 0;
    // The operator code; -1 for constants and references.
    virtual int Code() const { return -1; }
    virtual void SetValue(double) {}
};

class ConstantNode_c : public ExprNode_c {
public:
    explicit ConstantNode_c(double value) : value_(value) {}
    void Evaluate(ValueStack& stack, const PointBlock& block) override;
    int IsConstant() const override { return 1; }
    std::string Name() const override { return "Constant"; }
    void SetValue(double value) override { value_ = value; }
    double Value() const { return value_; }

private:
    double value_;
};

class OperatorNode_c : public ExprNode_c {
public:
    explicit OperatorNode_c(int code) : code_(code) {}
    int IsOperator() const override { return 1; }
    std::string Name() const override { return ""; }
    int Code() const override { return code_; }

protected:
    int code_;
};

// Operators of one operand: codes 6 to 11 and 16 to 19.
class UnaryOpNode_c : public OperatorNode_c {
public:
    using OperatorNode_c::OperatorNode_c;
    void Evaluate(ValueStack& stack, const PointBlock& block) override;
    double Compute(double x) const;
};

// Operators of two operands: codes 1 to 5.
class BinaryOpNode_c : public OperatorNode_c {
public:
    using OperatorNode_c::OperatorNode_c;
    void Evaluate(ValueStack& stack, const PointBlock& block) override;
    double Compute(double left, double right) const;
};

// Max, Min, Sum and Avg over the box of the range reference before them:
// codes 12 to 15.  A result over a box that spans a whole dimension is kept in
// the node's cache, since every point with the same box has the same result.
class RangeOpNode_c : public OperatorNode_c {
public:
    using OperatorNode_c::OperatorNode_c;
    void Evaluate(ValueStack& stack, const PointBlock& block) override;
    // The aggregate over the box of `scalar`; sizes as the reference asked
    // them (frame count, ni, nj, nk).
    double Compute(const RangeBox& box, const int32_t sizes[4], BaseScalar_c* scalar);
    const RangeCache_c& Cache() const { return cache_; }

private:
    double Reduce(const RangeBox& box, BaseScalar_c* scalar) const;
    // The aggregate at every point of a block of a range of shared shape.
    void ReduceShared(ValueStack& stack, ValueStack::Entry& range, const PointBlock& block);
    // Takes one value of every point's box into its result.
    void Accumulate(double* result, unsigned char* missing, const double* values, int count) const;
    RangeCache_c cache_;
    // Stacks working side by side share the cache.
    std::mutex cacheLock_;
};

// One item of an index expression.
struct IndexItem_c {
    int dimension = NoDimension;
    int code = ItemConstant;
    double value = 0.0;
};

// A reference to a base scalar, with the index expressions that move it
// away from the point being evaluated or make it a range.
class ScalarRefNode_c : public ExprNode_c {
public:
    ScalarRefNode_c() : ScalarRefNode_c("Undefined") {}
    explicit ScalarRefNode_c(std::string name);

    void Evaluate(ValueStack& stack, const PointBlock& block) override;
    // Adds the base frames that the reference reads when the frame is
    // evaluated.
    void AddFrameNeeds(int32_t frame, FrameNeeds_c& needs);
    int IsScalarRef() const override { return 1; }
    std::string Name() const override { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Adds an item to the position being written; false for a dimension that
    // another position holds already (the item is dropped).
    bool AddIndexItem(int dimension, int code, double value);
    // Ends the position being written.
    void EndPosition() { ++positionCount_; }
    // Gives every dimension without a position the first free position.
    void Complete();

    int PositionOf(int dimension) const { return positionOf_[dimension]; }
    const std::vector<IndexItem_c>& Items(int position) const {
        return items_[static_cast<size_t>(position)];
    }

private:
    // An index as a linear form of the current coordinate and of the counts
    // minus one: coordinate * a + constant + sum of counts[n] * c[n] (counts in
    // the order frame count, ni, nj, nk).
    struct Linear {
        int64_t a = 0;
        int64_t constant = 0;
        int64_t c[4] = {0, 0, 0, 0};
    };
    struct DimensionIndex {
        bool moved = false; // false: the current coordinate
        Linear lower;
        Linear upper;
    };
    void Prepare();
    // The base data set with the reference's scalar found and its indices
    // prepared; null when either is missing.
    BaseDataSet_c* Ready();
    // The counts that the indices ask for at a frame (frame count, ni, nj,
    // nk; 0 for a count not asked), less one.  A block of a whole frame
    // knows the frame's point counts.
    void CountsLessOne(BaseDataSet_c* base, int32_t frame, const PointBlock* block,
                       int32_t sizes[4], int64_t lessOne[4]) const;
    int64_t Resolve(const Linear& form, int64_t coordinate, const int64_t counts[4]) const;

    std::string name_;
    int positionOf_[4] = {-1, -1, -1, -1};
    std::vector<IndexItem_c> items_[4];
    int positionCount_ = 0;
    int range_ = 0;
    BaseScalar_c* scalar_ = nullptr;

    bool prepared_ = false;
    DimensionIndex index_[4];
    bool asksFrameCount_ = false;
    bool asksPointCounts_ = false;
};

using Program = std::vector<std::unique_ptr<ExprNode_c>>;

// A node for an operator code; null for a code that is not one.
std::unique_ptr<ExprNode_c> MakeOperatorNode(int code);

// Evaluates a program over a block: one result per point (NaN where the
// stack ends empty), valid until the stack is used again.
const double* EvaluateProgram(Program& program, ValueStack& stack, const PointBlock& block);

// The program's value at one point.
double EvaluateProgramAt(Program& program, int32_t frame, int32_t i, int32_t j, int32_t k);
