/*
 * Checks the random source in two ways: exact outputs for known seeds, and statistics over
 * thousands of draws for the shape of each distribution. Every generator starts from a constant
 * seed, so a run repeats the same draws and a tolerance that passes once keeps passing until the
 * algorithm or the seed changes. Range limits are asserted inside the loops, which ends a test at
 * its first bad draw, while counts and sums gathered on the way are compared after the loop.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "engine/platform/Random.h"

namespace engine {
namespace {

TEST(Pcg32Generator, MatchesThePublishedReferenceOutput) {
    // First outputs of the PCG32 reference implementation seeded with state 42, stream 54.
    Pcg32 generator(42u, 54u);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t value : expected) EXPECT_EQ(generator.Next(), value);
}

// A mixed sequence of every kind of draw, as game code would make them.
std::vector<double> Draws(Random& random) {
    // Results are compared with ==, so the ints and floats are stored as doubles, which hold them
    // exactly.
    std::vector<double> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(random.Range(0, 1000));
        out.push_back(random.Range(-2.5f, 7.5f));
        out.push_back(random.Value());
        const glm::vec2 p = random.InsideUnitCircle();
        out.push_back(p.x);
        out.push_back(p.y);
        out.push_back(static_cast<double>(random.NewUuid().bytes[0]));
    }
    return out;
}

TEST(RandomSequence, IsFixedBySeed) {
    Random a(2024), b(2024), other(2025);
    const auto first = Draws(a);
    EXPECT_EQ(first, Draws(b));
    EXPECT_NE(first, Draws(other));

    // By now a has made 50 rounds of draws, so this passes only if Reseed puts back the starting
    // state in full.
    a.Reseed(2024);
    EXPECT_EQ(Draws(a), first);
}

TEST(RandomRange, IntStaysInsideHalfOpenBounds) {
    struct Case {
        int min, max;
        std::optional<int> only;  // the single possible result, for empty and one-value ranges
    };
    const Case cases[] = {
        {0, 1, 0},
        {5, 5, 5},  // empty range gives min
        {5, 2, 5},  // reversed range gives min
        {-1, 0, -1},
        {INT_MAX - 1, INT_MAX, INT_MAX - 1},
        {0, 6, {}},
        {-3, 3, {}},
        {INT_MIN, INT_MIN + 3, {}},
        {INT_MIN, INT_MAX, {}},
    };
    Random random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int value = random.Range(c.min, c.max);
            if (c.only) {
                ASSERT_EQ(value, *c.only);
            } else {
                ASSERT_GE(value, c.min);
                ASSERT_LT(value, c.max);
            }
            seen.insert(value);
        }
        // Small spans: every value comes up, the top one included, nothing past it.
        if (!c.only && static_cast<long long>(c.max) - c.min <= 6) {
            // The condition above widens to long long because INT_MAX - INT_MIN overflows int;
            // here the span is at most 6, so plain int is enough. {-3, 3} must give the 6 values
            // -3 to 2.
            EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min));
        }
    }
}

TEST(RandomRange, IntIsUniformEvenForSpansNearTwoToThe32) {
    Random random(11);
    int buckets[10] = {};
    for (int i = 0; i < 100'000; ++i) ++buckets[random.Range(0, 10)];
    // The expected count is 10,000 with a standard deviation near 95, so 500 leaves ample room for
    // chance.
    for (int count : buckets) EXPECT_NEAR(count, 10'000, 500);

    // 3e9 values: plain `draw % span` would make the lowest 2^32 - 3e9 results twice as likely.
    const int min = INT_MIN;
    // INT_MIN + 3e9 is 852,516,352, which fits an int, but the 3e9 added does not, hence the wider
    // sum.
    const int max = static_cast<int>(static_cast<long long>(INT_MIN) + 3'000'000'000LL);
    const long long lowPart = (1LL << 32) - 3'000'000'000LL;
    int low = 0;
    const int n = 100'000;
    for (int i = 0; i < n; ++i) {
        // The distance from min can reach almost 3e9, more than an int holds, so the subtraction
        // is done in long long.
        if (static_cast<long long>(random.Range(min, max)) - min < lowPart) ++low;
    }
    // A uniform draw lands in the low part 1,294,967,296 / 3e9 = 43% of the time; the biased
    // modulo would give about 60%, far outside the tolerance.
    EXPECT_NEAR(static_cast<double>(low) / n, static_cast<double>(lowPart) / 3e9, 0.01);
}

TEST(RandomRange, FloatStaysInsideInclusiveBounds) {
    struct Case {
        float a, b;
    };
    // {1, -1} is reversed and {2, 2} is a single point. For {-FLT_MAX, FLT_MAX} the difference b -
    // a overflows to infinity, so a plain a + (b - a) * t would fail here.
    const Case cases[] = {{0, 1},          {-5, 5}, {0.1f, 0.7f}, {2, 2}, {1, -1}, {-FLT_MAX, FLT_MAX},
                          {1e-30f, 2e-30f}};
    Random random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        const float low = c.a < c.b ? c.a : c.b;
        const float high = c.a < c.b ? c.b : c.a;
        for (int i = 0; i < 5000; ++i) {
            const float value = random.Range(c.a, c.b);
            ASSERT_GE(value, low);
            ASSERT_LE(value, high);
        }
    }
}

TEST(RandomValue, CoversTheUnitIntervalEvenly) {
    Random random(5);
    double sum = 0;
    int lowHalf = 0;
    const int n = 100'000;
    for (int i = 0; i < n; ++i) {
        const float v = random.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
        if (v < 0.5f) ++lowHalf;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.005);
    EXPECT_NEAR(static_cast<double>(lowHalf) / n, 0.5, 0.01);
}

TEST(RandomInsideUnitCircle, IsUniformOverTheDisc) {
    Random random(9);
    const int n = 40'000;
    double sumRadiusSquared = 0;
    int quadrants[4] = {};
    int nearEdge = 0;
    for (int i = 0; i < n; ++i) {
        const glm::vec2 p = random.InsideUnitCircle();
        const double r2 = static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y;
        // The slack covers rounding of the float coordinates for points on the rim.
        ASSERT_LE(r2, 1.0 + 1e-6);
        sumRadiusSquared += r2;
        // The signs form a two-bit index: (-0.3, 0.4) goes to 1, (0.3, -0.4) to 2 and (-0.3, -0.4)
        // to 3.
        ++quadrants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
        if (r2 > 0.98) ++nearEdge;
    }
    // Uniform over area: the squared radius is uniform in [0, 1], so its mean is 1/2 (a radius
    // drawn uniformly would give 1/3) and 2% of points lie in the outer 0.98..1 band.
    EXPECT_NEAR(sumRadiusSquared / n, 0.5, 0.01);
    EXPECT_NEAR(static_cast<double>(nearEdge) / n, 0.02, 0.005);
    for (int count : quadrants) EXPECT_NEAR(count, n / 4, n / 40);
}

TEST(RandomUuid, IsVersion4WithTheRfcVariant) {
    Random random(13);
    std::set<Uuid> seen;
    for (int i = 0; i < 5000; ++i) {
        const Uuid id = random.NewUuid();
        ASSERT_EQ(id.bytes[6] >> 4, 4);
        ASSERT_EQ(id.Version(), 4);
        ASSERT_EQ(id.bytes[8] & 0xc0, 0x80);
        const std::string text = id.ToString();
        // Byte 6 starts at hex digit 12 and two dashes come before it, giving index 14; byte 8
        // starts at digit 16 after three dashes, giving 19. Top bits 10 leave 8, 9, a or b as that
        // digit.
        ASSERT_EQ(text[14], '4');
        ASSERT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 5000u);
}

}  // namespace
}  // namespace engine
