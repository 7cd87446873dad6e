#include "host/media/SecretText.h"

#include <gmock/gmock.h>

namespace {

struct Masked {
  const char* text;
  const char* shown;
};

TEST(SecretTextTest, TakesUserAndPasswordOutOfAUrl) {
  const Masked urls[] = {
      {"rtsp://admin:hidden@10.0.0.7/live", "rtsp://10.0.0.7/live"},
      {"1=rtsp://admin:hidden@10.0.0.7/live", "1=rtsp://10.0.0.7/live"},
      {"rtsp://admin@camera:554/live", "rtsp://camera:554/live"},
      {"rtsp://admin:hid:den@camera", "rtsp://camera"},
      {"rtsp://admin:hid@den@camera/a", "rtsp://camera/a"},
      {"rtsp://admin:hid/den@camera/a", "rtsp://camera/a"},
      {"rtsp://admin:hid?den@camera/a", "rtsp://camera/a"},
      {"rtsp://admin:hid den@camera/a", "rtsp://camera/a"},
      {"rtsp://:hidden@camera", "rtsp://camera"},
      {"rtsp://admin:12/34@camera/a", "rtsp://camera/a"},
      {"rtsp://ad@min:hid/den@camera/a", "rtsp://camera/a"},
      {"rtsp://admin:hidden@", "rtsp://"},
  };
  for (const Masked& url : urls) EXPECT_EQ(SecretText::ofWord(url.text), url.shown) << url.text;
}

TEST(SecretTextTest, MasksParametersThatAreNamedLikeASecret) {
  const Masked urls[] = {
      {"http://c/v?user=me&password=hidden&ch=1", "http://c/v?user=me&password=***&ch=1"},
      {"http://c/v?PWD=hidden", "http://c/v?PWD=***"},
      {"http://c/v;usrpass=hidden#x", "http://c/v;usrpass=***#x"},
      {"https://c/v?access_token=hidden", "https://c/v?access_token=***"},
      {"https://c/v?api-key=hidden=&a=b", "https://c/v?api-key=***&a=b"},
      {"rtsp://c/user=me_password=hidden_channel=1", "rtsp://c/user=me_password=***"},
  };
  for (const Masked& url : urls) EXPECT_EQ(SecretText::ofWord(url.text), url.shown) << url.text;
}

TEST(SecretTextTest, LeavesOtherTextsAlone) {
  for (const char* text : {"", "clip.mp4", "a@b.c", "user:pass@host", "rtsp://camera/live",
                           "rtsp://camera:554/live?ch=1", "http://c/mail@home",
                           "rtsp://10.0.0.7:554/live@2", "rtsp://[::1]:554/live@2", "password=x",
                           "give N=URL, such as 1=rtsp://camera/live or 2=clip.mp4", " a  b "}) {
    EXPECT_EQ(SecretText::ofWord(text), text);
    EXPECT_EQ(SecretText::ofLine(text), text);
  }
}

TEST(SecretTextTest, MasksEveryUrlOfALine) {
  EXPECT_EQ(SecretText::ofLine("cannot open 'rtsp://a:hidden@one/x' or http://b:hidden@two: no"),
            "cannot open 'rtsp://one/x' or http://two: no");
}

TEST(SecretTextTest, AMessageIsOneLine) {
  EXPECT_EQ(SecretText::ofMessage("a\nb\r\x1B[2J\x7F rtsp://u:hid\nden@c"), "a?b??[2J? rtsp://c");
}

}  // namespace
