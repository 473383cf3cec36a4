// A clip player on the private test server, with a recorder on the sink's
// monitor from before the first play, for tests that check what is heard.
#pragma once

#include "audio/output.h"
#include "player/host.h"
#include "monitor_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace test {

class PlayerOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::System);
        ASSERT_EQ(audio::device_count(), 1u) << "no sound server at $PULSE_SERVER";
        host_ = std::make_unique<player::Host>();
        recorder_.start();
        // An idle sink renders in large blocks until a recorder has settled it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        host_.reset();
        recorder_.stop();
    }

    std::unique_ptr<player::Host> host_;
    sound_check::MonitorRecorder recorder_;
};

}  // namespace test
