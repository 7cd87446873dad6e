#include "host/record/StreamRecorder.h"

#include <gmock/gmock.h>

#include <thread>

#include "host/media/MediaError.h"
#include "tests/host_recording/ClipFixture.h"

using testing::HasSubstr;
using testing::StartsWith;

namespace {

class StreamRecorderTest : public ClipFixture {
 protected:
  /** Starts a recorder of a source; the case's only one. */
  StreamRecorder& start(const StreamRecorder::Options& options) {
    recorder_ = std::make_unique<StreamRecorder>(options);
    recorder_->start();
    return *recorder_;
  }
  void awaitLog(const std::string& text) const {
    while (log_.countContaining(text) == 0) std::this_thread::yield();
  }

  std::unique_ptr<StreamRecorder> recorder_;
};

}  // namespace

TEST_F(StreamRecorderTest, RecordsAClipWhole) {
  const StreamRecorder::Status status = record(clip("a.mp4", {.seconds = 2}));
  EXPECT_TRUE(status.done);
  EXPECT_FALSE(status.failed);
  EXPECT_EQ(50U, status.progress.stored.frames);
  EXPECT_EQ(0U, status.progress.lost);
  EXPECT_EQ(50U, lines("in").size());
  EXPECT_EQ(std::to_string(START) + ",25,0,h264,160x120",
            value("SELECT CONCAT(start_time,',',SUBSTRING_INDEX(settings,',',4)) FROM "
                  "recordSessions JOIN streamSettings ON settingsID=streamSettings.id"));
}

TEST_F(StreamRecorderTest, ALocalUrlIsAFileToo) {
  const StreamRecorder::Status status = record("file://" + clip("a.mp4", {.seconds = 1}));
  EXPECT_EQ(25U, status.progress.stored.frames);
}

TEST_F(StreamRecorderTest, RecordsNothingBeforeItIsStarted) {
  const StreamRecorder recorder(source(clip("a.mp4", {.seconds = 1})));
  EXPECT_FALSE(recorder.status().done);
  EXPECT_EQ(0U, recorder.status().progress.stored.frames);
}

TEST_F(StreamRecorderTest, AMissingFileIsAnErrorForGood) {
  StreamRecorder& recorder = start(source(path("missing.mp4")));
  recorder.join();
  EXPECT_TRUE(recorder.status().done);
  EXPECT_TRUE(recorder.status().failed);
  EXPECT_THAT(recorder.takeError(), HasSubstr("missing.mp4: No such file or directory: check"));
  EXPECT_EQ("", recorder.takeError());
  EXPECT_TRUE(recorder.status().failed);
}

TEST_F(StreamRecorderTest, RefusesAFrameLogThatCannotBeMade) {
  StreamRecorder::Options options = source("a.mp4");
  options.frameLog = path("no/such/place");
  EXPECT_THROW(StreamRecorder recorder(options), MediaError);
}

TEST_F(StreamRecorderTest, AFrameLogThatFailsDoesNotEndTheRecording) {
  StreamRecorder::Options options = source(clip("a.mp4", {.seconds = 8}));
  options.frameLog = "/dev/full";
  StreamRecorder& recorder = start(options);
  recorder.join();
  EXPECT_EQ(200U, recorder.status().progress.stored.frames);
  EXPECT_THAT(recorder.takeError(), StartsWith("cannot write the frame log /dev/full: No space"));
}

TEST_F(StreamRecorderTest, StopsInTheMiddleAndKeepsAllThatWasReceived) {
  StreamRecorder::Options options = source(clip("a.mp4", {.seconds = 30}));
  options.frameLog = path("in");
  StreamRecorder& recorder = start(options);
  while (recorder.status().progress.stored.frames < 10) std::this_thread::yield();
  recorder.stop();
  recorder.join();
  EXPECT_EQ("", recorder.takeError());
  EXPECT_EQ(lines("in").size(), recorder.status().progress.stored.frames);
}

TEST_F(StreamRecorderTest, ACameraThatFailsIsTriedAgainAfterAGrowingPause) {
  StreamRecorder& recorder = start(source("rtsp://admin:secret@127.0.0.1:1/live"));
  for (const char* pause : {"1", "2", "4", "8", "16", "30"}) {
    awaitLog(std::string("trying again in ") + pause + " s");
  }
  recorder.stop();
  recorder.join();
  EXPECT_EQ("", recorder.takeError());
  EXPECT_FALSE(recorder.status().failed);
  EXPECT_EQ(1U, log_.countContaining(
                    "stream 3: cannot open rtsp://127.0.0.1:1/live: Connection refused: check the "
                    "URL and that the camera is switched on and can be reached; trying again in 1 "
                    "s"));
  EXPECT_EQ(0U, log_.countContaining("secret"));
}

TEST_F(StreamRecorderTest, StopsWhenItIsDestroyed) {
  start(source("rtsp://127.0.0.1:1/live"));
  awaitLog("trying again");
  recorder_.reset();
}

TEST_F(StreamRecorderTest, RecordsTheSoundAsAStreamOfItsOwn) {
  const StreamRecorder::Status status = record(beeps("a.mp4", "aac", {.seconds = 4}));
  EXPECT_EQ(100U, status.progress.stored.frames);
  ASSERT_TRUE(status.audio.has_value());
  EXPECT_EQ(lines("in.sound").size(), status.audio->stored.frames);
  EXPECT_EQ(0U, status.audio->lost);
  EXPECT_LT(11U, status.audio->stored.frames);
  EXPECT_GT(19U, status.audio->stored.frames);
  EXPECT_EQ((std::vector<std::string>{"3,0,25,0,h264,160x120,", "131,1,1,aac,48000"}),
            rows("SELECT streamID,recordSessions.streamType,settings FROM recordSessions JOIN "
                 "streamSettings ON settingsID=streamSettings.id ORDER BY streamID"));
}

TEST_F(StreamRecorderTest, BothStreamsHaveTheTimesOfTheSource) {
  record(beeps("a.mp4", "aac", {.seconds = 4}));
  EXPECT_EQ(rows("SELECT start_time,end_time FROM recordSessions WHERE streamID=3"),
            rows("SELECT start_time,end_time FROM recordSessions WHERE streamID=131"));
}

TEST_F(StreamRecorderTest, SourceWithoutSoundIsOneStream) {
  const StreamRecorder::Status status = record(clip("a.mp4", {.seconds = 1}));
  EXPECT_FALSE(status.audio.has_value());
  EXPECT_EQ("1", value("SELECT COUNT(*) FROM recordSessions"));
}

TEST_F(StreamRecorderTest, SoundStaysOutWhenItIsNotWanted) {
  StreamRecorder::Options options = source(beeps("a.mp4", "aac", {.seconds = 1}));
  options.audio = false;
  StreamRecorder& recorder = start(options);
  recorder.join();
  EXPECT_FALSE(recorder.status().audio.has_value());
  EXPECT_EQ("1", value("SELECT COUNT(*) FROM recordSessions"));
}

TEST_F(StreamRecorderTest, ALogOfTheSoundThatCannotBeMadeDoesNotEndTheRecording) {
  StreamRecorder::Options options = source(beeps("a.mp4", "aac", {.seconds = 1}));
  options.audioLog = path("no/such/place");
  StreamRecorder& recorder = start(options);
  recorder.join();
  EXPECT_THAT(recorder.takeError(), StartsWith("cannot write the frame log"));
  EXPECT_LT(0U, recorder.status().audio->stored.frames);
}
