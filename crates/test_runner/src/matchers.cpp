/*
 * Words matcher descriptions and failure messages, pairs elements with matchers, and compiles and
 * runs regular expressions. A description is plain text that normally opens with a third-person
 * verb, as in "is less than 3" or "contains 3", and the helpers lean on that shape: negated
 * rewrites the opening words, using bare_verb to add a negation and third_person to take one away,
 * while joined_conditions shares a leading "is". A pattern goes through compile_regex once, and
 * regex_fits can then apply the result to many texts. No state is kept between calls.
 */
#include "test_runner/matchers.hpp"

#include <algorithm>
#include <regex>

namespace test_runner::detail {

namespace {

bool starts_with_word(std::string_view text, std::string_view word) {
    return text.starts_with(word) && text.size() > word.size() && text[word.size()] == ' ';
}

// The bare form of a verb in the third person singular: "contains" ->
// "contain", "matches" -> "match", "satisfies" -> "satisfy".
std::optional<std::string> bare_verb(std::string_view verb) {
    // Too short, no final "s", or a final "ss" as in "pass": not a third-person form, so the
    // caller needs another wording.
    if (verb.size() < 3 || verb.back() != 's' || verb.ends_with("ss")) {
        return std::nullopt;
    }
    if (verb.ends_with("ies")) {
        return std::string(verb.substr(0, verb.size() - 3)) + "y";
    }
    // These endings gained "es", so two letters go: "passes" gives "pass", where dropping one
    // would leave "passe".
    for (const std::string_view ending : {"ches", "shes", "sses", "xes", "zes", "oes"}) {
        if (verb.ends_with(ending)) {
            return std::string(verb.substr(0, verb.size() - 2));
        }
    }
    return std::string(verb.substr(0, verb.size() - 1));
}

// The third person singular of a bare verb: "contain" -> "contains".
std::string third_person(std::string_view verb) {
    if (verb == "have") {
        return "has";
    }
    // Only a "y" after a consonant changes: "satisfy" gives "satisfies", but "say" gives "says".
    // The size check keeps the index of the letter before it in range.
    if (verb.size() > 1 && verb.back() == 'y' &&
        std::string_view("aeiou").find(verb[verb.size() - 2]) == std::string_view::npos) {
        return std::string(verb.substr(0, verb.size() - 1)) + "ies";
    }
    for (const std::string_view ending : {"ch", "sh", "ss", "x", "z", "o"}) {
        if (verb.ends_with(ending)) {
            return std::string(verb) + "es";
        }
    }
    return std::string(verb) + "s";
}

}  // namespace

std::string negated(std::string_view description) {
    // Must come before the plain "is" case, which would turn "is not empty" into "is not not
    // empty".
    if (description.starts_with("is not ")) {
        return "is " + std::string(description.substr(7));
    }
    // Undoes the fallback at the end of this function, so negating twice restores the text. It
    // must precede the "does not " case, which would take "satisfy:" with its colon as the verb.
    constexpr std::string_view unsatisfied = "does not satisfy: ";
    if (description.starts_with(unsatisfied)) {
        return std::string(description.substr(unsatisfied.size()));
    }
    if (description.starts_with("does not ")) {
        const std::string_view rest = description.substr(9);
        const std::size_t space = rest.find(' ');
        const std::string_view verb = rest.substr(0, space);
        return third_person(verb) +
               (space == std::string_view::npos ? std::string() : std::string(rest.substr(space)));
    }
    if (starts_with_word(description, "is")) {
        return "is not " + std::string(description.substr(3));
    }
    // Irregular, so handled before bare_verb, which would make "ha" of it.
    if (starts_with_word(description, "has")) {
        return "does not have " + std::string(description.substr(4));
    }
    // For a one-word description find gives npos; capping it at the size makes the later
    // substr(space) empty instead of throwing.
    const std::size_t space = std::min(description.find(' '), description.size());
    if (const std::optional<std::string> verb = bare_verb(description.substr(0, space))) {
        return "does not " + *verb + std::string(description.substr(space));
    }
    return "does not satisfy: " + std::string(description);
}

std::string joined_conditions(const std::vector<std::string>& parts, std::string_view conjunction) {
    if (parts.empty()) {
        // With no parts, "and" holds for every value and any other conjunction is taken to hold
        // for none.
        return conjunction == "and" ? "is anything" : "is nothing";
    }
    // The "is " is shared only if every part has it: "is above 1" and "is below 5" join as "is
    // above 1 and below 5", while one "has ..." part keeps all of them in full.
    bool all_is = true;
    for (const std::string& part : parts) {
        all_is = all_is && part.starts_with("is ");
    }
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        out += ' ';
        out += conjunction;
        out += ' ';
        out += all_is ? std::string_view(parts[i]).substr(3) : std::string_view(parts[i]);
    }
    return out;
}

std::string element_at(const std::string& shown, std::size_t index, const std::string& reason) {
    std::string out = "has " + shown + " at index " + std::to_string(index);
    if (!reason.empty()) {
        out += ", which " + reason;
    }
    return out;
}

std::string element_count(std::size_t count) {
    if (count == 0) {
        return "is empty";
    }
    return "has " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string element_list(const std::vector<std::string>& descriptions, bool numbered) {
    std::string out;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        if (i > 0) {
            // Three or more entries get commas, the last included: "one a, one b, and one c"; two
            // give "one a and one b".
            out += descriptions.size() > 2 ? "," : "";
            out += i + 1 == descriptions.size() ? " and " : " ";
        }
        out += numbered ? "element " + std::to_string(i) + " " : std::string("one ");
        out += descriptions[i];
    }
    return out;
}

std::string match_text(const std::string& value, const std::string& expected,
                       const std::string& reason) {
    std::string out =
        "assertion `value matches expected` failed\n   value: " + value + "\nexpected: " + expected;
    if (!reason.empty()) {
        out += "\n     but: it " + reason;
    }
    return out;
}

// Each phrase ends in a space so that the operand can follow directly, and starts with "is " so
// that negated and joined_conditions can handle the result.
std::string relation_words(MatchRelation relation) {
    switch (relation) {
        case MatchRelation::equal:
            return "is equal to ";
        case MatchRelation::not_equal:
            return "is not equal to ";
        case MatchRelation::less:
            return "is less than ";
        case MatchRelation::less_equal:
            return "is less than or equal to ";
        case MatchRelation::greater:
            return "is greater than ";
        case MatchRelation::greater_equal:
            return "is greater than or equal to ";
    }
    return {};
}

// Finds a largest possible pairing by augmenting paths. `fits` is row-major, one row of `matchers`
// flags per element. The result holds each element's matcher, or `unpaired`. An element once
// paired may change matcher but never loses its pairing, and a failed search changes nothing.
std::vector<std::size_t> pair_up(const std::vector<bool>& fits, std::size_t elements,
                                 std::size_t matchers) {
    std::vector<std::size_t> element_of(matchers, unpaired);
    std::vector<std::size_t> matcher_of(elements, unpaired);
    std::vector<bool> seen;
    // Finds a matcher for element `e`, moving earlier elements to other
    // matchers where that frees one. Depth-first, but iterative, so that a
    // long range cannot exhaust the stack.
    for (std::size_t start = 0; start < elements; ++start) {
        // Marks matchers already tried in this search, so each is followed at most once and the
        // search ends even when pairings form a cycle.
        seen.assign(matchers, false);
        struct Frame {
            std::size_t element;
            std::size_t next_matcher;
        };
        std::vector<Frame> path{{start, 0}};
        std::vector<std::size_t> via;  // the matcher each deeper frame came through
        bool found = false;
        while (!path.empty() && !found) {
            Frame& frame = path.back();
            if (frame.next_matcher == matchers) {
                path.pop_back();
                // The first frame was reached through no matcher, so `via` stays one shorter than
                // `path` until a free matcher is found.
                if (!via.empty()) {
                    via.pop_back();
                }
                continue;
            }
            const std::size_t m = frame.next_matcher++;
            if (!fits[frame.element * matchers + m] || seen[m]) {
                continue;
            }
            seen[m] = true;
            if (element_of[m] == unpaired) {
                // Flip the path: each element on it takes the matcher it
                // reached the next one through.
                via.push_back(m);
                // Say element 0 fits matchers 0 and 1 and holds 0, and element 1 fits only 0.
                // Searching from 1 gives path elements 1, 0 and via 0, 1, so 1 takes matcher 0 and
                // 0 moves to matcher 1.
                for (std::size_t i = 0; i < path.size(); ++i) {
                    element_of[via[i]] = path[i].element;
                    matcher_of[path[i].element] = via[i];
                }
                found = true;
            } else {
                via.push_back(m);
                // The matcher is taken, so its holder is asked to move. The push may reallocate
                // `path`, so `frame` must not be used after it.
                path.push_back({element_of[m], 0});
            }
        }
    }
    return matcher_of;
}

struct CompiledRegex {
    std::regex regex;
};

std::shared_ptr<const CompiledRegex> compile_regex(std::string_view pattern,
                                                   SourcePosition position) {
    // Turns the library's exception into a failure reported at the caller's position, with the
    // pattern shown.
    try {
        return std::make_shared<const CompiledRegex>(
            CompiledRegex{std::regex(pattern.begin(), pattern.end())});
    } catch (const std::regex_error& error) {
        fail_at("the regular expression " + display(pattern) + " is not valid: " + error.what(),
                position);
    }
}

// With `whole` the pattern must cover all of `text`; otherwise a match anywhere will do, so "b"
// fits "abc" only when `whole` is false.
bool regex_fits(const CompiledRegex& compiled, std::string_view text, bool whole) {
    return whole ? std::regex_match(text.begin(), text.end(), compiled.regex)
                 : std::regex_search(text.begin(), text.end(), compiled.regex);
}

}  // namespace test_runner::detail
