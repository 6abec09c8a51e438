// Matchers: which values each one accepts, how it describes itself (and its
// negation) in words, what it says about a value that fails, and the
// messages of assert_that.

#include <array>
#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "test_runner/matchers.hpp"
#include "test_runner/test_runner.hpp"

namespace {

using namespace test_runner;

// Checks the matchers by tables. Rows built from value_matches go through check_matches, which
// compares yes or no, while rows built from describe_matcher and explain_match go through
// check_descriptions, which compares wording letter for letter. Failing assertions go through
// failure_of, which turns a thrown AssertionFailure into its message. Account, IsEven and
// IsPalindrome stand in for a user's own types. The tests share no mutable state, so they can run
// in any order. The rows of a table are all computed before the first one is compared, so an
// exception from one row ends the test before a comparison is made.
struct Account {
    std::string owner;
    int balance = 0;
    // Const, because the tests call it through a const Account. A balance of 10 gives the 20 that
    // the property rows expect.
    [[nodiscard]] int doubled() const { return balance * 2; }
};

// A matcher of the user's own: the two members a matcher needs.
struct IsEven {
    // Comparing with 0 also holds for negative numbers: -3 % 2 is -1, so -3 is rejected just as 3
    // is.
    [[nodiscard]] bool matches(int value) const { return value % 2 == 0; }
    // The phrase starts with a verb in the third person so that it fits into longer ones, as in
    // "contains a value that is even".
    [[nodiscard]] std::string describe() const { return "is even"; }
};

// One that says why a value fails and words its own negation.
struct IsPalindrome {
    [[nodiscard]] bool matches(std::string_view text) const {
        // The text is copied back to front and compared with itself: "abc" becomes "cba" and
        // fails. Empty text equals its reverse and so matches.
        return std::string(text.rbegin(), text.rend()) == text;
    }
    [[nodiscard]] std::string describe() const { return "reads the same backwards"; }
    // Used word for word when not_ wraps this matcher. The test of negations expects this exact
    // text, so the two have to change together.
    [[nodiscard]] std::string describe_negation() const { return "reads differently backwards"; }
    // The phrase must start with a verb, since a report puts "it" in front of it, as in "but: it
    // has 3 elements". display_of supplies the quotes, so "abc" is explained as: reads "cba"
    // backwards.
    [[nodiscard]] std::string explain(std::string_view text) const {
        return "reads " + display_of(std::string(text.rbegin(), text.rend())) + " backwards";
    }
};

// The message of the assertion failure `body` throws.
template <class F>
std::string failure_of(F body) {
    // Just AssertionFailure is caught. An exception of another type passes through and ends the
    // calling test, instead of being mistaken for the expected failure.
    try {
        body();
    } catch (const AssertionFailure& failure) {
        return failure.message();
    }
    // Reached when the body returned without throwing. It stands after the try block, so what it
    // throws cannot be caught above and handed back as the message asked for. It must not return,
    // because the function has no value to give from here.
    fail("the assertion did not fail");
}

// One row: a label, the answer a matcher gave and the answer it should give. The answer is already
// a plain bool here, so the rows of a table can mix values and matchers of unrelated types.
struct Match {
    // A view that owns nothing. The rows pass string literals, which live as long as the program.
    std::string_view what;
    bool got;
    bool expected;
};

void check_matches(std::initializer_list<Match> cases) {
    for (const Match& c : cases) {
        // Two bare bools would not tell which row went wrong, so the label is added to the failure
        // as context.
        TEST_RUNNER_CONTEXT(c.what);
        assert_eq(c.got, c.expected);
    }
}

// The mixed-sign rows differ from the built-in operators. There, -1 < 0U converts -1 to the
// largest unsigned value and is false, and a size_t made from -1 equals -1. Here the first must
// match and the second must not. Null C strings are uneven: a null value fails even ne("abc"),
// while a null expected text equals "".
TEST_RUNNER_TEST(comparisons_match_by_value) {
    // NaN is unequal to everything, itself included, and every ordering against it is false. Both
    // rows that use it must therefore fail.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    check_matches({
        {"eq", value_matches(3, eq(3)), true},
        {"a plain value is eq", value_matches(3, 4), false},
        {"ne", value_matches(3, ne(4)), true},
        {"lt", value_matches(3, lt(3)), false},
        {"le", value_matches(3, le(3)), true},
        {"gt", value_matches(3, gt(2)), true},
        {"ge", value_matches(2, ge(3)), false},
        // Mixed signedness compares values, not bit patterns.
        {"-1 < 0u", value_matches(-1, lt(0U)), true},
        {"size_t == -1", value_matches(static_cast<std::size_t>(-1), eq(-1)), false},
        {"char against int", value_matches('a', eq(97)), true},
        {"NaN is not equal to itself", value_matches(nan, eq(nan)), false},
        {"NaN is not less", value_matches(nan, lt(1.0)), false},
        // Texts compare as text, whatever their types.
        {"C string against literal", value_matches(static_cast<const char*>("abc"), eq("abc")),
         true},
        {"string against literal", value_matches(std::string("abc"), "abc"), true},
        {"view against string", value_matches(std::string_view("abd"), gt(std::string("abc"))),
         true},
        {"null C string", value_matches(static_cast<const char*>(nullptr), ne("abc")), false},
        {"null C string expected", value_matches("", eq(static_cast<const char*>(nullptr))), true},
        {"optional", value_matches(std::optional<int>(2), eq(std::optional<int>(2))), true},
    });
}

// With no conditions, all_of holds because none of them fails, and any_of does not because none of
// them holds. In any_of(1, gt(7)) the plain 1 acts as eq(1): 8 fails it but passes gt(7), while 2
// fails both. For not_(not_(3)) the inner not_ accepts 2, so the outer one rejects it.
TEST_RUNNER_TEST(logic_composes_and_a_value_stands_for_eq) {
    check_matches({
        {"all_of holds", value_matches(5, all_of(gt(3), lt(7))), true},
        {"all_of one fails", value_matches(8, all_of(gt(3), lt(7))), false},
        {"all_of of nothing", value_matches(8, all_of()), true},
        {"any_of one holds", value_matches(8, any_of(1, gt(7))), true},
        {"any_of none holds", value_matches(2, any_of(1, gt(7))), false},
        {"any_of of nothing", value_matches(8, any_of()), false},
        {"anything", value_matches(std::string("x"), anything()), true},
        {"anything in place", value_matches(std::vector<int>{4, 1}, elements_are(anything(), 1)),
         true},
        {"not_", value_matches(2, not_(3)), true},
        {"not_ not_", value_matches(2, not_(not_(3))), false},
        {"predicate", value_matches(4, predicate([](int v) { return v % 2 == 0; })), true},
        {"a class of the user's own", value_matches(3, IsEven{}), false},
        {"nested in contains", value_matches(std::vector<int>{1, 3, 4}, contains(IsEven{})), true},
    });
}

// matches_regex has to cover the whole text, so the "!" left over in "abc123!" makes it fail,
// while contains_regex is content with the "42" inside "id: 42;". The NUL row passes explicit
// lengths: without them both strings would end at the NUL, the suffix would be empty, and the row
// would hold without testing anything.
TEST_RUNNER_TEST(text_matchers_take_every_kind_of_text) {
    // Has the type const char*, which a bare nullptr lacks. A null text must fail even
    // starts_with(""), although the empty text "" does contain "".
    const char* null_text = nullptr;
    check_matches({
        {"contains_substring", value_matches(std::string("hello world"), contains_substring("o w")),
         true},
        {"contains_substring absent", value_matches("hello", contains_substring("hi")), false},
        {"empty substring", value_matches("", contains_substring("")), true},
        {"starts_with", value_matches(std::string_view("hello"), starts_with("he")), true},
        {"starts_with longer", value_matches("he", starts_with("hello")), false},
        {"ends_with", value_matches("hello", ends_with("llo")), true},
        {"ends_with absent", value_matches("hello", ends_with("hel")), false},
        {"null C string", value_matches(null_text, starts_with("")), false},
        {"matches_regex whole", value_matches("abc123", matches_regex("[a-c]+[0-9]+")), true},
        {"matches_regex a part only", value_matches("abc123!", matches_regex("[a-c]+[0-9]+")),
         false},
        {"contains_regex", value_matches("id: 42;", contains_regex("[0-9]+")), true},
        {"contains_regex absent", value_matches("id: none", contains_regex("[0-9]+")), false},
        {"a text with a NUL",
         value_matches(std::string("a\0b", 3), ends_with(std::string("\0b", 2))), true},
    });
}

// In the row that moves two elements, 1 first takes any_of(1, 3) and 2 takes any_of(1, 2). Then 3
// fits just any_of(1, 3), so 1 moves to any_of(1, 2) and 2 moves on to the plain 2. A search that
// never took back a choice would wrongly report no match. Counts matter too: three elements
// against two conditions fail even when both conditions are met.
TEST_RUNNER_TEST(range_matchers) {
    const std::vector<int> v{1, 5, 9};
    // On an empty range each(gt(100)) holds, since no element breaks it, while contains(1) fails,
    // since no element meets it. elements_are() and is_empty() hold as well.
    const std::vector<int> none;
    // Must reach the matchers as an array, not as a pointer: size_is(3) and elements_are need its
    // length, which a pointer does not carry.
    const int array[] = {3, 1, 2};
    // A list has no access by index, so these rows also show that unordered_elements_are and
    // size_is work without it.
    const std::list<std::string> words{"b", "a"};
    // The elements of a map are pairs whose key is const, which is why the row that looks for a
    // whole pair spells its type with const std::string.
    const std::map<std::string, int> stock{{"apples", 3}};
    check_matches({
        {"contains", value_matches(v, contains(5)), true},
        {"contains nothing fits", value_matches(v, contains(gt(9))), false},
        {"contains in empty", value_matches(none, contains(1)), false},
        {"contains a pair of a map",
         value_matches(stock, contains(std::pair<const std::string, int>("apples", 3))), true},
        {"each", value_matches(v, each(gt(0))), true},
        {"each one fails", value_matches(v, each(lt(9))), false},
        {"each of empty", value_matches(none, each(gt(100))), true},
        {"elements_are", value_matches(v, elements_are(1, gt(2), 9)), true},
        {"elements_are order", value_matches(v, elements_are(5, 1, 9)), false},
        {"elements_are shorter", value_matches(v, elements_are(1, 5)), false},
        {"elements_are of nothing", value_matches(none, elements_are()), true},
        {"elements_are on an array", value_matches(array, elements_are(3, 1, 2)), true},
        {"elements_are_array", value_matches(v, elements_are_array(std::vector<int>{1, 5, 9})),
         true},
        {"elements_are nested",
         value_matches(std::vector<std::vector<int>>{{1}, {2, 3}},
                       elements_are(elements_are(1), elements_are(2, 3))),
         true},
        {"unordered", value_matches(words, unordered_elements_are("a", "b")), true},
        {"unordered repeated", value_matches(v, unordered_elements_are(9, 1, 1)), false},
        {"unordered longer", value_matches(v, unordered_elements_are(9, 1)), false},
        // The first matcher could take either element: only pairing it with
        // the second makes a whole pairing.
        {"unordered needs a second try",
         value_matches(std::vector<int>{1, 2}, unordered_elements_are(any_of(1, 2), 1)), true},
        // The last element takes the first's matcher, which moves to the
        // second's, which moves to the third.
        {"unordered moves two elements",
         value_matches(std::vector<int>{1, 2, 3},
                       unordered_elements_are(any_of(1, 3), any_of(1, 2), 2)),
         true},
        {"unordered no pairing",
         value_matches(std::vector<int>{1, 2, 3}, unordered_elements_are(1, 1, any_of(2, 3))),
         false},
        {"unordered_elements_are_array",
         value_matches(array, unordered_elements_are_array(std::set<int>{1, 2, 3})), true},
        {"is_empty", value_matches(none, is_empty()), true},
        {"is_empty not", value_matches(stock, is_empty()), false},
        {"is_empty text", value_matches(std::string(), is_empty()), true},
        {"size_is", value_matches(v, size_is(3)), true},
        {"size_is matcher", value_matches(words, size_is(gt(2))), false},
        {"size_is of an array", value_matches(array, size_is(3)), true},
        {"pair in a map", value_matches(stock, contains(pair("apples", gt(2)))), true},
        {"pair second fails", value_matches(stock, contains(pair("apples", gt(3)))), false},
        {"key", value_matches(stock, contains(key(starts_with("app")))), true},
        {"key absent", value_matches(stock, contains(key("pears"))), false},
    });
}

// Limits are inclusive: 10 is exactly 2 away from 12 and fits within_abs(12, 2). For within_rel,
// 1000 against 1001 is off by about 0.000999 and fits 1e-3, while 1000 against 1002 is off by
// about 0.002 and does not. Zero against zero must match although dividing the difference by
// either value would give NaN.
TEST_RUNNER_TEST(number_matchers) {
    // Infinity minus infinity is NaN, so equal infinities cannot be accepted on their difference
    // alone. The row requires that they match.
    const double inf = std::numeric_limits<double>::infinity();
    // NaN lies at no distance from anything, so both within_abs and within_ulps must reject it,
    // even against itself.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // ULP distances count the steps between neighbouring floating-point values. 0.1 + 0.2 is one
    // step above 0.3 and fits the default of 4. -0.0 and 0.0 are 0 steps apart although their bits
    // differ. The smallest values on either side of zero are 2 steps apart, with zero in between.
    check_matches({
        {"within_abs", value_matches(2.335, within_abs(2.33, 0.01)), true},
        {"within_abs outside", value_matches(2.35, within_abs(2.33, 0.01)), false},
        {"within_abs integers", value_matches(10, within_abs(12, 2)), true},
        {"within_abs unsigned does not wrap", value_matches(3U, within_abs(5U, 1U)), false},
        {"within_abs infinity", value_matches(inf, within_abs(inf, 0.1)), true},
        {"within_abs NaN", value_matches(nan, within_abs(nan, 1.0)), false},
        {"within_rel", value_matches(1000.0, within_rel(1001.0, 1e-3)), true},
        {"within_rel outside", value_matches(1000.0, within_rel(1002.0, 1e-3)), false},
        {"within_rel zero", value_matches(0.0, within_rel(0.0, 0.0)), true},
        {"within_ulps", value_matches(0.1 + 0.2, within_ulps(0.3)), true},
        {"within_ulps outside", value_matches(0.3001, within_ulps(0.3)), false},
        {"within_ulps across zero", value_matches(-0.0, within_ulps(0.0, 0)), true},
        {"within_ulps float", value_matches(std::nextafter(1.0F, 2.0F), within_ulps(1.0F, 1)),
         true},
        {"within_ulps float two apart",
         value_matches(std::nextafter(std::nextafter(1.0F, 2.0F), 2.0F), within_ulps(1.0F, 1)),
         false},
        {"within_ulps smallest either side of zero",
         value_matches(-std::numeric_limits<double>::denorm_min(),
                       within_ulps(std::numeric_limits<double>::denorm_min(), 2)),
         true},
        {"within_ulps NaN", value_matches(nan, within_ulps(nan)), false},
    });
}

// has_value asks about presence, not content: an optional holding 0 has a value. An empty optional
// or a null pointer fails the matcher, even when an inner matcher is given, as pointee(0) on null
// shows.
TEST_RUNNER_TEST(optionals_pointers_and_members) {
    // Keeps the int alive for the rows that use owned.get(), so the smart and the raw pointer lead
    // to the same 4.
    const auto owned = std::make_unique<int>(4);
    const int* null = nullptr;
    // The balance of 10 sits right on the limit of gt(10), which is strict and so fails, while
    // doubled() gives 20 and fails against 21.
    const Account account{"ada", 10};
    check_matches({
        {"has_value", value_matches(std::optional<int>(0), has_value()), true},
        {"has_value empty", value_matches(std::optional<int>(), has_value()), false},
        {"has_value pointer", value_matches(null, has_value()), false},
        {"has_value matcher", value_matches(std::optional<int>(3), has_value(gt(2))), true},
        {"has_value matcher empty", value_matches(std::optional<int>(), has_value(gt(2))), false},
        {"pointee", value_matches(owned, pointee(4)), true},
        {"pointee raw", value_matches(owned.get(), pointee(lt(4))), false},
        {"pointee null", value_matches(null, pointee(0)), false},
        {"field", value_matches(account, field(&Account::owner, "ada")), true},
        {"field named", value_matches(account, field("balance", &Account::balance, gt(10))), false},
        {"field through a pointer", value_matches(&account, field(&Account::balance, 10)), true},
        {"field through null",
         value_matches(static_cast<const Account*>(nullptr), field(&Account::balance, 10)), false},
        {"property", value_matches(account, property(&Account::doubled, 20)), true},
        {"property named", value_matches(account, property("doubled()", &Account::doubled, 21)),
         false},
    });
}

struct Description {
    // Owns its text, because it comes from a call made while the row is built. The expected side
    // can be a view, as it refers to literals.
    std::string got;
    std::string_view expected;
};

void check_descriptions(std::initializer_list<Description> cases) {
    for (const Description& c : cases) {
        // The expected view becomes a std::string so that both sides have the same type. No label
        // is needed, since the two texts in the failure identify the row.
        assert_eq(c.got, std::string(c.expected));
    }
}

// In a list a repeated "is" is dropped, giving "is greater than 3 and less than 7", but it stays
// after a phrase with another verb or after a bracket. Brackets mark an "or" list inside an "and"
// list or the reverse; an all_of inside an all_of is joined without them. One element reads "that
// is", two are joined by "and", and three take commas.
TEST_RUNNER_TEST(descriptions_read_as_english) {
    check_descriptions({
        {describe_matcher(eq(3)), "is equal to 3"},
        {describe_matcher("abc"), "is equal to \"abc\""},
        {describe_matcher(ne(3)), "is not equal to 3"},
        {describe_matcher(lt(3)), "is less than 3"},
        {describe_matcher(le(3)), "is less than or equal to 3"},
        {describe_matcher(gt(0.5)), "is greater than 0.5"},
        {describe_matcher(ge(3)), "is greater than or equal to 3"},
        {describe_matcher(contains(all_of(gt(3), lt(7)))),
         "contains a value that is greater than 3 and less than 7"},
        {describe_matcher(all_of(gt(3), lt(7), ne(5))),
         "is greater than 3 and less than 7 and not equal to 5"},
        {describe_matcher(all_of(starts_with("a"), gt(std::string("b")))),
         "starts with \"a\" and is greater than \"b\""},
        {describe_matcher(any_of(1, all_of(gt(3), lt(7)))),
         "is equal to 1 or (is greater than 3 and less than 7)"},
        {describe_matcher(all_of(any_of(1, 2), ne(3))),
         "(is equal to 1 or equal to 2) and is not equal to 3"},
        {describe_matcher(all_of(all_of(gt(1), lt(9)), ne(5))),
         "is greater than 1 and less than 9 and not equal to 5"},
        {describe_matcher(all_of(gt(1))), "is greater than 1"},
        {describe_matcher(all_of()), "is anything"},
        {describe_matcher(anything()), "is anything"},
        {describe_matcher(not_(3)), "is not equal to 3"},
        {describe_matcher(not_(not_(3))), "is equal to 3"},
        {describe_matcher(predicate([](int) { return true; })), "satisfies the predicate"},
        {describe_matcher(predicate([](int) { return true; }, "is even")), "is even"},
        {describe_matcher(IsEven{}), "is even"},
        {describe_matcher(contains_substring("o w")), "contains \"o w\""},
        {describe_matcher(starts_with("he")), "starts with \"he\""},
        {describe_matcher(ends_with("lo")), "ends with \"lo\""},
        {describe_matcher(matches_regex("a+")), "matches the regular expression \"a+\""},
        {describe_matcher(contains_regex("a+")),
         "contains a match of the regular expression \"a+\""},
        {describe_matcher(each(gt(0))), "has only elements each of which is greater than 0"},
        {describe_matcher(elements_are()), "is empty"},
        {describe_matcher(elements_are(1)), "has 1 element that is equal to 1"},
        {describe_matcher(elements_are(1, gt(2))),
         "has 2 elements where element 0 is equal to 1 and element 1 is greater than 2"},
        {describe_matcher(elements_are(1, 2, 3)),
         "has 3 elements where element 0 is equal to 1, element 1 is equal to 2, and element 2 "
         "is equal to 3"},
        {describe_matcher(unordered_elements_are(1, gt(2))),
         "has 2 elements where, in any order, one is equal to 1 and one is greater than 2"},
        {describe_matcher(elements_are_array(std::vector<int>{4, 5})),
         "has 2 elements where element 0 is equal to 4 and element 1 is equal to 5"},
        {describe_matcher(is_empty()), "is empty"},
        {describe_matcher(size_is(2)), "has a size that is equal to 2"},
        {describe_matcher(within_abs(2.33, 0.01)), "is within 0.01 of 2.33"},
        {describe_matcher(within_rel(2.0, 1e-9)), "is within a relative difference of 1e-09 of 2"},
        {describe_matcher(within_ulps(0.3)), "is within 4 ULPs of 0.3"},
        {describe_matcher(within_ulps(0.3, 1)), "is within 1 ULP of 0.3"},
        {describe_matcher(pair("a", gt(2))),
         "has a first that is equal to \"a\" and a second that is greater than 2"},
        {describe_matcher(contains(key("a"))),
         "contains a value that has a key that is equal to \"a\""},
        {describe_matcher(has_value()), "has a value"},
        {describe_matcher(has_value(gt(2))), "has a value that is greater than 2"},
        {describe_matcher(pointee(4)), "points to a value that is equal to 4"},
        {describe_matcher(field(&Account::balance, 3)), "has a field that is equal to 3"},
        {describe_matcher(field("balance", &Account::balance, 3)),
         "has a field balance that is equal to 3"},
        {describe_matcher(property(&Account::doubled, 3)), "has a property that is equal to 3"},
        {describe_matcher(property("doubled()", &Account::doubled, 3)),
         "has a property doubled() that is equal to 3"},
    });
}

// Passing true as the second argument asks for the negated wording. A free text is negated through
// its first verb: "passes" becomes "does not pass" and "does not carry it" becomes "carries it". A
// text without a leading verb, such as "even", gets "does not satisfy: " in front, and negating
// that takes it off again. Two negations cancel, so the text comes back unchanged.
TEST_RUNNER_TEST(negations_read_as_english) {
    check_descriptions({
        {describe_matcher(eq(3), true), "is not equal to 3"},
        {describe_matcher(ne(3), true), "is equal to 3"},
        {describe_matcher(contains(1), true), "does not contain a value that is equal to 1"},
        {describe_matcher(elements_are(1, 2), true),
         "does not have 2 elements where element 0 is equal to 1 and element 1 is equal to 2"},
        {describe_matcher(starts_with("a"), true), "does not start with \"a\""},
        {describe_matcher(matches_regex("a"), true), "does not match the regular expression \"a\""},
        {describe_matcher(pointee(1), true), "does not point to a value that is equal to 1"},
        {describe_matcher(predicate([](int) { return true; }), true),
         "does not satisfy the predicate"},
        {describe_matcher(not_(contains_substring("x")), true), "contains \"x\""},
        {describe_matcher(not_(IsPalindrome{})), "reads differently backwards"},
        // De Morgan: a negated all_of is an or-list of negations.
        {describe_matcher(all_of(gt(3), lt(7)), true), "is not greater than 3 or not less than 7"},
        {describe_matcher(any_of(1, all_of(gt(3), lt(7))), true),
         "is not equal to 1 and (is not greater than 3 or not less than 7)"},
        {describe_matcher(predicate([](int) { return true; }, "passes"), true), "does not pass"},
        {describe_matcher(predicate([](int) { return true; }, "fixes it"), true),
         "does not fix it"},
        {describe_matcher(predicate([](int) { return true; }, "even"), true),
         "does not satisfy: even"},
        {describe_matcher(not_(predicate([](int) { return true; }, "does not satisfy: even"))),
         "even"},
        {describe_matcher(not_(predicate([](int) { return true; }, "does not have a copy")), true),
         "does not have a copy"},
        {describe_matcher(not_(not_(predicate([](int) { return true; }, "does not carry it")))),
         "does not carry it"},
        {describe_matcher(not_(predicate([](int) { return true; }, "does not carry it"))),
         "carries it"},
    });
}

// An explanation says what the value alone does not show, and is empty when there is nothing to
// add, as for contains(0). A wrong size is reported before any element is. An inner reason is
// appended after "which". all_of passes on the reason of the condition that fails: 8 passes gt(3),
// so the text comes from lt(7).
TEST_RUNNER_TEST(explanations_say_why_a_value_fails) {
    // Against unordered_elements_are(9, 1, 6) nothing equals 6, and that unmet condition is named
    // although 5 is left over too. Against (9, 1, 9) every condition fits some element when taken
    // alone, so the report turns to the element 5 instead.
    const std::vector<int> v{1, 5, 9};
    const int* null = nullptr;
    const auto owned = std::make_unique<int>(4);
    // The numbers in the rows follow from the 10: it differs from 3 by 7, outside the allowed 1,
    // and doubled() returns 20.
    const Account account{"ada", 10};
    check_descriptions({
        {explain_match(v, elements_are(1, 5)), "has 3 elements"},
        {explain_match(std::vector<int>(), elements_are(1)), "is empty"},
        {explain_match(v, elements_are(1, gt(7), 9)), "has 5 at index 1"},
        {explain_match(std::vector<std::vector<int>>{{1}, {2, 4}},
                       elements_are(elements_are(1), elements_are(2, 3))),
         "has [2, 4] at index 1, which has 4 at index 1"},
        {explain_match(v, unordered_elements_are(9, 1, 6)), "has no element that is equal to 6"},
        {explain_match(v, unordered_elements_are(9, 1, 9)),
         "has 5 at index 1, which fits none of the conditions"},
        // Each element fits a condition and each condition an element, but
        // two elements share their only one.
        {explain_match(std::vector<int>{1, 2, 3}, unordered_elements_are(1, 1, any_of(2, 3))),
         "has no pairing of its elements with the conditions, one each: 3 at index 2 is left "
         "over"},
        {explain_match(v, each(lt(9))), "has 9 at index 2"},
        {explain_match(v, each(within_abs(4, 4))), "has 9 at index 2, which differs by 5"},
        {explain_match(v, size_is(2)), "has a size of 3"},
        {explain_match(std::set<int>{1}, is_empty()), "has 1 element"},
        {explain_match(std::string("x"), is_empty()), ""},
        {explain_match(v, contains(0)), ""},
        {explain_match(8, all_of(gt(3), lt(7))), "is not less than 7"},
        {explain_match(std::vector<int>{1, 2}, all_of(size_is(2), elements_are(1, 3))),
         "has 2 at index 1"},
        {explain_match(2.5, within_abs(2.0, 0.25)), "differs by 0.5"},
        {explain_match(1.0, within_rel(2.0, 0.1)), "differs by 1, a relative difference of 0.5"},
        {explain_match(std::nextafter(std::nextafter(1.0, 2.0), 2.0), within_ulps(1.0, 1)),
         "differs by 4.440892098500626e-16 (2 ULPs)"},
        {explain_match(owned.get(), pointee(5)), "points to 4"},
        {explain_match(null, pointee(5)), "is null"},
        {explain_match(std::pair<int, int>(1, 2), pair(0, 2)), "has 1 as its first"},
        {explain_match(std::pair<int, double>(1, 2.5), pair(1, within_abs(2.0, 0.25))),
         "has 2.5 as its second, which differs by 0.5"},
        {explain_match(std::optional<int>(), has_value(5)), "has no value"},
        {explain_match(account, field("balance", &Account::balance, 3)), "has 10 in field balance"},
        {explain_match(account, field(&Account::balance, within_abs(3, 1))),
         "has 10 in the field, which differs by 7"},
        {explain_match(account, property("doubled()", &Account::doubled, 3)),
         "returns 20 from doubled()"},
        {explain_match(static_cast<const char*>(nullptr), starts_with("a")), "is null"},
        {explain_match(std::string("abc"), IsPalindrome{}), "reads \"cba\" backwards"},
    });
}

// The first two calls must pass without throwing, or the test ends there. The others fail on
// purpose inside failure_of, and their whole messages are compared, including the padding that
// lines up the colons.
TEST_RUNNER_TEST(assert_that_shows_value_expectation_and_reason) {
    assert_that(std::vector<int>{1, 5, 9}, contains(gt(4)));
    assert_that(7, 7);
    // contains has no explanation for [1, 2], so the message stops after the expectation and has
    // no "but" line.
    assert_eq(failure_of([] {
                  assert_that(std::vector<int>{1, 2}, contains(gt(3)));
              }),
              std::string("assertion `value matches expected` failed\n"
                          "   value: [1, 2]\n"
                          "expected: contains a value that is greater than 3"));
    assert_eq(failure_of([] {
                  assert_that(std::vector<int>{1, 5, 9}, elements_are(1, 5));
              }),
              std::string("assertion `value matches expected` failed\n"
                          "   value: [1, 5, 9]\n"
                          "expected: has 2 elements where element 0 is equal to 1 and element 1 "
                          "is equal to 5\n"
                          "     but: it has 3 elements"));
    // An array shows its elements, not the pointer it decays to.
    const int array[] = {3, 4};
    // Fails because 4 is not less than 4. Capturing by reference leaves the array its type, so its
    // elements can be listed.
    assert_eq(failure_of([&] { assert_that(array, each(lt(4))); }),
              std::string("assertion `value matches expected` failed\n"
                          "   value: [3, 4]\n"
                          "expected: has only elements each of which is less than 4\n"
                          "     but: it has 4 at index 1"));
}

TEST_RUNNER_TEST(assert_that_fails_at_its_call_with_the_context) {
    // Declared outside the try block so that the caught failure can be examined afterwards. If
    // nothing is thrown it stays empty, and the comparisons below fail.
    AssertionFailure failure("", {});
    // The assertion stands four lines below this one, counting the try, the context and the
    // formatter comment. A line added or removed in between has to be matched by changing the 4.
    const std::uint_least32_t line = __LINE__ + 4;
    try {
        TEST_RUNNER_CONTEXT("account ", 7);
        // clang-format off
        assert_that(3, gt(4));
        // clang-format on
    } catch (const AssertionFailure& caught) {
        failure = caught;
    }
    assert_eq(failure.position().line, line);
    // Columns count from 1, so a call indented by eight spaces starts at 9. Formatting is switched
    // off around the call to keep it there.
    assert_eq(failure.position().column, 9U);
    // Read after the block that set the context has ended, so the context must already be part of
    // the failure. Its two pieces, "account " and 7, are joined without a separator.
    assert_eq(failure.message(), std::string("assertion `value matches expected` failed\n"
                                             "   value: 3\n"
                                             "expected: is greater than 4\n"
                                             "context: account 7"));
}

TEST_RUNNER_TEST(expect_that_yields_whether_the_value_fits) {
    // The result is compared with true itself, which shows that expect_that hands back its
    // verdict: "hello" starts with "he", and 2 % 2 is 0.
    assert_eq(expect_that(std::string("hello"), starts_with("he")), true);
    assert_eq(expect_that(2, IsEven{}), true);
}

TEST_RUNNER_TEST(an_invalid_pattern_fails_at_its_call) {
    // Building the matcher is enough to fail, because the body never applies it to a value. The
    // group opened in "a(b" is not closed. The cast to void drops the matcher that is not needed.
    const std::string message = failure_of([] { (void)matches_regex("a(b"); });
    TEST_RUNNER_CONTEXT(message);
    // Just the start is compared, which leaves the wording of the reason after the colon open. The
    // context set above shows the full message if this fails.
    TEST_RUNNER_ASSERT(message.starts_with("the regular expression \"a(b\" is not valid: "));
}

}  // namespace
