// Typed and type-parameterised tests: TypeParam, the fixture's members
// through this->, and a name generator.

#include <string>
#include <type_traits>

#include "gtest/gtest.h"

// Types with the same name on every compiler, for the listing.
struct Meters {
    double value = 0;
    Meters operator+(Meters other) const { return {value + other.value}; }
    bool operator==(const Meters& other) const { return value == other.value; }
};

template <class T>
class Amount : public testing::Test {
  protected:
    T zero_{};
};

using AmountTypes = testing::Types<int, double, Meters>;

class AmountNames {
  public:
    template <class T>
    static std::string GetName(int index) {
        // Only the built-in types use their list position: int becomes Builtin0 and double
        // Builtin1.
        if (std::is_same_v<T, Meters>) {
            return "Meters";
        }
        return "Builtin" + std::to_string(index);
    }
};

TYPED_TEST_SUITE(Amount, AmountTypes, AmountNames);

TYPED_TEST(Amount, ZeroIsNeutral) {
    // The constant 1 fits a double exactly, so the braces accept it for Meters too.
    const TypeParam one{1};
    // The base class depends on the type parameter, so zero_ is found only through this->.
    EXPECT_EQ(one + this->zero_, one);
}

TYPED_TEST(Amount, IsWholeNumber) {
    EXPECT_TRUE(std::is_integral_v<TypeParam>) << "not a whole-number type";
}

template <class T>
class Halving : public testing::Test {
  protected:
    // Integer types truncate here: 3 / 2 is 1 for int and long but 1.5 for double, so OfThree
    // passes for double alone.
    T Half(T value) { return value / 2; }
};

TYPED_TEST_SUITE_P(Halving);

TYPED_TEST_P(Halving, OfZero) {
    EXPECT_EQ(this->Half(TypeParam(0)), TypeParam(0));
}

TYPED_TEST_P(Halving, OfThree) {
    EXPECT_DOUBLE_EQ(static_cast<double>(this->Half(TypeParam(3))), 1.5);
}

// Each TYPED_TEST_P of the suite must be listed here, before the instantiations.
REGISTER_TYPED_TEST_SUITE_P(Halving, OfZero, OfThree);

using HalvingTypes = testing::Types<int, double>;
INSTANTIATE_TYPED_TEST_SUITE_P(Numbers, Halving, HalvingTypes);
// A single type needs no Types list.
INSTANTIATE_TYPED_TEST_SUITE_P(Single, Halving, long);
