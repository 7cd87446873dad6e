#include "host/media/MediaSource.h"

#include <gmock/gmock.h>

#include <ctime>
#include <fstream>

#include "host/media/MediaError.h"
#include "tests/host_media/TestHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClip.h"

namespace {

class MediaSourceTest : public testing::Test {
 protected:
  // The text of the error that opening gives; empty when there is none.
  std::string errorOf(const std::string& url) {
    try {
      const MediaSource source(url, stop_);
    } catch (const MediaError& error) {
      return error.what();
    }
    return "";
  }

  static std::string checkErrorOf(const std::string& url) {
    try {
      MediaSource::check(url);
    } catch (const MediaError& error) {
      return error.what();
    }
    return "";
  }

  TempDir dir_;
  std::string path_ = dir_.path();
  MediaStop stop_;
};

TEST_F(MediaSourceTest, MissingFileIsAnError) {
  EXPECT_EQ(errorOf(path_ + "/none.mp4"),
            "cannot open " + path_ + "/none.mp4: No such file or directory: check the path");
}

TEST_F(MediaSourceTest, FileThatIsNoMediaIsAnError) {
  std::ofstream(path_ + "/a.mp4") << "these are words and nothing else";
  EXPECT_EQ(errorOf(path_ + "/a.mp4"),
            "cannot open " + path_ + "/a.mp4: Invalid data found when processing input: give a " +
                "video file or the URL of a camera");
}

TEST_F(MediaSourceTest, ChecksWithoutOpening) {
  std::ofstream(path_ + "/a.mp4") << "these are words and nothing else";
  for (const std::string& url :
       {path_ + "/a.mp4", "file://" + path_ + "/a.mp4", std::string("rtsp://camera/live"),
        std::string("http://camera/v"), std::string("pipe:0")}) {
    EXPECT_EQ(checkErrorOf(url), "");
  }
  EXPECT_EQ(checkErrorOf(path_ + "/none.mp4"), errorOf(path_ + "/none.mp4"));
  EXPECT_EQ(checkErrorOf("foo://user:secret@host/x"), errorOf("foo://user:secret@host/x"));
  EXPECT_EQ(checkErrorOf("foo://user:secret@host/x"),
            "cannot open foo://host/x: Protocol not found: check the part of the URL before ://");
}

TEST_F(MediaSourceTest, TellsNetworkSources) {
  EXPECT_TRUE(MediaSource::isNetwork("rtsp://camera/live"));
  EXPECT_TRUE(MediaSource::isNetwork("http://server/a.mp4"));
  EXPECT_FALSE(MediaSource::isNetwork("/a/b.mp4"));
  EXPECT_FALSE(MediaSource::isNetwork("file:///a/b.mp4"));
}

TEST_F(MediaSourceTest, SourceWithoutVideoIsAnError) {
  TestClip::makeSound(path_ + "/a.wav");
  EXPECT_EQ(errorOf(path_ + "/a.wav"),
            path_ + "/a.wav has no video: give a source with H.264, " + "H.265 or MJPEG video");
}

TEST_F(MediaSourceTest, CoverPictureIsNoVideo) {
  TestClip::makeSound(path_ + "/a.wav");
  TestClip::make(path_ + "/a.jpg", {.codec = "mjpeg", .seconds = 0.04});
  TestClip::ffmpeg("-i " + path_ + "/a.wav -i " + path_ + "/a.jpg -map 0 -map 1 -c:v copy " +
                   "-c:a aac -disposition:v attached_pic " + path_ + "/a.mp4");
  EXPECT_THAT(errorOf(path_ + "/a.mp4"), testing::HasSubstr("a.mp4 has no video"));
}

TEST_F(MediaSourceTest, VideoOfAnotherKindIsAnErrorThatNamesTheKindsStored) {
  TestClip::make(path_ + "/a.mp4", {.codec = "mpeg4", .encoderOptions = "-pix_fmt yuv420p"});
  EXPECT_EQ(errorOf(path_ + "/a.mp4"),
            path_ + "/a.mp4 has mpeg4 video: only H.264, H.265 and MJPEG are stored: set the " +
                "camera to one of them or convert the file");
}

TEST_F(MediaSourceTest, StreamOfAKindThatIsStoredIsFoundAmongOthers) {
  TestClip::make(path_ + "/a.mkv",
                 {.codec = "mpeg4", .size = "320x240", .encoderOptions = "-pix_fmt yuv420p"});
  TestClip::make(path_ + "/b.mkv");
  TestClip::ffmpeg("-i " + path_ + "/a.mkv -i " + path_ + "/b.mkv -map 0 -map 1 -c copy " + path_ +
                   "/c.mkv");
  EXPECT_EQ(MediaSource(path_ + "/c.mkv", stop_).info().width, 160);
}

TEST_F(MediaSourceTest, CameraThatRefusesIsAnError) {
  EXPECT_EQ(errorOf("rtsp://127.0.0.1:1/live"),
            "cannot open rtsp://127.0.0.1:1/live: Connection refused: check the URL and that the "
            "camera is switched on and can be reached");
}

TEST_F(MediaSourceTest, UnknownProtocolIsAnError) {
  EXPECT_THAT(errorOf("strange://camera/live"),
              testing::HasSubstr("check the part of the URL before ://"));
}

TEST_F(MediaSourceTest, PasswordIsNeverShown) {
  const std::string error = errorOf("rtsp://user:p@ss@127.0.0.1:1/live@2");
  EXPECT_THAT(error, testing::HasSubstr("rtsp://127.0.0.1:1/live@2"));
  EXPECT_THAT(error, Not(testing::HasSubstr("ss@")));
}

TEST_F(MediaSourceTest, PicturesOverHttpHaveTheTimeOfTheirArrival) {
  const std::string clip = TestClip::make(path_ + "/a.mjpeg", {.codec = "mjpeg"});
  TestClip::ffmpeg("-i " + clip + " -c copy -f mpjpeg " + path_ + "/a.multipart");
  const TestHttpServer camera(path_ + "/a.multipart", "multipart/x-mixed-replace;boundary=ffmpeg");
  const std::int64_t before = std::time(nullptr);
  MediaSource source(camera.url(), stop_);
  EXPECT_TRUE(source.info().live);
  ASSERT_TRUE(source.next());
  EXPECT_GE(source.ptsUs().value_or(0) / 1'000'000, before);
}

TEST_F(MediaSourceTest, FileOverHttpIsPacedByItsOwnTimes) {
  const TestHttpServer server(TestClip::make(path_ + "/a.ts"), "video/mp2t");
  const MediaSource source(server.url(), stop_);
  EXPECT_FALSE(source.info().live);
  EXPECT_EQ(source.info().width, 160);
}

TEST_F(MediaSourceTest, StopRequestEndsOpening) {
  TestClip::make(path_ + "/a.mp4");
  stop_.request();
  EXPECT_THAT(errorOf(path_ + "/a.mp4"), testing::HasSubstr("was stopped"));
}

}  // namespace
