/*
 * Turns the operands of failed checks into readable text, builds the failure messages around them
 * and sends each message on. Both ways out, fail_at and record_at, pass the message through
 * with_context, which adds the live contexts, the waiting notes and the open sections of the
 * calling thread. fail_at then throws AssertionFailure and ends the test body there, while
 * record_at hands the message to record_check and lets the body go on. The contexts and notes are
 * thread-local, so a failure shows those of the thread it happens on. A separate group of helpers
 * rereads the source line of a call to find the column of the callee's name.
 */
#include "test_runner/assert.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "checks.hpp"
#include "platform/platform.hpp"
#include "sections.hpp"
#include "test_runner/check.hpp"

namespace test_runner {

namespace {
constexpr char hex_digits[] = "0123456789abcdef";

// Appends `c` as a shown text holds it: tabs, carriage returns and the
// other control bytes as escapes, so they can be told from spaces or seen
// at all; everything else, line ends and UTF-8 included, as it is.
void append_shown(std::string& out, char c) {
    // Where char is signed, a byte such as 0xC3 is negative: without the cast it would pass the `<
    // 0x20` test and index hex_digits below its start.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
        out += "\\t";
    } else if (c == '\r') {
        out += "\\r";
    } else if ((byte < 0x20 && c != '\n') || byte == 0x7f) {
        out += "\\x";
        // The high four bits pick the first digit and the low four the second: 0x1b gives "1" and
        // "b", so the text shows \x1b.
        out += hex_digits[byte >> 4];
        out += hex_digits[byte & 0xf];
    } else {
        out += c;
    }
}
}  // namespace

std::string display(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        append_shown(out, c);
    }
    out += '"';
    return out;
}

// Differs from the text form in three cases: a line end is escaped to keep the character on one
// line, a single quote is escaped because it is also the delimiter, and a byte from 0x80 up is
// written in hex. The rest goes through append_shown, so a tab gives '\t'.
std::string display(char value) {
    const auto byte = static_cast<unsigned char>(value);
    std::string out = "'";
    if (value == '\n') {
        out += "\\n";
    } else if (value == '\'') {
        out += "\\'";
    } else if (byte >= 0x80) {
        // A byte of a longer UTF-8 sequence, not a character of its own.
        out += "\\x";
        out += hex_digits[byte >> 4];
        out += hex_digits[byte & 0xf];
    } else {
        append_shown(out, value);
    }
    return out + "'";
}

// An exact match for std::string is needed: the string_view and the optional overloads would each
// take one through a user-defined conversion, and the call would be ambiguous.
std::string display(const std::string& text) {
    return display(std::string_view(text));
}

// Without this overload a C string would pick display(bool), since pointer to bool is a built-in
// conversion and beats the one to string_view. `text` must not be null, because string_view
// measures its length.
std::string display(const char* text) {
    return display(std::string_view(text));
}

// The inner text keeps its quotes, so an empty string, Some(""), can be told from no value, None.
std::string display(const std::optional<std::string>& value) {
    return value ? "Some(" + display(*value) + ")" : "None";
}

// Elements are quoted one by one, so a comma inside an element can't be taken for a separator:
// {"a, b", "c"} gives ["a, b", "c"], and an empty vector gives [].
std::string display(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += display(values[i]);
    }
    out += ']';
    return out;
}

std::string display(bool value) {
    return value ? "true" : "false";
}

namespace {

// The innermost live Context of this thread. Each test runs on a thread of
// its own, so contexts never leak from one test into another.
thread_local const Context* innermost_context = nullptr;

// The notes waiting for the next failure on this thread, oldest first;
// null when none waits. A pointer, so that the thread_local needs no
// destructor: the runner's own threads on Windows end without running one
// safely, and a test's thread forgets its notes when its test ends anyway.
thread_local std::vector<std::string>* waiting_notes = nullptr;

// to_chars without a precision writes the fewest digits that read back as the same value of type
// F, and does not depend on the locale. It adds no terminating null, so the string is built from
// the end pointer it returns.
template <class F>
std::string shortest(F value) {
    // Enough for the longest shortest form of a long double.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, result.ptr);
}

// `message` followed by one line per live context, outermost first (a
// capture's lines as they are), then the waiting notes, which it uses up.
std::string with_context(std::string message) {
    // The links run from the innermost context outwards, so they are gathered first and then
    // walked backwards to put the outermost on top.
    std::vector<const Context*> chain;
    for (const Context* c = innermost_context; c != nullptr; c = c->outer()) {
        chain.push_back(c);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        message += (*it)->captured() ? "\n" : "\ncontext: ";
        message += (*it)->text();
    }
    if (waiting_notes != nullptr) {
        for (const std::string& note : *waiting_notes) {
            message += "\ncontext: ";
            message += note;
        }
        // The notes belong to this one message. Left in place, they would show up again under the
        // thread's next failure, which can follow in the same test after record_at.
        detail::forget_notes();
    }
    message += open_sections_line();
    return message;
}

}  // namespace

// Makes this context the innermost and returns the one it replaces, the value the destructor needs
// in outer_ to undo the step.
const Context* Context::push() noexcept {
    const Context* outer = innermost_context;
    innermost_context = this;
    return outer;
}

// Restores the enclosing context, which is right only when contexts end in the reverse order of
// their creation and on the thread that created them, as scoped objects do.
Context::~Context() {
    innermost_context = outer_;
}

const Context* Context::innermost() noexcept {
    return innermost_context;
}

namespace detail {

// The list is created with the first note. It lives until forget_notes deletes it: after a failure
// has used the notes, after a passing condition, or when a check scope opens or closes its log.
void add_note(std::string note) {
    if (waiting_notes == nullptr) {
        waiting_notes = new std::vector<std::string>();
    }
    waiting_notes->push_back(std::move(note));
}

// Resetting the pointer makes a second call harmless, as deleting null does nothing, and lets
// add_note start a new list.
void forget_notes() noexcept {
    delete waiting_notes;
    waiting_notes = nullptr;
}

// Pairs the source text of a capture's arguments with their displayed values, one "name := value"
// line each. For names `a, f(b, c)` and values 1 and 2, the comma inside the parentheses is at
// depth 1 and doesn't split, so the lines are "a := 1" and "f(b, c) := 2". Without values the
// result is empty.
std::string capture_text(std::string_view names, const std::vector<std::string>& values) {
    // The names split at the commas outside brackets and quotes.
    std::vector<std::string_view> split;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char c = names[i];
        if (quote != 0) {
            if (c == '\\') {
                // Skips the escaped character, so that an escaped quote doesn't end the literal
                // early.
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            split.push_back(names.substr(start, i - start));
            start = i + 1;
        }
    }
    // No comma follows the last name, so the rest of the text is added here; even empty names give
    // one piece.
    split.push_back(names.substr(start));
    const auto trim = [](std::string_view name) {
        const std::size_t first = name.find_first_not_of(" \t\n");
        const std::size_t last = name.find_last_not_of(" \t\n");
        // A name of blanks alone has no first character to cut from, so it becomes an empty view.
        return first == std::string_view::npos ? name.substr(0, 0)
                                               : name.substr(first, last - first + 1);
    };
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        // A comma inside template arguments splits wrongly: then the values
        // are numbered instead of named.
        if (split.size() == values.size()) {
            text += trim(split[i]);
        } else {
            // For `pair<int, int>(), x` the split yields three pieces for two values, so the lines
            // begin "value 1 of" and "value 2 of", each followed by the whole argument text.
            text += "value " + std::to_string(i + 1) + " of " + std::string(trim(names));
        }
        text += " := ";
        text += values[i];
    }
    return text;
}

std::string_view relation_symbol(Relation relation) noexcept {
    switch (relation) {
        case Relation::eq:
            return "==";
        case Relation::ne:
            return "!=";
        case Relation::lt:
            return "<";
        case Relation::le:
            return "<=";
        case Relation::gt:
            return ">";
        case Relation::ge:
            return ">=";
    }
    // Reached only by a value outside the cases above. With no default label in the switch,
    // compilers can still warn when a new enumerator isn't handled.
    return "?";
}

std::string relation_text(Relation relation, const std::string& left, const std::string& right) {
    return "assertion `left " + std::string(relation_symbol(relation)) +
           " right` failed\n  left: " + left + "\n right: " + right;
}

// `details` is appended as it stands, so it must bring its own leading line break, as the text of
// first_difference does.
std::string check_text(std::string_view expression, const std::string& with,
                       const std::string& details) {
    std::string text = "assertion `" + std::string(expression) + "` failed";
    if (!with.empty()) {
        text += "\n  with: " + with;
    }
    return text + details;
}

// Must run inside a handler: the bare `throw;` raises the current exception again so that its kind
// can be sorted out here, and with no current exception it would end the process. Both catches
// together hold everything, so nothing escapes; an exception not derived from std::exception just
// adds no message.
std::string escaped_exception_text() {
    const std::optional<std::string> type = platform::current_exception_type_name();
    std::string text = "expected no exception, but ";
    text += type ? "an exception of type `" + *type + "` was thrown" : "an exception was thrown";
    try {
        throw;
    } catch (const std::exception& error) {
        text += ": " + display(error.what());
    } catch (...) {
    }
    return text;
}

// Words the current exception as the one that came in place of the expected one. Like
// escaped_exception_text it rethrows, so it too needs an active handler.
std::string thrown_instead() {
    const std::optional<std::string> type = platform::current_exception_type_name();
    try {
        throw;
    } catch (const std::exception& error) {
        return (type ? "an exception of type `" + *type + "` was thrown: "
                     : std::string("another exception was thrown: ")) +
               display(error.what());
    } catch (...) {
        return type ? "an exception of type `" + *type + "` was thrown"
                    : "an exception of another type was thrown";
    }
}

// Does not test the claim in its text: the caller's handler has to have ruled out std::exception
// already.
std::string non_standard_exception() {
    const std::optional<std::string> type = platform::current_exception_type_name();
    if (!type) {
        return "an exception that is not a std::exception";
    }
    return "an exception of type `" + *type + "`, which is not a std::exception";
}

namespace {
// Walks from `left` towards `right` one representable value at a time, for at most `ulps` steps.
// With `right` two steps above 1.0, a limit of 2 reaches it and a limit of 1 does not. The cost
// grows with `ulps`, not with the distance.
template <class F>
bool within_ulps_of(F left, F right, int ulps) {
    // Settles equal infinities, and +0 against -0, without a step; it is also the only way to
    // succeed when `ulps` is 0.
    if (left == right) {
        return true;
    }
    // NaN equals nothing, so the walk could never arrive; this saves its steps.
    if (std::isnan(left) || std::isnan(right)) {
        return false;
    }
    F step = left;
    for (int i = 0; i < ulps; ++i) {
        step = std::nextafter(step, right);
        if (step == right) {
            return true;
        }
    }
    return false;
}
}  // namespace

// Computed in the operands' own type. A NaN operand, or two infinities of the same sign, gives
// NaN, which no `<=` comparison with a tolerance accepts.
float abs_difference(float left, float right) {
    return std::fabs(left - right);
}
double abs_difference(double left, double right) {
    return std::fabs(left - right);
}
long double abs_difference(long double left, long double right) {
    return std::fabs(left - right);
}

// The scale for a relative tolerance: -3 and 2 give 3. fmax passes over a single NaN and returns
// the other operand's magnitude.
float larger_magnitude(float left, float right) {
    return std::fmax(std::fabs(left), std::fabs(right));
}
double larger_magnitude(double left, double right) {
    return std::fmax(std::fabs(left), std::fabs(right));
}
long double larger_magnitude(long double left, long double right) {
    return std::fmax(std::fabs(left), std::fabs(right));
}

bool within_ulps(float left, float right, int ulps) {
    return within_ulps_of(left, right, ulps);
}
bool within_ulps(double left, double right, int ulps) {
    return within_ulps_of(left, right, ulps);
}
bool within_ulps(long double left, long double right, int ulps) {
    return within_ulps_of(left, right, ulps);
}

// Each type has its own overload because the shortest form depends on it: 0.1f shows as 0.1, but
// widened to double first it would show as 0.10000000149011612.
std::string display_floating(float value) {
    return shortest(value);
}

std::string display_floating(double value) {
    return shortest(value);
}

std::string display_floating(long double value) {
    return shortest(value);
}

std::string display_pointer(const volatile void* pointer) {
    if (pointer == nullptr) {
        return "nullptr";
    }
    // Two hex digits per byte cover the largest address, and to_chars needs no room for a
    // terminator; the "0x" is added outside the buffer.
    char buffer[2 + 2 * sizeof(std::uintptr_t)];
    const std::to_chars_result result = std::to_chars(
        std::begin(buffer), std::end(buffer), reinterpret_cast<std::uintptr_t>(pointer), 16);
    return "0x" + std::string(buffer, result.ptr);
}

// The value's type is erased, so `write` must cast the pointer back to the very type `value`
// points to.
std::string display_streamed(void (*write)(std::ostream&, const void*), const void* value) {
    std::ostringstream out;
    write(out, value);
    return std::move(out).str();
}

std::string exception_text_mismatch(std::string_view message, std::string_view expected) {
    return "the exception's message does not contain the expected text\n  message: " +
           display(message) + "\n expected: " + display(expected);
}

// The message is completed before the throw because unwinding destroys the Context objects it is
// read from; a handler further out would find them gone.
void fail_at(std::string message, SourcePosition position) {
    throw AssertionFailure(with_context(std::move(message)), position);
}

// Returns normally, so the caller goes on after the failure. The contexts are read here, on the
// failing thread, before record_check picks the log or standard error.
void record_at(std::string message, SourcePosition position) {
    record_check({with_context(std::move(message)), position});
}

std::string equality_text(const std::string& left, const std::string& right,
                          const std::string& details) {
    return "assertion `left == right` failed\n  left: " + left + "\n right: " + right + details;
}

std::string inequality_text(const std::string& left, const std::string& right) {
    return "assertion `left != right` failed\n  left: " + left + "\n right: " + right;
}

std::string near_text(const std::string& left, const std::string& right,
                      const std::string& tolerance, const std::string& difference) {
    return "assertion `|left - right| <= tolerance` failed\n      left: " + left +
           "\n     right: " + right + "\n tolerance: " + tolerance + "\ndifference: " + difference;
}

std::string near_relative_text(const std::string& left, const std::string& right, double fraction,
                               const std::string& tolerance, const std::string& difference) {
    return "assertion `|left - right| <= relative * max(|left|, |right|)` failed\n      left: " +
           left + "\n     right: " + right + "\n  relative: " + shortest(fraction) +
           "\n tolerance: " + tolerance + "\ndifference: " + difference;
}

std::string float_eq_text(const std::string& left, const std::string& right,
                          const std::string& difference) {
    // The limit is printed from the constant float_eq_ulps, so the message follows a change of its
    // value.
    return "assertion `left == right` (within " + std::to_string(float_eq_ulps) +
           " ULPs) failed\n      left: " + left + "\n     right: " + right +
           "\ndifference: " + difference;
}

std::string first_difference(std::size_t index) {
    return "\nfirst difference at index " + std::to_string(index);
}

// Shows a value that has no better form by its memory: a 4-byte int holding 1 on a little-endian
// machine reads `<int: 4 bytes: 01 00 00 00>`. Bytes past the sixteenth are replaced by " ...",
// while the size stated is still the full one.
std::string display_bytes(std::string_view type, const void* object, std::size_t size) {
    // Enough to recognise a small value without flooding the message.
    constexpr std::size_t shown = 16;
    constexpr const char* digits = hex_digits;
    std::string out =
        "<" + std::string(type) + ": " + std::to_string(size) + (size == 1 ? " byte:" : " bytes:");
    const auto* bytes = static_cast<const unsigned char*>(object);
    for (std::size_t i = 0; i < size && i < shown; ++i) {
        out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    return out + (size > shown ? " ...>" : ">");
}

namespace {
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `text` can hold a call at `column`: an opening parenthesis there,
// or the start of a name.
bool plausible_call(const std::string& text, std::uint_least32_t column, bool at_parenthesis) {
    // Columns count from 1. Column 0, or one past the end of the line, can't be looked up, and the
    // test also keeps the index below in range.
    if (column == 0 || column > text.size()) {
        return false;
    }
    const char c = text[column - 1];
    return at_parenthesis ? c == '(' : is_name_char(c) || c == ':';
}

// Line `line` of `path`, when it can hold a call at `column`.
std::optional<std::string> read_call_line(const std::filesystem::path& path,
                                          std::uint_least32_t line, std::uint_least32_t column,
                                          bool at_parenthesis) {
    std::ifstream in(path);
    std::string text;
    for (std::uint_least32_t n = 0; n < line && std::getline(in, text); ++n) {
    }
    // The stream has failed if the file couldn't be opened or has fewer lines than asked for. A
    // last line without a line end still counts, since that sets only the end-of-file flag.
    if (in && plausible_call(text, column, at_parenthesis)) {
        return text;
    }
    return std::nullopt;
}

// Line `line` of the source `file`, when it can hold a call at `column`.
// A relative name is relative to the project's `root` (the build strips the
// root from the names the compiler records), never to wherever the process
// happens to run: without a root it is not read.
std::optional<std::string> call_line(const char* file, const char* root, std::uint_least32_t line,
                                     std::uint_least32_t column, bool at_parenthesis) {
    namespace fs = std::filesystem;
    if (file == nullptr) {
        return std::nullopt;
    }
    const fs::path path(file);
    if (!path.is_relative()) {
        return read_call_line(path, line, column, at_parenthesis);
    }
    if (root == nullptr || *root == '\0') {
        return std::nullopt;
    }
    return read_call_line(fs::path(root) / path, line, column, at_parenthesis);
}
}  // namespace

// Moves a column from the start of a qualified call to the callee's own name. For
// `test_runner::fail(...)` starting at column 5, the walk passes the 11 letters and "::" and
// returns 18. If the line can't be read or doesn't fit, the given column comes back unchanged.
std::uint_least32_t unqualified_column(const char* file, const char* root, std::uint_least32_t line,
                                       std::uint_least32_t start_column) {
    const std::optional<std::string> found = call_line(file, root, line, start_column, false);
    if (!found) {
        return start_column;
    }
    // Forward over "name::" qualifiers to the callee's own name.
    const std::string& text = *found;
    std::size_t name = start_column - 1;
    std::size_t i = name;
    for (;;) {
        // Takes a leading "::" of a globally qualified name as well as the one found at the end of
        // the previous round.
        if (text.compare(i, 2, "::") == 0) {
            i += 2;
            name = i;
        }
        const std::size_t name_start = i;
        while (i < text.size() && is_name_char(text[i])) {
            ++i;
        }
        if (i == name_start || text.compare(i, 2, "::") != 0) {
            break;
        }
    }
    return static_cast<std::uint_least32_t>(name + 1);
}

// Finds the start of the callee's name when only the column of its opening parenthesis is known.
// In `expect<int> (x)` with the name at column 3 and the parenthesis at 15, it steps back over the
// blank, then `<int>`, then the name, and returns 3; the fallback for a length of 6 would be 9.
std::uint_least32_t callee_column(const char* file, const char* root, std::uint_least32_t line,
                                  std::uint_least32_t paren_column,
                                  std::uint_least32_t callee_length) {
    // Assumes the name stands directly before the parenthesis. The comparison keeps the unsigned
    // subtraction from wrapping around.
    const std::uint_least32_t fallback =
        paren_column > callee_length ? paren_column - callee_length : paren_column;
    const std::optional<std::string> found = call_line(file, root, line, paren_column, true);
    if (!found) {
        return fallback;
    }
    const std::string& text = *found;
    // Back from the parenthesis over blanks, template arguments and the name.
    std::size_t i = paren_column - 1;
    const auto skip_blanks = [&] {
        while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) {
            --i;
        }
    };
    skip_blanks();
    if (i > 0 && text[i - 1] == '>') {
        int depth = 0;
        // Counts brackets backwards so that nested lists such as `<vector<int>>` are passed as a
        // whole: the depth rises at each '>' and is back to 0 at the '<' that opens the outer
        // list.
        do {
            --i;
            depth += text[i] == '>' ? 1 : text[i] == '<' ? -1 : 0;
        } while (i > 0 && depth > 0);
        // The list was opened on an earlier line, so the name isn't on this one.
        if (depth != 0) {
            return fallback;
        }
        skip_blanks();
    }
    const std::size_t name_end = i;
    while (i > 0 && is_name_char(text[i - 1])) {
        --i;
    }
    // With no name character before the parenthesis, there is nothing to point at and the estimate
    // is used.
    return i < name_end ? static_cast<std::uint_least32_t>(i + 1) : fallback;
}

void fail_equality(std::string left, std::string right, SourcePosition position) {
    fail_at(equality_text(left, right, {}), position);
}

void fail_inequality(std::string left, std::string right, SourcePosition position) {
    fail_at(inequality_text(left, right), position);
}

void fail_bounds(std::size_t length, std::size_t index, SourcePosition position) {
    fail_at("index out of bounds: the len is " + std::to_string(length) + " but the index is " +
                std::to_string(index),
            position);
}

void assert_condition(bool condition, const char* condition_text, CallSite site) {
    if (!condition) {
        // A macro's position is already where the construct stands.
        fail_at("assertion failed: " + std::string(condition_text),
                SourcePosition{site.file_name(), site.line(), site.column()});
    }
    // A passing condition uses up the waiting notes too; otherwise they would appear under a later
    // failure they weren't written for.
    forget_notes();
}

// The counterpart of assert_condition that keeps going: a failure is recorded and returned as
// false, so the caller can skip steps that depend on the condition.
bool expect_condition(bool condition, const char* condition_text, CallSite site) {
    if (!condition) {
        record_at("assertion failed: " + std::string(condition_text),
                  SourcePosition{site.file_name(), site.line(), site.column()});
        return false;
    }
    forget_notes();
    return true;
}

}  // namespace detail

// Answers for the test the calling thread works for, including checks its other threads recorded.
// It is false on a thread without a test or whose test is over.
bool has_failed() {
    return current_test_has_failed();
}

// Leaves the test body by an exception, so the statements after the call don't run, while
// destructors on the way out do.
void skip(std::string_view reason) {
    throw TestSkipped{std::string(reason)};
}

void fail(std::string message, SourcePosition position) {
    detail::fail_at(std::move(message), position);
}

void record_failure(std::string message, SourcePosition position) {
    detail::record_at(std::move(message), position);
}

}  // namespace test_runner
