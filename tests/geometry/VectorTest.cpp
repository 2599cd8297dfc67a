/*
 * Checks vector arithmetic, comparisons and edge cases with small numbers that can be worked out
 * by hand. Operations that yield a vector run from a table of lambdas, and their results go
 * through one helper that also looks at the sign of zero. Scalar results, comparisons and division
 * by zero have tests of their own, which pin down what happens with NaN and infinity. The tests
 * share no data, so their order does not matter.
 */
#include "geometry/Vector.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// EXPECT_FLOAT_EQ takes 0 and -0 as equal, so the signs are compared separately. The values
// themselves may differ by up to 4 units in the last place, which lets 0.6f match a rounded
// quotient. A NaN fails here even when one is expected, so NaN results need std::isnan instead.
void ExpectBits(const Vector& got, float x, float y, float z)
{
    EXPECT_EQ(std::signbit(got.x), std::signbit(x));
    EXPECT_EQ(std::signbit(got.y), std::signbit(y));
    EXPECT_EQ(std::signbit(got.z), std::signbit(z));
    EXPECT_FLOAT_EQ(got.x, x);
    EXPECT_FLOAT_EQ(got.y, y);
    EXPECT_FLOAT_EQ(got.z, z);
}

struct VectorCase {
    std::string name;
    std::function<Vector()> op;
    Vector expected;
};

TEST(Vector, OperationsTable)
{
    const Vector a(1, 2, 3), b(4, 5, 6);
    // The general cross product is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). In the
    // underflow case 1e-23 squared is 1e-46, below the smallest positive float of about 1.4e-45,
    // so a squared length held in a float becomes 0 and the result must match that of the zero
    // vector.
    const VectorCase cases[] = {
        {"default", [] { return Vector(); }, Vector(0, 0, 0)},
        {"sum", [&] { return a + b; }, Vector(5, 7, 9)},
        {"difference", [&] { return a - b; }, Vector(-3, -3, -3)},
        {"componentwise product", [&] { return a * b; }, Vector(4, 10, 18)},
        {"componentwise quotient", [&] { return b / a; }, Vector(4, 2.5f, 2)},
        {"plus scalar", [&] { return a + 1.5f; }, Vector(2.5f, 3.5f, 4.5f)},
        {"minus scalar", [&] { return a - 1.0f; }, Vector(0, 1, 2)},
        {"times scalar", [&] { return a * 2.0f; }, Vector(2, 4, 6)},
        {"divided by scalar", [&] { return a / 2.0f; }, Vector(0.5f, 1, 1.5f)},
        {"negation", [&] { return -a; }, Vector(-1, -2, -3)},
        {"x cross y", [] { return Vector(1, 0, 0) ^ Vector(0, 1, 0); }, Vector(0, 0, 1)},
        {"y cross x", [] { return Vector(0, 1, 0) ^ Vector(1, 0, 0); }, Vector(0, 0, -1)},
        {"general cross", [&] { return a ^ b; }, Vector(-3, 6, -3)},
        {"normalize 3 0 4", [] { Vector v(3, 0, 4); v.normalize(); return v; }, Vector(0.6f, 0, 0.8f)},
        {"normalize zero", [] { Vector v; v.normalize(); return v; }, Vector(0, 0, 0)},
        {"normalize underflow", [] { Vector v(1e-23f, 0, 0); v.normalize(); return v; }, Vector(0, 0, 0)},
        {"VecteurNew", [] { Vector v; v.VecteurNew(7, 8, 9); return v; }, Vector(7, 8, 9)},
        {"+= vector", [&] { Vector v = a; v += b; return v; }, Vector(5, 7, 9)},
        {"-= vector", [&] { Vector v = a; v -= b; return v; }, Vector(-3, -3, -3)},
        {"+= scalar", [&] { Vector v = a; v += 1.0f; return v; }, Vector(2, 3, 4)},
        {"-= scalar", [&] { Vector v = a; v -= 1.0f; return v; }, Vector(0, 1, 2)},
        {"*= scalar", [&] { Vector v = a; v *= 3.0f; return v; }, Vector(3, 6, 9)},
        {"/= scalar", [&] { Vector v = a; v /= 4.0f; return v; }, Vector(0.25f, 0.5f, 0.75f)},
    };
    for (const VectorCase& c : cases) {
        // Names the case in a failure message, as all cases fail on the same lines of the helper.
        SCOPED_TRACE(c.name);
        ExpectBits(c.op(), c.expected.x, c.expected.y, c.expected.z);
    }
    // Operands stay as they were.
    ExpectBits(a, 1, 2, 3);
    ExpectBits(b, 4, 5, 6);
}

TEST(Vector, ScalarResults)
{
    Vector x(1, 0, 0), y2(0, 2, 0), x2(2, 0, 0), x5(5, 0, 0), zero;
    // The dot product: 4 + 10 + 18 = 32. Whole numbers this small are exact in a float, so plain
    // equality is enough.
    EXPECT_EQ(Vector(1, 2, 3) % Vector(4, 5, 6), 32.0f);
    EXPECT_EQ(Vector(3, 0, 4).length(), 5.0f);
    // The differences are 3, 4 and 0, so the distance is 5.
    EXPECT_EQ(Vector(1, 2, 3).distance(Vector(4, 6, 3)), 5.0f);
    EXPECT_EQ(x.CosAngle(y2), 0.0f);
    // The lengths 2 and 5 must cancel out: 10 / (2 * 5) = 1.
    EXPECT_EQ(x2.CosAngle(x5), 1.0f);
    // A zero vector has no direction; its cosine is expected to be 0 / 0, a NaN, not a substitute
    // value.
    EXPECT_TRUE(std::isnan(x.CosAngle(zero)));
    const Vector v(1, 2, 3);
    EXPECT_EQ((v ^ v), Vector(0, 0, 0));
}

TEST(Vector, NegatedZeroKeepsSignAndEqualsZero)
{
    // Negation has to flip the sign bit. Computing 0 - x instead would give +0 here and fail the
    // next check.
    const Vector n = -Vector();
    ExpectBits(n, -0.0f, -0.0f, -0.0f);
    EXPECT_TRUE(n == Vector());
}

TEST(Vector, ComparisonsAreNotAnOrdering)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Cmp { Vector a, b; bool eq, gt, lt; };
    // The expected values make > and < true as soon as one component is greater or smaller. (1, 0,
    // 0) against (0, 5, 5) is therefore both, by x and by y, so these operators must not be used
    // for sorting. A NaN component decides nothing: in the last row y alone makes > true.
    const Cmp cases[] = {
        {{1, 1, 1}, {1, 1, 1}, true, false, false},
        {{1, 0, 0}, {0, 5, 5}, false, true, true},
        {{0, 5, 5}, {1, 0, 0}, false, true, true},
        {{2, 2, 2}, {1, 1, 1}, false, true, false},
        {{0, 0, 0}, {1, 1, 1}, false, false, true},
        {{nan, 0, 0}, {nan, 0, 0}, false, false, false},
        {{nan, 1, 0}, {0, 0, 0}, false, true, false},
    };
    for (const Cmp& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.z);
        EXPECT_EQ(c.a == c.b, c.eq);
        // Inequality is the exact opposite of equality, so a vector holding a NaN is unequal to
        // itself.
        EXPECT_EQ(c.a != c.b, !c.eq);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a < c.b, c.lt);
    }
}

TEST(Vector, NoGuardOnZeroDivision)
{
    // IEEE division gives +infinity, -infinity and NaN for 1, -1 and 0 over zero.
    const Vector q = Vector(1, -1, 0) / 0.0f;
    EXPECT_TRUE(std::isinf(q.x) && q.x > 0);
    EXPECT_TRUE(std::isinf(q.y) && q.y < 0);
    EXPECT_TRUE(std::isnan(q.z));
    // The NaN makes the length NaN, and 0 divided by NaN is NaN as well, so it spreads to y and z.
    // The zero-length case of normalize must not catch it and return zeros.
    Vector n(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    n.normalize();
    EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
}

} // namespace
