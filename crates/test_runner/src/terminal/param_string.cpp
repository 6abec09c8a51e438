/*
 * Expands the '%' language of terminfo strings with a small stack machine, and strips delay marks
 * from finished text. An Expander walks the format from left to right: plain bytes are copied out,
 * and a '%' hands the next byte to step, which moves values on the stack, prints one, or jumps
 * over a branch. Malformed input is tolerated, not reported: popping an empty stack yields 0 or
 * empty text, and unknown operators are dropped. Output stops at max_expansion_size. Variables,
 * parameters and stack belong to one Expander, which serves a single run.
 */
#include "terminal/param_string.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace test_runner {
namespace {

// Matches the single digit 1 to 9 that "%p" accepts.
constexpr std::size_t param_count = 9;
constexpr std::size_t stack_limit = 64;
constexpr std::size_t variable_count = 26;
// Widths and precisions beyond this are cut; output is capped anyway.
constexpr std::size_t field_limit = max_expansion_size;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Keeps the low 32 bits, so arithmetic done in 64 bits wraps instead of overflowing: 2147483647 +
// 1 becomes -2147483648.
std::int32_t wrap(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Digits come out lowest first and are reversed at the end. The loop runs at least once, so 0
// gives "0".
std::string to_base(std::uint32_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.push_back(digits[value % base]);
        value /= base;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

struct FormatSpec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char conversion = 'd';
};

// `sign_length` is the length of the prefix at the front of `body`. Zeros go in behind it, so "-5"
// at width 4 becomes "-005", not "00-5". Left alignment wins over zero fill, and a precision turns
// zero fill off.
std::string pad(std::string body, const FormatSpec& spec, std::size_t sign_length) {
    if (body.size() >= spec.width) {
        return body;
    }
    const std::size_t fill = spec.width - body.size();
    if (spec.left) {
        body.append(fill, ' ');
    } else if (spec.zero && !spec.precision && spec.conversion != 's') {
        body.insert(sign_length, fill, '0');
    } else {
        body.insert(0, fill, ' ');
    }
    return body;
}

std::string format_number(std::int32_t value, const FormatSpec& spec) {
    std::string prefix;
    std::string digits;
    if (spec.conversion == 'd') {
        // Negated in 64 bits because -2147483648 has no positive counterpart in 32.
        const std::int64_t wide = value;
        digits = to_base(static_cast<std::uint32_t>(wide < 0 ? -wide : wide), 10, false);
        if (wide < 0) {
            prefix = "-";
        } else if (spec.plus) {
            prefix = "+";
        } else if (spec.space) {
            prefix = " ";
        }
    } else {
        // The other bases show the raw bits, so -1 in hexadecimal is "ffffffff".
        const auto bits = static_cast<std::uint32_t>(value);
        const unsigned base = spec.conversion == 'o' ? 8 : 16;
        digits = to_base(bits, base, spec.conversion == 'X');
        if (spec.alternate && base == 16 && bits != 0) {
            prefix = spec.conversion == 'X' ? "0X" : "0x";
        }
    }
    if (spec.precision) {
        // An explicit precision of 0 prints the value 0 as no digits. Otherwise precision is a
        // minimum digit count: 5 with precision 3 gives "005".
        if (*spec.precision == 0 && value == 0) {
            digits.clear();
        }
        if (digits.size() < *spec.precision) {
            digits.insert(0, *spec.precision - digits.size(), '0');
        }
    }
    // Runs after the precision step so that a zero added there counts: 8 with "#.3o" is already
    // "010" and gets no second zero. It also restores the "0" of a value whose digits were
    // cleared.
    if (spec.alternate && spec.conversion == 'o' && (digits.empty() || digits.front() != '0')) {
        digits.insert(0, 1, '0');
    }
    return pad(prefix + digits, spec, prefix.size());
}

// For text, precision is a maximum length, applied before padding to the width.
std::string format_text(std::string_view text, const FormatSpec& spec) {
    if (spec.precision && *spec.precision < text.size()) {
        text = text.substr(0, *spec.precision);
    }
    return pad(std::string(text), spec, 0);
}

class Expander {
  public:
    Expander(std::string_view format, std::span<const ParamValue> params) : format_(format) {
        for (std::size_t i = 0; i < params.size() && i < param_count; ++i) {
            params_[i] = params[i];
        }
    }

    std::string run() {
        while (pos_ < format_.size() && out_.size() < max_expansion_size) {
            const char c = format_[pos_++];
            if (c != '%') {
                emit(std::string_view(&c, 1));
                continue;
            }
            if (pos_ >= format_.size()) {
                // A lone '%' at the end of the format prints nothing.
                break;
            }
            step(format_[pos_++]);
        }
        if (out_.size() > max_expansion_size) {
            out_.resize(max_expansion_size);
        }
        // Moves the output away, so run is good for one call per Expander.
        return std::move(out_);
    }

  private:
    // Appends only what still fits below the size limit and drops the rest.
    void emit(std::string_view text) {
        const std::size_t room = max_expansion_size - std::min(out_.size(), max_expansion_size);
        out_.append(text.substr(0, room));
    }

    void push(ParamValue value) {
        // Values beyond the limit are dropped silently, which bounds memory for a hostile or
        // broken format.
        if (stack_.size() < stack_limit) {
            stack_.push_back(std::move(value));
        }
    }

    // Numbers are built in place: a temporary variant holding a number makes
    // g++ 12 warn, wrongly, that its string alternative may be uninitialised.
    void push(std::int32_t number) {
        if (stack_.size() < stack_limit) {
            stack_.emplace_back(std::in_place_type<std::int32_t>, number);
        }
    }

    // A string on top is consumed and read as 0, so a type mismatch still keeps the stack depth
    // right.
    std::int32_t pop_number() {
        if (stack_.empty()) {
            return 0;
        }
        ParamValue top = std::move(stack_.back());
        stack_.pop_back();
        const auto* number = std::get_if<std::int32_t>(&top);
        return number ? *number : 0;
    }

    std::string pop_text() {
        if (stack_.empty()) {
            return {};
        }
        ParamValue top = std::move(stack_.back());
        stack_.pop_back();
        if (auto* text = std::get_if<std::string>(&top)) {
            return std::move(*text);
        }
        // A number asked for as text becomes its decimal form, so "%l" on 123 pushes 3.
        return std::to_string(std::get<std::int32_t>(top));
    }

    // Gives '\0' at the end, which matches no digit, flag, variable or conversion, so callers can
    // test the next byte without a bounds check.
    [[nodiscard]] char peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

    void step(char op) {
        switch (op) {
            case '%':
                emit("%");
                return;
            case 'c': {
                const char byte = static_cast<char>(static_cast<std::uint8_t>(pop_number()));
                emit(std::string_view(&byte, 1));
                return;
            }
            case 'p':
                // Without a digit from 1 to 9 nothing is pushed, and the byte is left to be read
                // as ordinary format text.
                if (peek() >= '1' && peek() <= '9') {
                    push(params_[static_cast<std::size_t>(format_[pos_++] - '1')]);
                }
                return;
            case 'P':
                if (auto* slot = variable(peek())) {
                    ++pos_;
                    *slot = pop_value();
                }
                return;
            case 'g':
                if (auto* slot = variable(peek())) {
                    ++pos_;
                    push(*slot);
                }
                return;
            case '\'':
                char_constant();
                return;
            case '{':
                integer_constant();
                return;
            case 'l':
                push(wrap(static_cast<std::int64_t>(pop_text().size())));
                return;
            case 'i':
                // Raises the first two parameters in place, for terminals that count rows and
                // columns from 1. Later "%p1" and "%p2" see the new values; strings are left
                // alone.
                for (std::size_t i = 0; i < 2; ++i) {
                    if (auto* number = std::get_if<std::int32_t>(&params_[i])) {
                        *number = wrap(std::int64_t{*number} + 1);
                    }
                }
                return;
            case '!':
                push(pop_number() == 0 ? 1 : 0);
                return;
            case '~':
                push(wrap(~std::int64_t{pop_number()}));
                return;
            case '?':
            case ';':
                // These only mark where a conditional starts and ends; the jumps happen at "%t"
                // and "%e".
                return;
            case 't':
                if (pop_number() == 0) {
                    // Stops just behind "%e", so the else part, or the next condition of an
                    // else-if chain, runs as normal.
                    skip(true);
                }
                return;
            case 'e':
                // Reached by running into it after a taken branch, since a false "%t" jumps past
                // its own "%e". What remains up to "%;" must be skipped.
                skip(false);
                return;
            default:
                break;
        }
        // Operators are tried before format fields, which is why '-' and '+' act as flags only
        // after a ':'.
        if (binary(op)) {
            return;
        }
        // Steps back so that format_field sees this byte as the first of its field, be it a flag,
        // a digit or the conversion.
        --pos_;
        format_field();
    }

    bool binary(char op) {
        constexpr std::string_view operators = "+-*/m&|^=><AO";
        if (operators.find(op) == std::string_view::npos) {
            return false;
        }
        // The right operand was pushed last, so it comes off first: "%{7}%{2}%-" gives 7 - 2 = 5.
        const std::int64_t right = pop_number();
        const std::int64_t left = pop_number();
        std::int64_t result = 0;
        switch (op) {
            case '+':
                result = left + right;
                break;
            case '-':
                result = left - right;
                break;
            case '*':
                result = left * right;
                break;
            case '/':
                // A zero divisor yields 0 instead of trapping. In 64 bits, -2147483648 / -1 is
                // also well defined, and wrap brings it back into range.
                result = right == 0 ? 0 : left / right;
                break;
            case 'm':
                result = right == 0 ? 0 : left % right;
                break;
            case '&':
                result = left & right;
                break;
            case '|':
                result = left | right;
                break;
            case '^':
                result = left ^ right;
                break;
            case '=':
                result = left == right;
                break;
            case '>':
                result = left > right;
                break;
            case '<':
                result = left < right;
                break;
            case 'A':
                result = left != 0 && right != 0;
                break;
            default:
                result = left != 0 || right != 0;
                break;
        }
        push(wrap(result));
        return true;
    }

    ParamValue pop_value() {
        if (stack_.empty()) {
            return std::int32_t{0};
        }
        ParamValue top = std::move(stack_.back());
        stack_.pop_back();
        return top;
    }

    // Lowercase and uppercase names have separate storage, but both last only as long as this
    // Expander, so no value carries over to the next expansion. Other bytes give null, and the
    // callers then leave the byte unread.
    ParamValue* variable(char name) {
        if (name >= 'a' && name <= 'z') {
            return &dynamic_[static_cast<std::size_t>(name - 'a')];
        }
        if (name >= 'A' && name <= 'Z') {
            return &static_[static_cast<std::size_t>(name - 'A')];
        }
        return nullptr;
    }

    void char_constant() {
        if (pos_ >= format_.size()) {
            return;
        }
        // Goes through an unsigned byte so that 0xE9 pushes 233, not a negative number. A missing
        // closing quote is accepted.
        push(std::int32_t{static_cast<std::uint8_t>(format_[pos_++])});
        if (peek() == '\'') {
            ++pos_;
        }
    }

    void integer_constant() {
        bool negative = false;
        if (peek() == '-') {
            negative = true;
            ++pos_;
        }
        // Accumulates unsigned, so too many digits wrap instead of overflowing a signed type:
        // 4294967295 is pushed as -1. A missing '}' is accepted.
        std::uint32_t value = 0;
        while (is_digit(peek())) {
            value = value * 10 + static_cast<std::uint32_t>(format_[pos_++] - '0');
        }
        if (peek() == '}') {
            ++pos_;
        }
        push(static_cast<std::int32_t>(negative ? 0u - value : value));
    }

    // Skips to the end of a branch at the current nesting depth: after a
    // false condition to its "%e" or "%;", after a taken branch to "%;".
    void skip(bool stop_at_else) {
        int depth = 0;
        while (pos_ < format_.size()) {
            // A '%' and its operator are read as a pair, so the 'e' in "%%e" is not taken for an
            // else. If no end is found, the rest of the format is skipped.
            if (format_[pos_++] != '%' || pos_ >= format_.size()) {
                continue;
            }
            const char op = format_[pos_++];
            if (op == '?') {
                // A nested conditional raises the depth until its own "%;", which hides its "%e"
                // from the outer search.
                ++depth;
            } else if (op == ';') {
                if (depth == 0) {
                    return;
                }
                --depth;
            } else if (op == 'e' && depth == 0 && stop_at_else) {
                return;
            }
        }
    }

    // %[[:]flags][width[.precision]][doxXs]; a malformed field prints nothing.
    void format_field() {
        FormatSpec spec;
        bool any_flag = false;
        if (peek() == ':') {
            ++pos_;
            any_flag = true;
        }
        while (true) {
            const char c = peek();
            if (c == '#') {
                spec.alternate = true;
            } else if (c == ' ') {
                spec.space = true;
            } else if (any_flag && c == '-') {
                spec.left = true;
            } else if (any_flag && c == '+') {
                spec.plus = true;
            } else {
                break;
            }
            ++pos_;
        }
        // The '0' is noted but not consumed; read_count takes it as a leading digit, so "03d"
        // means zero fill with width 3.
        if (peek() == '0') {
            spec.zero = true;
        }
        spec.width = read_count();
        if (peek() == '.') {
            ++pos_;
            // A '.' without digits means precision 0, which differs from having no precision.
            spec.precision = read_count();
        }
        const char conversion = peek();
        if (conversion != 'd' && conversion != 'o' && conversion != 'x' && conversion != 'X' &&
            conversion != 's') {
            // Unknown operator: drop it and go on.
            if (pos_ < format_.size()) {
                ++pos_;
            }
            return;
        }
        ++pos_;
        spec.conversion = conversion;
        // Exactly one value is popped, as text or number according to the conversion; the
        // malformed case above pops none.
        emit(conversion == 's' ? format_text(pop_text(), spec) : format_number(pop_number(), spec));
    }

    std::size_t read_count() {
        std::size_t value = 0;
        while (is_digit(peek())) {
            // Clamped at each digit, so a long run of digits cannot overflow. No digits at all
            // give 0.
            value =
                std::min(field_limit, value * 10 + static_cast<std::size_t>(format_[pos_++] - '0'));
        }
        return value;
    }

    std::string_view format_;
    std::size_t pos_ = 0;
    std::string out_;
    std::array<ParamValue, param_count> params_{};
    std::vector<ParamValue> stack_;
    std::array<ParamValue, variable_count> dynamic_{};
    std::array<ParamValue, variable_count> static_{};
};

}  // namespace

std::string expand_param_string(std::string_view format, std::span<const ParamValue> params) {
    return Expander(format, params).run();
}

// Convenience for purely numeric parameters; the values are wrapped and passed to the general
// overload.
std::string expand_param_string(std::string_view format,
                                std::initializer_list<std::int32_t> numbers) {
    std::vector<ParamValue> params(numbers.begin(), numbers.end());
    return expand_param_string(format, params);
}

std::string remove_padding(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text.substr(pos, 2) == "$<") {
            std::size_t end = pos + 2;
            std::size_t digits = 0;
            while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) {
                digits += is_digit(text[end]) ? 1 : 0;
                ++end;
            }
            while (end < text.size() && (text[end] == '*' || text[end] == '/')) {
                ++end;
            }
            // Without a digit or the closing '>' this is no delay, so the '$' is copied as text
            // and scanning resumes at the '<'.
            if (digits > 0 && end < text.size() && text[end] == '>') {
                pos = end + 1;
                continue;
            }
        }
        out.push_back(text[pos++]);
    }
    return out;
}

}  // namespace test_runner
