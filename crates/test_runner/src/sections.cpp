#include "sections.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks.hpp"
#include "test_runner/assert.hpp"
#include "test_runner/sections.hpp"

namespace test_runner {

namespace {

struct SectionNode {
    std::string name;
    const char* file = "";
    std::uint_least32_t line = 0;
    std::vector<std::unique_ptr<SectionNode>> children;
    // Tried, with every section inside it.
    bool done = false;
    // Some run got through its whole block, so every section inside it is
    // known (short of those behind a condition).
    bool scanned = false;
    // Of the current run: a section inside it was entered; one inside it is
    // left for a later run.
    bool entered_child = false;
    bool pending = false;
};

}  // namespace

struct SectionTracker {
    SectionNode root;
    // The open sections, the body itself first.
    std::vector<SectionNode*> open{&root};
    // Of the current run: a section was entered; the sections an exception
    // left, innermost first; their names, for a failure message.
    bool entered_any = false;
    std::vector<SectionNode*> unwound;
    std::string unwound_line;
};

namespace detail {
constinit thread_local SectionTracker* section_tracker = nullptr;
}  // namespace detail

namespace {

using detail::section_tracker;

std::string path_line(const std::vector<SectionNode*>& open) {
    std::string line;
    for (std::size_t i = 1; i < open.size(); ++i) {
        line += i == 1 ? "\nin section: " : " / ";
        line += display(std::string_view(open[i]->name));
    }
    return line;
}

SectionNode& child_of(SectionNode& parent, std::string_view name, const char* file,
                      std::uint_least32_t line) {
    for (const std::unique_ptr<SectionNode>& child : parent.children) {
        // Sections of one place in a loop are told apart by name; sections
        // of one name by place.
        if (child->line == line && child->name == name && std::string_view(child->file) == file) {
            return *child;
        }
    }
    auto child = std::make_unique<SectionNode>();
    child->name = name;
    child->file = file != nullptr ? file : "";
    child->line = line;
    parent.children.push_back(std::move(child));
    return *parent.children.back();
}

bool has_unfinished_child(const SectionNode& node) {
    for (const std::unique_ptr<SectionNode>& child : node.children) {
        if (!child->done) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace detail {

SectionEntry enter_section(std::string_view name, const char* file, std::uint_least32_t line) {
    SectionTracker* tracker = section_tracker;
    if (tracker == nullptr) {
        // Only the test's own thread runs the body again.
        if (!on_test_thread()) {
            return SectionEntry::untracked;
        }
        tracker = section_tracker = new SectionTracker();
    }
    SectionNode& parent = *tracker->open.back();
    SectionNode& section = child_of(parent, name, file, line);
    if (section.done) {
        return SectionEntry::skipped;
    }
    if (parent.entered_child) {
        // One section of a level in each run; this one takes a later run.
        parent.pending = true;
        return SectionEntry::skipped;
    }
    parent.entered_child = true;
    section.entered_child = false;
    section.pending = false;
    tracker->entered_any = true;
    tracker->open.push_back(&section);
    return SectionEntry::entered;
}

void leave_section(bool unwinding) noexcept {
    SectionTracker* const tracker = section_tracker;
    if (tracker == nullptr || tracker->open.size() < 2) {
        return;
    }
    SectionNode& section = *tracker->open.back();
    if (unwinding) {
        if (tracker->unwound.empty()) {
            try {
                tracker->unwound_line = path_line(tracker->open);
            } catch (...) {
                tracker->unwound_line.clear();  // only the message loses the sections
            }
        }
        try {
            tracker->unwound.push_back(&section);
        } catch (...) {
            // Without it the run may end a run early; never a crash.
        }
        // A section left by an exception was tried when it is where the
        // run ended; one whose inner section failed goes on in a later run
        // with the inner sections it has left.
        section.done = !section.entered_child;
    } else {
        section.scanned = true;
        section.done = !section.pending;
    }
    tracker->open.pop_back();
    if (!section.done) {
        tracker->open.back()->pending = true;
    }
}

}  // namespace detail

bool another_section_run(bool threw) {
    SectionTracker* const tracker = section_tracker;
    if (tracker == nullptr) {
        return false;
    }
    SectionNode& root = tracker->root;
    bool again = root.pending;
    if (threw) {
        // The exception kept the run from the sections after it: look again
        // wherever some are not known yet, or known and not tried. Only
        // when this run tried a section, so a failure before the first one
        // ends the test.
        if (tracker->entered_any && !again) {
            again = !root.scanned || has_unfinished_child(root);
            for (const SectionNode* node : tracker->unwound) {
                again = again || !node->scanned || has_unfinished_child(*node);
            }
        }
    } else {
        root.scanned = true;
    }
    if (!again) {
        end_sections();
        return false;
    }
    root.entered_child = false;
    root.pending = false;
    tracker->open.assign(1, &root);
    tracker->entered_any = false;
    tracker->unwound.clear();
    tracker->unwound_line.clear();
    return true;
}

void end_sections() noexcept {
    delete section_tracker;
    section_tracker = nullptr;
}

std::string open_sections_line() {
    const SectionTracker* const tracker = section_tracker;
    return tracker != nullptr ? path_line(tracker->open) : std::string();
}

std::string unwound_sections_line() {
    const SectionTracker* const tracker = section_tracker;
    return tracker != nullptr ? tracker->unwound_line : std::string();
}

}  // namespace test_runner
