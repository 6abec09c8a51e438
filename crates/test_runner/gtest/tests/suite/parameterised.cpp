// Value-parameterised tests: each generator, name generators, parameters
// read from the fixture and from a helper.

#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"

class Speed : public testing::TestWithParam<int> {};

TEST_P(Speed, IsBelowTheLimit) {
    EXPECT_LT(GetParam(), 100) << "km/h";
}

// 30 passes and 120 fails the limit of 100.
INSTANTIATE_TEST_SUITE_P(Listed, Speed, testing::Values(30, 120));
// The end is excluded, so the values are 0, 60 and 120, and the last one fails.
INSTANTIATE_TEST_SUITE_P(Stepped, Speed, testing::Range(0, 150, 60));

const std::vector<int> measured_speeds{45, 90};
// Names the tests by value, 45 and 90, in place of their index.
INSTANTIATE_TEST_SUITE_P(Measured, Speed, testing::ValuesIn(measured_speeds),
                         testing::PrintToStringParamName());

class Switch : public testing::TestWithParam<bool> {
  protected:
    // The parameter is there from the fixture's constructor on.
    Switch() : state_(GetParam()) {}
    bool state_;
};

TEST_P(Switch, KeepsItsState) {
    EXPECT_EQ(state_, GetParam());
    EXPECT_TRUE(GetParam()) << "the switch is off";
}

// Runs the suite with false and with true; false fails the second check.
INSTANTIATE_TEST_SUITE_P(Both, Switch, testing::Bool());

using Trip = std::tuple<std::string, int>;

class Route : public testing::TestWithParam<Trip> {};

int Stops(const Trip& trip) {
    // GetParam() is static, so a free function can call it, but only while a parameterised test
    // runs. A bus adds one stop: ("bus", 2) gives 3 and fails, ("tram", 2) gives 2.
    return std::get<1>(testing::TestWithParam<Trip>::GetParam()) + (std::get<0>(trip) == "bus");
}

TEST_P(Route, HasFewStops) {
    const auto& [mode, legs] = GetParam();
    EXPECT_LE(Stops(GetParam()), 2) << mode << " with " << legs << " legs";
}

INSTANTIATE_TEST_SUITE_P(City, Route,
                         testing::Combine(testing::Values("bus", "tram"), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<Trip>& info) {
                             // Gives names such as bus_1_legs, which must be unique and hold only
                             // letters, digits and underscores.
                             return std::get<0>(info.param) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_legs";
                         });

// Also runs for all four City parameters, although it stands after the instantiation.
TEST_P(Route, ParamInTestInfo) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Must be fatal, since a std::string cannot be built from a null pointer below.
    ASSERT_NE(info->value_param(), nullptr);
    EXPECT_EQ(std::string(info->value_param()), testing::PrintToString(GetParam()));
}
