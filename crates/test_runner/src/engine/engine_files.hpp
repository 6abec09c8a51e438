#pragma once

// Files a distributed test engine asks the process to touch, so it can tell
// a runner that understands sharding, and a run that died, from the rest.

#include <optional>
#include <string>

#include "run_options.hpp"

namespace test_runner {

// The engine's paths (the status, premature-exit and JUnit report files)
// made absolute against the directory the run starts in, so a test that
// changes directory moves none of them. A path that cannot be made absolute
// is left as it is.
void make_engine_paths_absolute(EngineProtocol& engine);

// The same for one path (the trace file's).
void make_path_absolute(std::optional<std::string>& path);

// Creates the shard status file, or updates its time when it exists.
// Throws IoError.
void touch_shard_status_file(const std::string& path);

// Holds the premature-exit file: created on construction, removed when the
// run ends normally (this object goes away). A process that dies leaves the
// file behind, which is how the engine notices. Throws IoError.
class PrematureExitMarker {
  public:
    explicit PrematureExitMarker(std::optional<std::string> path);
    PrematureExitMarker(const PrematureExitMarker&) = delete;
    PrematureExitMarker& operator=(const PrematureExitMarker&) = delete;
    ~PrematureExitMarker();

  private:
    std::optional<std::string> path_;
};

}  // namespace test_runner
