// For tests that start, kill and restart a sound server of their own: the
// server script, its folder and its socket come from the build (see
// sfx_add_loss_test in CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test {

inline const std::string kOwnServerScript = SFX_PULSE_SCRIPT;
inline const std::string kOwnServerDir = SFX_PULSE_DIR;
inline const std::string kOwnServer = SFX_PULSE_SERVER;  // for PULSE_SERVER

// Runs the script's "start" or "stop" on the test's own server.
inline void own_server(const char* what) {
    ASSERT_EQ(std::system((kOwnServerScript + " " + what + " " + kOwnServerDir + " >/dev/null").c_str()), 0) << what;
}

}  // namespace test
