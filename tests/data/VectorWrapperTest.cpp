// The vector type itself: construction and ownership, access to the receiver, the operator slots
// with their result types, and indexing.

#include "MyVectorWrapper.h"
#include "VectorTestSupport.h"

#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// Expected lists holding NaN go through valuesNear, which matches NaN to NaN where EXPECT_EQ on
// vectors would not.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(VectorWrapperConstruction, FieldsParentsAndTimeAxis)
{
    // The axis [0, 0.5, 1] is shared by pointer: every wrapper made by the evaluation reports
    // getTime() == &e.time.
    Evaluation e(ramp(3, 0.5));
    MyVectorWrapper* x = e.make({ 1, 2, 3 }, IOType::Integer);

    // Built from a type alone, a wrapper has no parent, no values and a time axis of its own that
    // is empty but not null.
    MyVectorWrapper alone(IOType::Integer);
    EXPECT_EQ(alone.getType(), IOType::Integer);
    EXPECT_TRUE(alone.getValues().empty());
    ASSERT_NE(alone.getTime(), nullptr);
    EXPECT_TRUE(alone.getTime()->empty());
    EXPECT_EQ(alone.parent(), nullptr);

    MyVectorWrapper withParent(IOType::Bool, e.root.get());
    EXPECT_EQ(withParent.parent(), e.root.get());
    withParent.setParent(nullptr);

    // Owned as x's results are: by x's owner.
    auto* child = new MyVectorWrapper(x);
    EXPECT_EQ(child->parent(), e.root.get());
    EXPECT_EQ(child->getValues(), x->getValues());
    EXPECT_EQ(child->getTime(), &e.time);
    EXPECT_EQ(child->getType(), IOType::Integer);

    // The copy constructor shares the time axis but not the parent.
    const MyVectorWrapper copy(*x);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.getValues(), x->getValues());
    EXPECT_EQ(copy.getTime(), &e.time);

    MyVectorWrapper* target = e.make({ 9 }, IOType::Bool);
    *target = *x;
    // Assignment from a wrapper replaces values and type but keeps the target's parent.
    EXPECT_EQ(target->parent(), e.root.get());
    EXPECT_EQ(target->getValues(), x->getValues());
    EXPECT_EQ(target->getType(), IOType::Integer);
    *target = e.make({ 4, 5 }, IOType::Bool);
    EXPECT_EQ(target->getValues(), (std::vector<double> { 4, 5 }));
    EXPECT_EQ(target->getType(), IOType::Bool);
    *target = 2.5;
    // Assigning a number keeps the current length (two values from the previous assignment, not
    // the axis length of three) and makes the type Double.
    EXPECT_EQ(target->getValues(), (std::vector<double> { 2.5, 2.5 }));
    EXPECT_EQ(target->getType(), IOType::Double);
}

TEST(VectorWrapperConstruction, ResultsBelongToTheEvaluationNotToEachOther)
{
    Evaluation e(ramp(3, 1.0));
    MyVectorWrapper* x = e.make({ 1, 2, 3 });
    QPointer<MyVectorWrapper> sum = x->__add__(1.0);
    QPointer<MyVectorWrapper> root = e.res->sqrt(x);
    // x + 1 gives [2, 3, 4], and twice is that doubled, [4, 6, 8].
    QPointer<MyVectorWrapper> twice = sum->__mul__(2.0);
    // Results are parented to the evaluation root, not to the operand, even when the operand is
    // itself a result.
    for (MyVectorWrapper* result : { sum.data(), root.data(), twice.data() })
        EXPECT_EQ(result->parent(), e.root.get());
    EXPECT_EQ(root->getTime(), &e.time);
    // A result outlives the wrappers it was made from.
    delete x;
    // Deleting sum, which twice was made from, leaves twice alive because root, not sum, owns it.
    delete sum.data();
    EXPECT_EQ(twice->getValues(), (std::vector<double> { 4, 6, 8 }));
    // Resetting the root deletes every remaining result, and the QPointers observe this as null.
    e.root.reset();
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(twice.isNull());

    // A wrapper without a parent owns its results, and their results too.
    auto* alone = new MyVectorWrapper(std::vector<double> { 1 }, nullptr, IOType::Double, nullptr);
    MyVectorWrapper* first = alone->__add__(1.0);
    MyVectorWrapper* second = first->__add__(1.0);
    // With no root to go to, both results take alone as their parent; second does not belong to
    // first.
    EXPECT_EQ(first->parent(), alone);
    EXPECT_EQ(second->parent(), alone);
    // Deletes first and second along with it.
    delete alone;
}

TEST(VectorWrapperConstruction, AChainOfResultsIsNoChainOfOwners)
{
    // Each result made from the one before, as a formula summing one signal 200,000 times does:
    // were each the parent of the next, deleting the first would recurse 200,000 deep.
    Evaluation e(ramp(2, 1.0));
    MyVectorWrapper* x = e.make({ 1, 2 });
    MyVectorWrapper* sum = x;
    // Each step adds x again, so after 200,000 steps the values are 200,001 times x: [200001,
    // 400002].
    for (int i = 0; i < 200000; ++i)
        sum = sum->__add__(x);
    EXPECT_EQ(sum->getValues(), (std::vector<double> { 200001, 400002 }));
    EXPECT_EQ(sum->parent(), e.root.get());
    // x, res and the 200,000 results, all direct children of the root.
    EXPECT_EQ(e.root->children().size(), 200000 + 2);
    e.root.reset();
}

TEST(VectorWrapperConstruction, OwnTimeAxisOutlivesItsFirstWrapper)
{
    auto* first = new MyVectorWrapper(IOType::Double);
    // first's own axis stays empty; append adds a value without growing the axis.
    first->append(1.0);
    MyVectorWrapper copy(*first);
    MyVectorWrapper assigned(IOType::Bool);
    assigned.set(*first);
    delete first;
    // Read under the sanitizers: the axis is shared, not freed with the first wrapper.
    EXPECT_TRUE(copy.getTime()->empty());
    // set(wrapper) takes over the same own axis that the copy shares.
    EXPECT_EQ(assigned.getTime(), copy.getTime());
    // A number turned into a vector takes the length of the time axis, here zero.
    QPointer<MyVectorWrapper> broadcast = copy.toDouble(3.0);
    EXPECT_TRUE(broadcast->getValues().empty());
}

TEST(VectorWrapperConstruction, MaxTypeFollowsTheOrderOfTypes)
{
    // The array is in ascending order, so maxType must give the later of the two; all 16 pairs are
    // checked.
    const IOType types[] = { IOType::Bool, IOType::Integer, IOType::Double, IOType::Channel };
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(MyVectorWrapper::maxType(types[a], types[b]), types[std::max(a, b)]);
    }
}

TEST(VectorWrapperReceiver, SlotsThatReadOrChangeTheReceiver)
{
    struct Case
    {
        const char* name;
        std::function<void(MyVectorWrapper&)> operation;
        std::vector<double> values;
        IOType type;
    };
    // setAt at the current length changes nothing rather than appending, and resize pads with
    // zeros. set(number) leaves a single Double value, and set(wrapper) takes the other wrapper's
    // values and type.
    const std::vector<Case> cases = {
        { "append", [](MyVectorWrapper& w) { w.append(4.5); }, { 1, 2, 3, 4.5 }, IOType::Integer },
        { "setAt inside", [](MyVectorWrapper& w) { w.setAt(1, 7.0); }, { 1, 7, 3 },
            IOType::Integer },
        { "setAt at length", [](MyVectorWrapper& w) { w.setAt(3, 7.0); }, { 1, 2, 3 },
            IOType::Integer },
        { "resize longer", [](MyVectorWrapper& w) { w.resize(5); }, { 1, 2, 3, 0, 0 },
            IOType::Integer },
        { "resize shorter", [](MyVectorWrapper& w) { w.resize(1); }, { 1 }, IOType::Integer },
        { "set number", [](MyVectorWrapper& w) { w.set(2.5); }, { 2.5 }, IOType::Double },
        { "set wrapper",
            [](MyVectorWrapper& w) {
                const MyVectorWrapper other(
                    std::vector<double> { 8, 9 }, nullptr, IOType::Bool, nullptr);
                w.set(other);
            },
            { 8, 9 }, IOType::Bool },
    };
    // A fresh evaluation per case, so each operation starts from [1, 2, 3] of type Integer.
    for (const Case& c : cases) {
        Evaluation e(ramp(3, 1.0));
        MyVectorWrapper* w = e.make({ 1, 2, 3 }, IOType::Integer);
        c.operation(*w);
        EXPECT_TRUE(valuesNear(w->getValues(), c.values, 0.0)) << c.name;
        EXPECT_EQ(w->getType(), c.type) << c.name;
        EXPECT_EQ(w->size(), c.values.size()) << c.name;
    }
}

TEST(VectorWrapperReceiver, AtChecksTheRangeAndToStringIsFixed)
{
    Evaluation e;
    MyVectorWrapper* w = e.make({ 1, 2, 3 });
    EXPECT_EQ(w->at(2), 3.0);
    // at checks its index against the value count and names both in the message.
    EXPECT_TRUE(throwsWithText<std::out_of_range>(
        [w] { w->at(3); }, "at: index 3 is out of range for 3 values"));
    // toString returns a fixed text, whatever the values are.
    EXPECT_EQ(w->toString(), QStringLiteral("Test"));
    MyVectorWrapper* other = e.make({ 5 }, IOType::Bool);
    w->set(*other);
    EXPECT_EQ(w->getTime(), &e.time);
}

namespace {

// One operator case: the call on x and y, the expected values compared with valuesNear, and the
// expected result type.
struct OperatorCase
{
    const char* name;
    std::function<MyVectorWrapper*(MyVectorWrapper* x, MyVectorWrapper* y)> operation;
    std::vector<double> values;
    IOType type;
};

} // namespace

// x = [1, 2.5, -3, 4] (Integer), y = [2, 0.5] (Bool, shorter).
TEST(VectorWrapperOperators, ValuesAndResultTypes)
{
    using W = MyVectorWrapper;
    // Results have the receiver's length: x + y has four values, y + x has two. A wrapper operand
    // gives the larger of the two types, except in the division and modulo rows. A number operand
    // gives Double, bitwise operators give Integer and ~ gives Bool. A null operand gives an empty
    // result.
    const std::vector<OperatorCase> cases = {
        { "+x", [](W* x, W*) { return x->__add__(); }, { 1, 2.5, -3, 4 }, IOType::Integer },
        { "x + y", [](W* x, W* y) { return x->__add__(y); }, { 3, 3, -3, 4 }, IOType::Integer },
        { "y + x", [](W* x, W* y) { return y->__add__(x); }, { 3, 3 }, IOType::Integer },
        { "x + 2", [](W* x, W*) { return x->__add__(2); }, { 3, 4.5, -1, 6 }, IOType::Double },
        { "2.0 + x", [](W* x, W*) { return x->__radd__(2.0); }, { 3, 4.5, -1, 6 }, IOType::Double },
        { "-x", [](W* x, W*) { return x->__sub__(); }, { -1, -2.5, 3, -4 }, IOType::Integer },
        { "x - y", [](W* x, W* y) { return x->__sub__(y); }, { -1, 2, -3, 4 }, IOType::Integer },
        { "x - 1", [](W* x, W*) { return x->__sub__(1); }, { 0, 1.5, -4, 3 }, IOType::Double },
        { "2 - x", [](W* x, W*) { return x->__rsub__(2.0); }, { 1, -0.5, 5, -2 }, IOType::Double },
        { "2 - x int", [](W* x, W*) { return x->__rsub__(2); }, { 1, -0.5, 5, -2 },
            IOType::Double },
        { "x * y", [](W* x, W* y) { return x->__mul__(y); }, { 2, 1.25, -3, 4 }, IOType::Integer },
        { "x * 2", [](W* x, W*) { return x->__mul__(2); }, { 2, 5, -6, 8 }, IOType::Double },
        { "x / y", [](W* x, W* y) { return x->__div__(y); }, { 0.5, 5, -3, 4 }, IOType::Double },
        { "x / 2", [](W* x, W*) { return x->__div__(2); }, { 0.5, 1.25, -1.5, 2 }, IOType::Double },
        { "10 / x", [](W* x, W*) { return x->__rdiv__(10.0); }, { 10, 4, -10.0 / 3, 2.5 },
            IOType::Double },
        { "x / 0", [](W* x, W*) { return x->__div__(0.0); }, { kInf, kInf, -kInf, kInf },
            IOType::Double },
        // fmod: the sign follows the dividend.
        { "x % y", [](W* x, W* y) { return x->__mod__(y); }, { 1, 0, -3, 4 }, IOType::Bool },
        { "x % 2", [](W* x, W*) { return x->__mod__(2); }, { 1, 0.5, -1, 0 }, IOType::Double },
        { "7 % x", [](W* x, W*) { return x->__rmod__(7.0); }, { 0, 2, 1, 3 }, IOType::Double },
        { "-7 % x", [](W* x, W*) { return x->__rmod__(-7); }, { -0.0, -2, -1, -3 },
            IOType::Double },
        { "x % 0", [](W* x, W*) { return x->__mod__(0.0); }, { kNaN, kNaN, kNaN, kNaN },
            IOType::Double },
        { "x ** y", [](W* x, W* y) { return x->__pow__(y); }, { 1, std::sqrt(2.5), -3, 4 },
            IOType::Integer },
        { "x ** 2", [](W* x, W*) { return x->__pow__(2); }, { 1, 6.25, 9, 16 }, IOType::Double },
        { "pow(x, 2, 5)", [](W* x, W*) { return x->__pow__(2.0, 5.0); }, { 1, 1.25, 4, 1 },
            IOType::Double },
        { "2 ** x", [](W* x, W*) { return x->__rpow__(2.0); }, { 2, std::pow(2.0, 2.5), 0.125, 16 },
            IOType::Double },
        { "pow(3, x, 5)", [](W* x, W*) { return x->__rpow__(3.0, 5.0); },
            { 3, std::fmod(std::pow(3.0, 2.5), 5.0), std::fmod(1.0 / 27, 5.0), 1 },
            IOType::Double },
        { "x ** 0.5 of negative", [](W* x, W*) { return x->__pow__(0.5); },
            { 1, std::sqrt(2.5), kNaN, 2 }, IOType::Double },
        // Bitwise: the values rounded half up; beyond the operand the receiver's own values.
        { "x & y", [](W* x, W* y) { return x->__and__(y); }, { 0, 1, -3, 4 }, IOType::Integer },
        { "x & 2.6", [](W* x, W*) { return x->__and__(2.6); }, { 1, 3, 1, 0 }, IOType::Integer },
        { "6 & x", [](W* x, W*) { return x->__rand__(6); }, { 0, 2, 4, 4 }, IOType::Integer },
        { "x | y", [](W* x, W* y) { return x->__or__(y); }, { 3, 3, -3, 4 }, IOType::Integer },
        { "x | 8", [](W* x, W*) { return x->__or__(8); }, { 9, 11, -3, 12 }, IOType::Integer },
        { "8.0 | x", [](W* x, W*) { return x->__ror__(8.0); }, { 9, 11, -3, 12 }, IOType::Integer },
        { "x ^ y", [](W* x, W* y) { return x->__xor__(y); }, { 3, 2, -3, 4 }, IOType::Integer },
        { "x ^ 1", [](W* x, W*) { return x->__xor__(1); }, { 0, 2, -4, 5 }, IOType::Integer },
        { "1.0 ^ x", [](W* x, W*) { return x->__rxor__(1.0); }, { 0, 2, -4, 5 }, IOType::Integer },
        { "~x", [](W* x, W*) { return x->__invert__(); }, { 0, 0, 0, 0 }, IOType::Bool },
        { "abs(x)", [](W* x, W*) { return x->__abs__(); }, { 1, 2.5, 3, 4 }, IOType::Integer },
        { "x + None", [](W* x, W*) { return x->__add__(static_cast<const W*>(nullptr)); }, {},
            IOType::Double },
        { "x / None", [](W* x, W*) { return x->__div__(static_cast<const W*>(nullptr)); }, {},
            IOType::Double },
        { "x & None", [](W* x, W*) { return x->__and__(static_cast<const W*>(nullptr)); }, {},
            IOType::Integer },
        { "x ^ None", [](W* x, W*) { return x->__xor__(static_cast<const W*>(nullptr)); }, {},
            IOType::Integer },
    };
    // Each case gets its own evaluation, so results left by one case never count toward the next.
    for (const OperatorCase& c : cases) {
        Evaluation e(ramp(4, 1.0));
        MyVectorWrapper* x = e.make({ 1, 2.5, -3, 4 }, IOType::Integer);
        MyVectorWrapper* y = e.make({ 2, 0.5 }, IOType::Bool);
        // For example, pow(x, 2, 5) is fmod(x squared, 5): 1, 6.25 to 1.25, 9 to 4, 16 to 1. And x
        // & 2.6 rounds 2.6 and 2.5 up to 3, so -3 & 3 gives 1 in two's complement.
        MyVectorWrapper* result = c.operation(x, y);
        ASSERT_NE(result, nullptr) << c.name;
        // A relative tolerance of 1e-15 absorbs rounding in pow and division; the NaN rows rely on
        // valuesNear's NaN rule.
        EXPECT_TRUE(valuesNear(result->getValues(), c.values, 1e-15)) << c.name;
        EXPECT_EQ(result->getType(), c.type) << c.name;
        EXPECT_EQ(result->getTime(), &e.time) << c.name;
        // Every operator leaves its receiver unchanged.
        EXPECT_EQ(x->getValues(), (std::vector<double> { 1, 2.5, -3, 4 })) << c.name;
    }
}

TEST(VectorWrapperOperators, BitwiseOnSixtyFourBitsWithoutUndefinedConversions)
{
    using W = MyVectorWrapper;
    const double twoTo32 = 4294967296.0;
    // Values that are NaN, infinite or beyond the 64-bit range act as 0: NaN & 7 = 0, inf | 5 = 5,
    // 1e30 ^ 3 = 3. 3e9 and 2^40 keep their bits above 32. Half-up rounding sends 2.5 to 3 and
    // -2.5 to -2.
    const std::vector<OperatorCase> cases = {
        { "-1 & -1", [](W* x, W*) { return x->__and__(-1); }, { -1 }, IOType::Integer },
        { "3e9 | 1", [](W* x, W*) { return x->__or__(1); }, { 3000000001.0 }, IOType::Integer },
        { "word & upper half", [](W* x, W*) { return x->__and__(4294901760.0); }, { 4294901760.0 },
            IOType::Integer },
        { "NaN & 7", [](W* x, W*) { return x->__and__(7); }, { 0 }, IOType::Integer },
        { "inf | 5", [](W* x, W*) { return x->__or__(5); }, { 5 }, IOType::Integer },
        { "1e30 ^ 3", [](W* x, W*) { return x->__xor__(3); }, { 3 }, IOType::Integer },
        { "x & NaN", [](W* x, W*) { return x->__and__(kNaN); }, { 0 }, IOType::Integer },
        { "2.5 | 0 rounds up", [](W* x, W*) { return x->__or__(0); }, { 3 }, IOType::Integer },
        { "-2.5 | 0 rounds up", [](W* x, W*) { return x->__or__(0); }, { -2 }, IOType::Integer },
        { "2^40 | 1", [](W* x, W*) { return x->__or__(1); }, { twoTo32 * 256 + 1 },
            IOType::Integer },
    };
    // receivers[i] is the single value of case i's receiver, so the two lists must keep the same
    // order and length.
    const std::vector<double> receivers = { -1, 3e9, 4294967295.0, kNaN, kInf, 1e30, 5, 2.5, -2.5,
        twoTo32 * 256 };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Evaluation e;
        MyVectorWrapper* x = e.make({ receivers[i] });
        MyVectorWrapper* result = cases[i].operation(x, nullptr);
        // Tolerance zero: bitwise results must be exact integers.
        EXPECT_TRUE(valuesNear(result->getValues(), cases[i].values, 0.0)) << cases[i].name;
        EXPECT_EQ(result->getType(), cases[i].type) << cases[i].name;
    }
}

TEST(VectorWrapperOperators, InvertTruncatesTowardZero)
{
    Evaluation e;
    // ~ truncates toward zero before testing for zero: 0.7 and -0.3 become 0 and give 1, while NaN
    // and -inf give 0 like any nonzero value.
    MyVectorWrapper* x = e.make({ 0, 0.7, 2, -0.3, kNaN, -kInf });
    MyVectorWrapper* result = x->__invert__();
    EXPECT_EQ(result->getValues(), (std::vector<double> { 1, 1, 0, 1, 0, 0 }));
    EXPECT_EQ(result->getType(), IOType::Bool);
    EXPECT_EQ(result->parent(), e.root.get());
}

TEST(VectorWrapperIndexing, NumbersOutsideTheRangeGiveZero)
{
    Evaluation e;
    MyVectorWrapper* x = e.make({ 10, 20, 30 });
    struct Case
    {
        double index;
        double value;
    };
    // Indices round half up: 1.5 to 2, 0.5 to 1, -0.5 to 0. Anything that rounds outside [0, 2],
    // and any NaN or infinity, gives 0.
    const std::vector<Case> cases = { { 0.0, 10 }, { 1.5, 30 }, { 0.5, 20 }, { 2.4, 30 },
        { 3.0, 0 }, { -1.0, 0 }, { -0.5, 10 }, { kNaN, 0 }, { kInf, 0 }, { 1e300, 0 },
        { -1e300, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(x->__getitem__(c.index), c.value) << "index " << c.index;
    // The unsigned overload also gives 0 past the end.
    EXPECT_EQ(x->__getitem__(0u), 10.0);
    EXPECT_EQ(x->__getitem__(2u), 30.0);
    EXPECT_EQ(x->__getitem__(3u), 0.0);
}

TEST(VectorWrapperIndexing, IndexVectorsFallBackToTheFirstValue)
{
    struct Case
    {
        const char* name;
        std::vector<double> index;
        std::vector<double> values;
    };
    // The result keeps the receiver's length. Position i reads x at the rounded index[i]; an index
    // that is out of range, non-finite or missing gives x's first value rather than 0.
    const std::vector<Case> cases = {
        { "in range and beyond", { 0, 2.4, 99 }, { 10, 30, 10 } },
        { "rounding half up", { 0.5, 1.5, -0.5 }, { 20, 30, 10 } },
        { "NaN and infinities", { kNaN, kInf, -kInf }, { 10, 10, 10 } },
        // A missing index behaves like one out of range.
        { "shorter index", { 2 }, { 30, 10, 10 } },
        { "empty index", {}, { 10, 10, 10 } },
        { "longer index", { 1, 1, 1, 1 }, { 20, 20, 20 } },
    };
    for (const Case& c : cases) {
        Evaluation e;
        MyVectorWrapper* x = e.make({ 10, 20, 30 });
        MyVectorWrapper* index = e.make(c.index, IOType::Integer);
        MyVectorWrapper* result = x->__getitem__(index);
        EXPECT_EQ(result->getValues(), c.values) << c.name;
        // The result is Integer whatever the receiver's type.
        EXPECT_EQ(result->getType(), IOType::Integer) << c.name;
        EXPECT_EQ(result->parent(), e.root.get()) << c.name;
    }
    Evaluation e;
    MyVectorWrapper* x = e.make({ 10, 20, 30 });
    // A null index, like an empty receiver below, gives an empty result.
    MyVectorWrapper* none = x->__getitem__(static_cast<MyVectorWrapper*>(nullptr));
    EXPECT_TRUE(none->getValues().empty());
    EXPECT_EQ(none->getType(), IOType::Double);
    MyVectorWrapper* empty = e.make({});
    EXPECT_TRUE(empty->__getitem__(e.make({ 0 }))->getValues().empty());
}

TEST(VectorWrapperBudget, ResultsHeldAtOnceAreBoundedAndGiveTheirBytesBack)
{
    // The budget: 8 times the inputs, at least 64 MiB.
    EXPECT_EQ(MyVectorWrapper::evaluationBudget(0), std::size_t(64) << 20);
    // The budget is max(8 times the inputs, 64 MiB): 0 and 8 MiB of inputs both give 64 MiB, and
    // 10 MiB gives 80 MiB.
    EXPECT_EQ(MyVectorWrapper::evaluationBudget(std::size_t(8) << 20), std::size_t(64) << 20);
    EXPECT_EQ(MyVectorWrapper::evaluationBudget(std::size_t(10) << 20), std::size_t(80) << 20);

    // Inputs of a MiB: results of a MiB each, 64 of them at once.
    const std::size_t n = std::size_t(1) << 17;
    Evaluation e(ramp(n, 1.0));
    MyVectorWrapper* x = e.make(std::vector<double>(n, 1.0));
    MyVectorWrapper::setEvaluationInputs(n * sizeof(double));
    // Clears the inputs even if an assertion returns early, so the budget does not carry over into
    // other tests.
    QScopeGuard clear([] { MyVectorWrapper::clearEvaluationInputs(); });
    const std::string refusal = "the results held at once exceed the limit of 64 MiB (8 times "
                                "the inputs, at least 64 MiB)";
    std::vector<MyVectorWrapper*> held;
    for (int i = 0; i < 64; ++i)
        held.push_back(x->__mul__(2.0));
    // The 65th result is refused with runtime_error, whichever slot makes it.
    EXPECT_TRUE(throwsWithText<std::runtime_error>([&] { x->__add__(x); }, refusal));
    EXPECT_TRUE(throwsWithText<std::runtime_error>([&] { x->sqrt(x); }, refusal));
    // Growing a held result also counts and is refused.
    EXPECT_TRUE(throwsWithText<std::runtime_error>([&] { held.front()->resize(n + 1); }, refusal));
    // A refused result is not kept either.
    EXPECT_EQ(e.root->children().size(), 2 + 64);

    // A result that is deleted gives its bytes back.
    delete held.back();
    held.pop_back();
    // Deleting one held result freed its MiB, so this result fits again.
    MyVectorWrapper* again = x->__sub__(1.0);
    EXPECT_EQ(again->getValues(), std::vector<double>(n, 0.0));
    held.push_back(again);
    for (MyVectorWrapper* result : held)
        delete result;
    // One result after the other, each freed before the next, never runs out.
    for (int i = 0; i < 100; ++i)
        delete x->__mul__(3.0);

    // Outside an evaluation nothing is counted.
    clear.dismiss();
    // Dismissing the guard and clearing by hand ends the evaluation; 65 results beyond the budget
    // are then allowed and are freed with the root.
    MyVectorWrapper::clearEvaluationInputs();
    for (int i = 0; i < 65; ++i)
        x->__mul__(2.0);
}
