// A clip player on the fake output, where the test decides when each
// buffer comes back.
#pragma once

#include "audio/fake_output.h"
#include "player/commands.h"
#include "player/host.h"
#include "riff_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace test {

class PlayerOnFake : public ::testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
        host_ = std::make_unique<player::Host>();
    }
    void TearDown() override { host_.reset(); }

    // Plays `sound` held in a byte set that lives as long as the test.
    int play_sound(const Bytes& sound, std::optional<std::int32_t> loop = std::nullopt) {
        sets_.push_back(byte_set(sound));
        return player::play(player::ByteSet{sets_.back()}, loop);
    }

    std::unique_ptr<player::Host> host_;
    std::vector<Bytes> sets_;
};

}  // namespace test
