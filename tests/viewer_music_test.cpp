// The music player on the emulated PC in virtual time: tunes in, the
// speaker's course (tones and the silences between them) out.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "viewer/music.h"

namespace viewer {
namespace {

using Course = std::vector<std::pair<int, int>>;

class MusicPlayerTest : public testing::Test {
 protected:
  void SetUp() override { ResetMusicState(); }
  void TearDown() override { ResetMusicState(); }
  platform::Machine machine_;
};

TEST_F(MusicPlayerTest, NotesSoundForTheirLengthOnTheSpeaker) {
  PlayTune("T120 L4 O3 C D ML E8 MS F P4 MN G");
  EXPECT_TRUE(MusicPlaying());
  machine_.Delay(3000);
  EXPECT_FALSE(MusicPlaying());
  EXPECT_EQ(machine_.SpeakerRecord(),
            (Course{{262, 438}, {0, 62}, {294, 438}, {0, 62}, {330, 250}, {349, 375}, {0, 625}, {392, 438}}));
}

TEST_F(MusicPlayerTest, TunesPlayOneAfterAnotherAndKeepTheLanguagesState) {
  PlayTune("T240 O3 L8 C");
  PlayTune("D");  // still T240 L8 O3: 125 ms a note
  machine_.Delay(1000);
  EXPECT_EQ(machine_.SpeakerRecord(), (Course{{262, 109}, {0, 16}, {294, 109}}));
}

// The player holds the timer only while it plays; the BIOS's handler gets
// its ticks back, and the keyboard is served throughout.
TEST_F(MusicPlayerTest, TheTimerIsGivenBackAndKeysArriveWhileATunePlays) {
  const platform::FarPtr bios = machine_.GetIntVec(platform::kTimerVector);
  PlayTune("L1 C");
  EXPECT_NE(machine_.GetIntVec(platform::kTimerVector), bios);
  machine_.QueueInput({machine_.Now() + 300 * platform::kMillisecond, platform::InputEvent::Kind::ScanCode, 0x1E, 0});
  EXPECT_EQ(machine_.BiosReadKey(), 0x1E61);
  EXPECT_LT(machine_.Now(), 400 * platform::kMillisecond);
  EXPECT_TRUE(MusicPlaying());
  machine_.Delay(2000);
  EXPECT_FALSE(MusicPlaying());
  EXPECT_EQ(machine_.GetIntVec(platform::kTimerVector), bios);
  // 18.2 ticks a second went on to the BIOS while the tune held the timer.
  EXPECT_NEAR(machine_.BdaWord(platform::bda::kTimerTicks), 36, 1);
}

TEST_F(MusicPlayerTest, StopSilencesAndForgetsWhatWaits) {
  const platform::FarPtr bios = machine_.GetIntVec(platform::kTimerVector);
  PlayTune("C D E");
  PlayTune("F G");
  machine_.Delay(100);
  StopMusic();
  EXPECT_EQ(machine_.SpeakerHz(), 0);
  EXPECT_EQ(machine_.GetIntVec(platform::kTimerVector), bios);
  machine_.Delay(3000);
  EXPECT_EQ(machine_.SpeakerRecord(), (Course{{523, 100}}));
}

TEST_F(MusicPlayerTest, AfterAStopTunesBeginFromTheLanguagesDefaults) {
  PlayTune("T60 O2 MB C");
  StopMusic();
  PlayTune("D");  // O4 T120 L4, in the foreground
  EXPECT_TRUE(MusicHoldsPicture());
  machine_.Delay(1000);
  EXPECT_EQ(machine_.SpeakerRecord().back(), (std::pair<int, int>{587, 438}));
}

TEST_F(MusicPlayerTest, ForegroundTunesHoldThePictureBackgroundOnesDoNot) {
  PlayTune("C");
  EXPECT_TRUE(MusicHoldsPicture());
  StopMusic();
  PlayTune("MB C");
  EXPECT_TRUE(MusicPlaying());
  EXPECT_FALSE(MusicHoldsPicture());
}

TEST_F(MusicPlayerTest, ATuneOfNothingButNonsenseEndsAtOnce) {
  PlayTune(std::string(1'000'000, '!'));
  EXPECT_FALSE(MusicPlaying());
  EXPECT_TRUE(machine_.SpeakerRecord().empty());
}

}  // namespace
}  // namespace viewer
