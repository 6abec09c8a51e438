// The documentation's own tests: every example a page shows is the file the
// build compiles, every relative link (and anchor) between pages resolves,
// and every page can be reached from the README. They read the Markdown
// only, so they cost the suite a few milliseconds.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <test_runner/test_runner.hpp>

namespace {

namespace fs = std::filesystem;

// A page's text with its path relative to the repository root, with `/`.
struct Page {
    // Compared as plain text with the paths that normalised() builds, so it must hold no `.`, `..`
    // or empty parts.
    std::string path;
    std::string text;
};

// Reads a file relative to the repository root; nothing when it is missing.
using FileReader = std::function<std::optional<std::string>(const std::string&)>;
// Whether a path relative to the repository root names a file or directory.
using PathExists = std::function<bool(const std::string&)>;

// A newline ends a line and does not start another: "a\nb\n" and "a\nb" both give two lines, and
// an empty text gives none. Whoever joins the lines again has to add the newlines back.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Up to three leading spaces are allowed, since Markdown takes four as indented code. What follows
// the backticks is not looked at, so the same test finds opening lines such as "```cpp" and
// closing ones.
bool is_fence(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string_view::npos && first <= 3 && line.substr(first).starts_with("```");
}

std::string trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    // A blank string has to leave here, because substr() throws when its start is npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// Keeps the slash, so that a link can be appended as it is: "docs/p.md" gives "docs/", and
// "README.md" gives an empty string.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `a/b/../c` as `a/c`; nothing when the path climbs above the root.
std::optional<std::string> normalised(const std::string& path) {
    // Used as a stack: a name is pushed and `..` pops one. "docs/../../outside.md" pushes docs,
    // pops it, and finds nothing to pop at the second `..`, so there is no result. A path that
    // comes back to the root, such as "docs/..", gives an empty string instead.
    std::vector<std::string> parts;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string out;
    for (const std::string& p : parts) {
        out += out.empty() ? p : "/" + p;
    }
    return out;
}

// A marker line `<!-- KIND: NAME -->`: the NAME, when the line is one.
std::optional<std::string> marker_name(std::string_view line, std::string_view kind) {
    const std::string text = trimmed(line);
    const std::string open = "<!-- " + std::string(kind) + ":";
    if (!text.starts_with(open) || !text.ends_with("-->")) {
        return std::nullopt;
    }
    // The length cannot drop below zero: the opening ends in a colon, so the closing "-->" never
    // overlaps it. For "<!-- example: a.cpp -->" it is 23 - 13 - 3 = 7 characters, " a.cpp ",
    // trimmed to "a.cpp".
    return trimmed(std::string_view(text).substr(open.size(), text.size() - open.size() - 3));
}

// Every `<!-- example: NAME.cpp -->` must stand directly above a ```cpp block
// equal, byte for byte, to docs/examples/NAME.cpp; every
// `<!-- output: NAME.out -->` above a fenced block equal to
// docs/examples/NAME.out. Returns one line per problem.
std::vector<std::string> example_problems(const Page& page, const FileReader& read) {
    std::vector<std::string> problems;
    const std::vector<std::string> lines = lines_of(page.text);
    // The index also moves inside the body, over whole blocks, so that a marker shown within a
    // code block is not read as a marker. A fence met at the top of the loop is therefore an
    // opening one.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::string> name = marker_name(lines[i], "example");
        bool is_example = name.has_value();
        if (!name) {
            name = marker_name(lines[i], "output");
        }
        // Made before the index moves, so a problem is reported at the marker or the opening
        // fence, counted from 1.
        const std::string where = page.path + ":" + std::to_string(i + 1) + ": ";
        if (!name) {
            // An unmarked block: a whole test in it (includes and a test or
            // `main`) would be built by nothing.
            if (is_fence(lines[i])) {
                const bool is_cpp = trimmed(lines[i]) == "```cpp";
                bool includes = false;
                bool declares = false;
                // Stops on the closing fence, which the outer loop then steps over. A block that
                // is never closed takes the rest of the page.
                for (++i; i < lines.size() && !is_fence(lines[i]); ++i) {
                    const std::string line = trimmed(lines[i]);
                    includes = includes || line.starts_with("#include");
                    declares =
                        declares || line.starts_with("TEST") || line.starts_with("int main(");
                }
                // All three are needed: a snippet with includes alone, or a test without its
                // includes, may stand unmarked, and so may other kinds of block.
                if (is_cpp && includes && declares) {
                    problems.push_back(where + "a whole test is shown without an example marker");
                }
            }
            continue;
        }
        const std::string file = "docs/examples/" + *name;
        const std::optional<std::string> expected = read(file);
        if (!expected) {
            problems.push_back(where + "the marker names " + file + ", which does not exist");
            // The index stays on the marker, so the block below it is looked at next as an
            // unmarked one.
            continue;
        }
        // An output block may carry any word after its backticks, such as "```text". Only an
        // example's fence is compared with this text; for an output it serves the message.
        const std::string wanted_fence = is_example ? "```cpp" : "```";
        if (i + 1 >= lines.size() || !is_fence(lines[i + 1]) ||
            (is_example && trimmed(lines[i + 1]) != wanted_fence)) {
            problems.push_back(where + "the marker is not directly above a " + wanted_fence +
                               " block");
            continue;
        }
        // Each line gets its newline back, so a file has to end in a newline to match. An empty
        // block matches only an empty file.
        std::string shown;
        std::size_t j = i + 2;
        for (; j < lines.size() && !is_fence(lines[j]); ++j) {
            shown += lines[j] + "\n";
        }
        // Reaching the end of the page means no closing fence was found. That is reported in place
        // of a difference, as the text gathered then includes the rest of the page.
        if (j == lines.size()) {
            problems.push_back(where + "the block below the marker is never closed");
        } else if (shown != *expected) {
            problems.push_back(where + "the block below the marker differs from " + file);
        }
        // Continues after the closing fence. Without this the block just compared would be met
        // again as an unmarked one, and a whole test in it reported.
        i = j;
    }
    return problems;
}

// The text outside fenced blocks and code spans, where links are links.
std::string prose_of(std::string_view text) {
    // Works in two passes. Fenced blocks are emptied line by line first, so that their backticks
    // cannot open a code span; then the spans are cut from the joined text, where one may run over
    // a line end.
    std::string prose;
    bool in_fence = false;
    for (const std::string& line : lines_of(text)) {
        if (is_fence(line)) {
            in_fence = !in_fence;
            prose += "\n";
            continue;
        }
        prose += in_fence ? std::string() : line;
        prose += "\n";
    }
    std::string out;
    for (std::size_t i = 0; i < prose.size();) {
        if (prose[i] != '`') {
            out += prose[i++];
            continue;
        }
        // The search always finds something, as the text built above ends in a newline whenever it
        // is not empty.
        std::size_t run = prose.find_first_not_of('`', i) - i;
        const std::string ticks(run, '`');
        // A span closes at a run of backticks exactly as long as the one that opened it; a longer
        // run is skipped whole. In "`a``b`" the double run at 2 is passed over and the span closes
        // at 5.
        std::size_t close = prose.find(ticks, i + run);
        while (close != std::string::npos && close + run < prose.size() &&
               prose[close + run] == '`') {
            close = prose.find(ticks, prose.find_first_not_of('`', close));
        }
        if (close == std::string::npos) {
            // Backticks that nothing closes are ordinary text. Only they are stepped over, so
            // links after them are still found.
            out += ticks;
            i += run;
        } else {
            // The span goes without leaving anything behind, so "[`x`](y.md)" becomes "[](y.md)"
            // and still counts as a link.
            i = close + run;
        }
    }
    return out;
}

// The targets of the page's inline links, `[text](target)`.
std::vector<std::string> link_targets(std::string_view text) {
    // Looks for "](" only, so the path of an image is a target as well, while an address in angle
    // brackets is not.
    std::vector<std::string> targets;
    const std::string prose = prose_of(text);
    for (std::size_t at = prose.find("]("); at != std::string::npos;
         at = prose.find("](", at + 2)) {
        const std::size_t end = prose.find(')', at + 2);
        // With no closing bracket from here on, no later link can be complete either.
        if (end == std::string::npos) {
            break;
        }
        std::string target = trimmed(std::string_view(prose).substr(at + 2, end - at - 2));
        // Relies on the trimming above: a leading space would otherwise leave an empty target.
        // Without a space, find() gives npos and the whole target is kept.
        target = target.substr(0, target.find(' '));  // drop a "title"
        targets.push_back(target);
    }
    return targets;
}

// The anchors the page's headings get: lower case, punctuation dropped,
// spaces as hyphens, a repeated heading numbered.
std::set<std::string> anchors_of(std::string_view text) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    bool in_fence = false;
    for (const std::string& line : lines_of(text)) {
        if (is_fence(line)) {
            in_fence = !in_fence;
        }
        // Inside a block a line such as "# build" is a shell comment and must not become an
        // anchor.
        if (in_fence || !line.starts_with("#")) {
            continue;
        }
        const std::size_t title = line.find_first_not_of('#');
        // The npos test comes first because a line of hashes alone has no character to look at.
        // "#tag", with no space after the hash, is not a heading.
        if (title == std::string::npos || line[title] != ' ') {
            continue;
        }
        std::string slug;
        // "A `b`, c!" becomes "a-b-c": the backticks, comma and exclamation mark are dropped, and
        // each space turns into a hyphen.
        for (const char c : trimmed(std::string_view(line).substr(title))) {
            // std::isalnum and std::tolower are undefined for negative values, which a plain char
            // may hold for bytes from 0x80 up. Those bytes are kept, as they make up the non-ASCII
            // letters of UTF-8.
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80) {
                slug += static_cast<char>(std::tolower(u));
            } else if (c == ' ') {
                slug += '-';
            }
        }
        // The count starts at 0, so the first "The heading" gets "the-heading" and the second
        // "the-heading-1".
        const int n = seen[slug]++;
        anchors.insert(n == 0 ? slug : slug + "-" + std::to_string(n));
    }
    return anchors;
}

bool is_external(std::string_view target) {
    const std::size_t colon = target.find(':');
    const std::size_t slash = target.find('/');
    return colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash);
}

// Where a relative link of `page` points, relative to the root; nothing
// for an external one.
std::optional<std::string> resolved_target(const Page& page, const std::string& target) {
    if (is_external(target)) {
        return std::nullopt;
    }
    const std::string path = target.substr(0, target.find('#'));
    // A bare "#anchor" points into the page itself. A path that climbs above the root becomes
    // "..", which normalised() never returns, so callers can tell it from a real path.
    return path.empty() ? page.path : normalised(parent_of(page.path) + path).value_or("..");
}

// Every relative link must name an existing path inside the repository, and
// an anchor must name a heading of the page it points into.
std::vector<std::string> link_problems(const Page& page, const PathExists& exists,
                                       const FileReader& read) {
    std::vector<std::string> problems;
    for (const std::string& target : link_targets(page.text)) {
        const std::optional<std::string> path = resolved_target(page, target);
        if (!path) {
            continue;
        }
        const std::string where = page.path + ": link `" + target + "`: ";
        // ".." has to be caught before the lookup: taken from the root it names the parent
        // directory, which does exist.
        if (*path == ".." || !exists(*path)) {
            problems.push_back(where + "no such file in the repository");
            continue;
        }
        const std::size_t hash = target.find('#');
        if (hash == std::string::npos) {
            continue;
        }
        // The page's own text is already in hand and need not be readable through `read`. A
        // directory has no text, so an anchor on one is reported below.
        const std::optional<std::string> text = *path == page.path ? page.text : read(*path);
        if (!text || !anchors_of(*text).contains(target.substr(hash + 1))) {
            problems.push_back(where + "no heading with that anchor in " + *path);
        }
    }
    return problems;
}

// The pages, of those given, that no chain of links from `start` reaches.
std::vector<std::string> unreachable_pages(const std::vector<Page>& pages,
                                           const std::string& start) {
    // Points into `pages`, which outlives the map.
    std::map<std::string, const Page*> by_path;
    for (const Page& page : pages) {
        by_path[page.path] = &page;
    }
    // Holds every path a link led to, pages or not. The start is in it from the beginning and so
    // is never reported.
    std::set<std::string> reached{start};
    std::vector<std::string> todo{start};
    while (!todo.empty()) {
        const std::string path = todo.back();
        todo.pop_back();
        const auto page = by_path.find(path);
        // A link may lead to a source file, a directory or nothing at all. Such a path has no
        // links to follow, and reaching a directory does not reach the pages in it.
        if (page == by_path.end()) {
            continue;
        }
        for (const std::string& target : link_targets(page->second->text)) {
            const std::optional<std::string> next = resolved_target(*page->second, target);
            // insert() tells whether the path is new, so each is queued once and pages that link
            // to each other do not keep the loop going.
            if (next && reached.insert(*next).second) {
                todo.push_back(*next);
            }
        }
    }
    std::vector<std::string> missing;
    for (const Page& page : pages) {
        if (!reached.contains(page.path)) {
            missing.push_back(page.path);
        }
    }
    return missing;
}

// The repository's README and every Markdown page under docs/.
std::vector<Page> repository_pages() {
    const fs::path root = DOCS_SOURCE_ROOT;
    std::vector<fs::path> files{root / "README.md"};
    for (const auto& entry : fs::recursive_directory_iterator(root / "docs")) {
        if (entry.is_regular_file() && entry.path().extension() == ".md") {
            files.push_back(entry.path());
        }
    }
    std::vector<Page> pages;
    for (const fs::path& file : files) {
        // Binary, here and in read_in_repository(), so that no line ending is translated before a
        // block and its file are compared.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // generic_string() writes `/` on every system, as the paths made from links have it.
        pages.push_back({fs::relative(file, root).generic_string(), text.str()});
    }
    // Directory iteration has no fixed order; sorting keeps the reported problems in the same
    // order from run to run.
    std::sort(pages.begin(), pages.end(),
              [](const Page& a, const Page& b) { return a.path < b.path; });
    return pages;
}

std::optional<std::string> read_in_repository(const std::string& path) {
    std::ifstream in(fs::path(DOCS_SOURCE_ROOT) / path, std::ios::binary);
    // On some systems a directory can be opened as a stream, so an open stream alone does not show
    // that this is a file.
    if (!in || fs::is_directory(fs::path(DOCS_SOURCE_ROOT) / path)) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True for directories too, so a link to a folder resolves.
bool exists_in_repository(const std::string& path) {
    return fs::exists(fs::path(DOCS_SOURCE_ROOT) / path);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

}  // namespace

// Gathers the problems of all pages before the one assertion, so a failing run shows the whole
// list and not just the first page's.
TEST_RUNNER_TEST(every_example_shown_is_the_file_the_build_compiles) {
    std::vector<std::string> problems;
    for (const Page& page : repository_pages()) {
        const std::vector<std::string> found = example_problems(page, read_in_repository);
        problems.insert(problems.end(), found.begin(), found.end());
    }
    test_runner::assert_eq(joined(problems), std::string());
}

TEST_RUNNER_TEST(every_relative_link_resolves) {
    std::vector<std::string> problems;
    for (const Page& page : repository_pages()) {
        const std::vector<std::string> found =
            link_problems(page, exists_in_repository, read_in_repository);
        problems.insert(problems.end(), found.begin(), found.end());
    }
    test_runner::assert_eq(joined(problems), std::string());
}

TEST_RUNNER_TEST(every_page_is_reachable_from_the_readme) {
    test_runner::assert_eq(joined(unreachable_pages(repository_pages(), "README.md")),
                           std::string());
}

// The checks above against pages made to break them, so that a checker
// that finds nothing cannot pass for docs that are right.
struct BrokenPageCase {
    const char* name;
    // Checked as if it were docs/p.md, so relative links start from docs/.
    const char* text;
    // The exact report, one line per problem, each with its newline; empty when the page must
    // pass.
    const char* problems;
};

// The files these pages refer to are set up in the test below. b.cpp has a second line that its
// block leaves out. Of the three blocks in whole_file_unmarked only the first is reported: the
// second has no test and the third is not C++.
constexpr BrokenPageCase broken_pages[] = {
    {"matching_example", "<!-- example: a.cpp -->\n```cpp\nint a;\n```\n", ""},
    {"example_differs", "<!-- example: a.cpp -->\n```cpp\nint  a;\n```\n",
     "docs/p.md:1: the block below the marker differs from docs/examples/a.cpp\n"},
    {"example_missing_its_last_line", "<!-- example: b.cpp -->\n```cpp\nint b;\n```\n",
     "docs/p.md:1: the block below the marker differs from docs/examples/b.cpp\n"},
    {"example_file_missing", "<!-- example: gone.cpp -->\n```cpp\n```\n",
     "docs/p.md:1: the marker names docs/examples/gone.cpp, which does not exist\n"},
    {"example_not_above_a_cpp_block", "<!-- example: a.cpp -->\n\n```cpp\nint a;\n```\n",
     "docs/p.md:1: the marker is not directly above a ```cpp block\n"},
    {"example_block_unclosed", "x\n<!-- example: a.cpp -->\n```cpp\nint a;\n",
     "docs/p.md:2: the block below the marker is never closed\n"},
    {"output_matches", "<!-- output: a.out -->\n```text\nok\n```\n", ""},
    {"whole_file_unmarked",
     "```cpp\n#include <a>\nTEST(a, b) {}\n```\n```cpp\n#include <a>\n```\n```text\n#include "
     "<a>\nTEST\n```\n",
     "docs/p.md:1: a whole test is shown without an example marker\n"},
    {"output_differs", "<!-- output: a.out -->\n```\nok \n```\n",
     "docs/p.md:1: the block below the marker differs from docs/examples/a.out\n"},
    {"link_to_a_missing_page", "see [x](gone.md) and [y](../README.md)\n",
     "docs/p.md: link `gone.md`: no such file in the repository\n"},
    {"link_above_the_root", "[x](../../outside.md)\n",
     "docs/p.md: link `../../outside.md`: no such file in the repository\n"},
    {"link_to_a_missing_anchor", "[x](q.md#there) [y](q.md#the-heading) [z](q.md#the-heading-1)\n",
     "docs/p.md: link `q.md#there`: no heading with that anchor in docs/q.md\n"},
    {"link_to_an_anchor_of_its_own_page", "# A `b`, c!\n[x](#a-b-c) [y](#a-b)\n",
     "docs/p.md: link `#a-b`: no heading with that anchor in docs/p.md\n"},
    {"links_in_code_are_not_links", "`[x](gone.md)`\n```\n[y](gone.md)\n```\n", ""},
    {"external_links_are_not_checked", "[x](https://example.org/a.md) <https://e.org>\n", ""},
};

// Both checkers run on each page, examples before links, and the expected text follows that order.
TEST_RUNNER_TEST_CASES(broken_pages_are_reported, broken_pages, c) {
    // Stands in for the repository. docs/q.md repeats its heading so that "#the-heading-1"
    // resolves, and README.md is there only to be linked to.
    const std::map<std::string, std::string> files{{"docs/examples/a.cpp", "int a;\n"},
                                                   {"docs/examples/b.cpp", "int b;\nint c;\n"},
                                                   {"docs/examples/a.out", "ok\n"},
                                                   {"docs/q.md", "# The heading\n## The heading\n"},
                                                   {"README.md", ""}};
    const auto read = [&](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        // The explicit optional gives both branches a common type, which a plain string and
        // nullopt do not have.
        return found == files.end() ? std::nullopt : std::optional(found->second);
    };
    const auto exists = [&](const std::string& path) {
        // The page under test is not among the files, yet links to its own anchors need it to
        // exist.
        return path == "docs/p.md" || files.contains(path);
    };
    const Page page{"docs/p.md", c.text};
    std::vector<std::string> problems = example_problems(page, read);
    const std::vector<std::string> links = link_problems(page, exists, read);
    problems.insert(problems.end(), links.begin(), links.end());
    test_runner::assert_eq(joined(problems), std::string(c.problems));
}

TEST_RUNNER_TEST(a_page_no_link_leads_to_is_reported) {
    // README.md leads to docs/a.md and that to docs/b.md, with "#top" cut off; the link back to
    // the README adds nothing. docs/c.md links to another page, but no page links to it, and only
    // incoming links count.
    const std::vector<Page> pages{{"README.md", "[a](docs/a.md)\n"},
                                  {"docs/a.md", "[b](b.md#top) [readme](../README.md)\n"},
                                  {"docs/b.md", "# Top\n"},
                                  {"docs/c.md", "[a](a.md)\n"}};
    test_runner::assert_eq(unreachable_pages(pages, "README.md"),
                           std::vector<std::string>{"docs/c.md"});
}
