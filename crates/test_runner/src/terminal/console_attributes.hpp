#pragma once

#include <string_view>

#include "platform/console.hpp"
#include "terminal/output.hpp"
#include "terminal/palette.hpp"

namespace test_runner {

// The palette for a console that takes colours as text attributes: the
// escape sequences of an eight-colour terminal, which a
// ConsoleAttributeSink turns into attribute changes on their way out.
[[nodiscard]] Palette console_attribute_palette();

// Passes bytes on to `inner`, except the colour sequences a palette writes
// (ESC [ 3N m and ESC [ 9N m for a foreground, ESC [ 0 m and ESC [ m for a
// reset), which become calls on `console`: `inner` is flushed first, so
// the bytes before a change keep the colour they were written in. Any
// other byte, escape sequences included, passes unchanged; a sequence is
// recognised only whole within one write, as a palette writes it.
class ConsoleAttributeSink final : public OutputSink {
  public:
    ConsoleAttributeSink(OutputSink& inner, platform::ConsoleAttributes& console)
        : inner_(inner), console_(console) {}
    void write(std::string_view bytes) override;
    void flush() override { inner_.flush(); }

  private:
    OutputSink& inner_;
    platform::ConsoleAttributes& console_;
};

}  // namespace test_runner
