// The play handlers on the fake output: each hands the player its stored
// clip block itself, once, with the loop flag 0.
//
// The request the play command passes on is seen on its way into the
// player: a notification entry of the test's own, registered in front of
// the host's, notes each request and passes it on unchanged.
#include "audio/fake_output.h"
#include "clips/clip_bank.h"
#include "clips/play_handlers.h"
#include "support/eventually.h"
#include "player/commands.h"
#include "player/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct SeenRequest {
    int code;
    player::PlayRequest request;
};

class RequestWatch final : public player::NotificationEntry {
public:
    RequestWatch() : host_(player::register_notification_entry(this)) {}
    ~RequestWatch() { player::register_notification_entry(host_); }
    int notify(int code, const player::PlayRequest* request) override {
        seen.push_back({code, request ? *request : player::PlayRequest{}});
        return host_->notify(code, request);
    }
    std::vector<SeenRequest> seen;  // only the test's thread plays

private:
    player::NotificationEntry* host_;
};

class PlayHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        audio::use_backend(audio::Backend::Fake);
        audio::fake::restart();
    }
    void TearDown() override { host_.shutdown_stop(); }

    player::Host host_;
    RequestWatch watch_;  // made after the host, so in front of it
};

int clip_of_button(int button) {
    for (const auto& row : clips::kClipTable)
        for (const auto& b : row.buttons)
            if (b.button == button) return row.clip;
    return 0;
}

TEST_F(PlayHandlers, EachHandsOverItsStoredBlockInPlaceWithoutLoop) {
    for (int button = 1; button <= clips::kHighestButton; ++button) {
        const auto handler = clips::play_handler(button);
        if (!handler) continue;
        SCOPED_TRACE("按钮" + std::to_string(button));
        watch_.seen.clear();
        handler();
        const auto block = clips::clip(clip_of_button(button));
        ASSERT_EQ(watch_.seen.size(), 1u) << "exactly one play command";
        EXPECT_EQ(watch_.seen[0].code, player::kNotifyPlay);
        EXPECT_EQ(watch_.seen[0].request.bytes, block.data() + 8) << "the stored bytes, not a copy";
        EXPECT_EQ(watch_.seen[0].request.length, std::int32_t(block.size() - 8)) << "the block's length field";
        EXPECT_EQ(watch_.seen[0].request.loop, 0);
    }
    EXPECT_EQ(audio::fake::opened_total(), std::size_t(clips::kClipButtonCount)) << "every clip accepted";
}

// A request from outside the window hands over the same block as a click
// on the button, and its voice holds its place until the voice is released.
TEST_F(PlayHandlers, RequestsHandOverWhatClicksDoAndHoldTheirPlaceWhileTheySound) {
    player::VoiceLimit limit(1);
    for (int button = 1; button <= clips::kHighestButton; ++button) {
        const auto request = clips::request_handler(button);
        ASSERT_EQ(request == nullptr, clips::play_handler(button) == nullptr) << "按钮" << button;
        if (!request) continue;
        SCOPED_TRACE("按钮" + std::to_string(button));
        watch_.seen.clear();
        clips::play_handler(button)();
        std::optional<player::VoicePlace> place = limit.take();
        ASSERT_TRUE(place);
        EXPECT_EQ(request(std::move(*place)), player::Outcome::Started);
        ASSERT_EQ(watch_.seen.size(), 2u);
        EXPECT_EQ(watch_.seen[1].request.bytes, watch_.seen[0].request.bytes);
        EXPECT_EQ(watch_.seen[1].request.length, watch_.seen[0].request.length);
        EXPECT_EQ(watch_.seen[1].request.loop, 0);
        EXPECT_EQ(limit.held(), 1) << "the place is held while the clip sounds";
        EXPECT_FALSE(limit.take()) << "and no second one is to be had";
        player::stop();
        EXPECT_TRUE(test::eventually([&] { return limit.held() == 0; }, std::chrono::seconds(10)))
            << "given back as the voice is released";
        ASSERT_TRUE(test::eventually([&] { return host_.players_listed() == 0; }, std::chrono::seconds(10)));
    }
}

TEST_F(PlayHandlers, ClipSoundsOnceInItsOwnFormatAndEnds) {
    // 按钮58 and 按钮59 share clip 3; 按钮72 plays the 8-bit clip 44;
    // 按钮70 the shortest clip, 25.
    for (int button : {58, 59, 72, 70}) {
        SCOPED_TRACE("按钮" + std::to_string(button));
        audio::fake::restart();
        clips::play_handler(button)();
        const auto wav = clips::clip(clip_of_button(button)).subspan(8);
        const auto devices = audio::fake::open_devices();
        ASSERT_EQ(devices.size(), 1u);
        const auto format = audio::fake::state(devices[0]).format;
        EXPECT_EQ(std::memcmp(&format, wav.data() + 20, sizeof format), 0) << "the stored format, unconverted";

        // Hand buffers back until every sample has been written. What is
        // written and what is queued are read together, so the buffer handed
        // back is never the last: that one stays queued, and the device is
        // still there to look at.
        const auto samples = wav.subspan(44);
        audio::fake::DeviceState seen;
        for (;;) {
            ASSERT_TRUE(test::eventually(
                [&] {
                    seen = audio::fake::state(devices[0]);
                    return seen.queued > 0 || audio::fake::closed_total() > 0;
                },
                std::chrono::seconds(10)));
            ASSERT_EQ(audio::fake::closed_total(), 0u) << "closed before every sample was written";
            if (seen.written.size() >= samples.size()) break;
            audio::fake::complete(devices[0], 1);
        }
        ASSERT_EQ(seen.written.size(), samples.size());
        EXPECT_TRUE(std::equal(seen.written.begin(), seen.written.end(), samples.begin())) << "the stored samples";
        // Then the player lets go of its device instead of starting over.
        // Each look waits for a queued buffer, sleeping between looks so the
        // feeder gets the fake's lock, and hands the oldest back.
        const auto hand_back_one = [&] {
            ASSERT_TRUE(test::eventually(
                [&] { return audio::fake::state(devices[0]).queued > 0 || audio::fake::closed_total() > 0; },
                std::chrono::seconds(10)));
            audio::fake::complete(devices[0], 1);
        };
        while (audio::fake::closed_total() == 0) {
            ASSERT_LE(audio::fake::state(devices[0]).written.size(), samples.size()) << "once, not looped";
            hand_back_one();
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
