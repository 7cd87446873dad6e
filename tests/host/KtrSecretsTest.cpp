#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/host/ProgramFixture.h"
#include "tests/support/FileText.h"
#include "tests/support/TestClip.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* SECRET = "hidden77";

// The program, given passwords where people have them.
class KtrSecretsTest : public ProgramFixture {
 protected:
  void write(const std::string& name, const std::string& text, mode_t mode = 0600) const {
    std::ofstream(path(name)) << text;
    chmod(path(name).c_str(), mode);
  }
  /** Runs a text that must not tell the secret, and leaves no file below the root that does. */
  int quiet(const std::string& text) {
    const int status = shell(text);
    EXPECT_THAT(out(), Not(HasSubstr(SECRET))) << text;
    EXPECT_THAT(err(), Not(HasSubstr(SECRET))) << text;
    return status;
  }
  [[nodiscard]] static std::vector<std::string> filesThatTell() {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root_->path())) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = ::contents(entry.path());
      if (bytes.find(SECRET) != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }
};

TEST_F(KtrSecretsTest, NoErrorTellsThePasswordOfAUrl) {
  for (const char* source :
       {"rtsp://u:hidden77@c/", "x=rtsp://u:hidden77@c",
        "1=rtsp://u:hidden77@c 1=rtsp://u:hidden77@c", "1=nothing://u:hidden77@c",
        "'1=rtsp://u:hidden77 x@c'", "1=rtsp://c --for rtsp://u:hidden77@c",
        "1=rtsp://c --recorder rtsp://u:hidden77@c", "1=http://c/?password=hidden77 --unknown"}) {
    EXPECT_NE(
        0, quiet("timeout 5 $K record --root $R --recorder cam --for 1s -v " + std::string(source)))
        << source;
  }
  EXPECT_NE(0, quiet("$K rtsp://u:hidden77@c"));
  EXPECT_NE(0, quiet("$K sessions --root $R --recorder cam rtsp://u:hidden77@c"));
}

// A camera that is away is tried again and again, in words, and everybody may look on.
TEST_F(KtrSecretsTest, NoOtherUserSeesThePasswordOfARunningRecorder) {
  EXPECT_EQ(0, quiet("$K record --root $R --recorder cam --frame-log $D/frames --for 6s -v "
                     "1=rtsp://u:hidden77@127.0.0.1:1/x 2=http://127.0.0.1:1/x?pwd=hidden77 "
                     ">$D/r.out 2>$D/r.err & r=$!; "
                     "until grep -q 'trying again' $D/r.err; do sleep 0.05; done; "
                     "tr '\\0' ' ' </proc/$r/cmdline; "
                     "for p in /proc/[0-9]*/cmdline; do "
                     "  if tr '\\0' '\\n' <$p 2>/dev/null | grep -q '^[12]=.*hidden77'; then "
                     "    echo $p; fi; done; "
                     "$K server status --root $R; $K server status --root $R --json; "
                     "$K server stop --root $R; "
                     "kill -INT $r; wait $r; true"));
  EXPECT_THAT(out(), HasSubstr("1=rtsp://127.0.0.1:1/x"));
  EXPECT_THAT(out(), HasSubstr("2=http://127.0.0.1:1/x?pwd=***"));
  EXPECT_THAT(out(), Not(HasSubstr("/cmdline")));
  EXPECT_THAT(contents("r.err"), Not(HasSubstr(SECRET)));
  EXPECT_THAT(contents("r.err"), HasSubstr("rtsp://127.0.0.1:1/x"));
  EXPECT_TRUE(filesThatTell().empty());
}

TEST_F(KtrSecretsTest, TakesAUrlFromAFile) {
  TestClip::make(path("clip.mp4"), {.seconds = 1});
  write("url", path("clip.mp4") + "\n");
  EXPECT_EQ(0, shell("$K record --root $R --recorder file 1=@$D/url")) << err();
  EXPECT_THAT(err(), HasSubstr("stream"));
  write("url", "rtsp://u:hidden77@127.0.0.1:1/x\n");
  EXPECT_EQ(0, quiet("$K record --root $R --recorder file 1=@$D/url --for 1s"))
      << "a camera that is away is waited for";
  EXPECT_THAT(err(), HasSubstr("rtsp://127.0.0.1:1/x"));
}

TEST_F(KtrSecretsTest, RefusesAFileOfAUrlThatEverybodyMayRead) {
  write("url", "rtsp://u:hidden77@c/\n", 0644);
  EXPECT_EQ(2, quiet("$K record --root $R --recorder cam 1=@$D/url"));
  EXPECT_THAT(err(), HasSubstr("chmod 600 "));
  EXPECT_EQ(2, quiet("$K record --root $R --recorder cam 1=@$D/none"));
  EXPECT_THAT(err(), HasSubstr("cannot read the URL of a stream from"));
}

TEST_F(KtrSecretsTest, NoMessageTellsThePasswordOfAnOptionFile) {
  write(".my.cnf",
        "[client]\nprotocol=SOCKET\nsocket=" + path("none") + "\nuser=u\npassword=hidden77\n");
  const std::string client = "export HOME=$D MARIADB_HOME=$D; ";
  for (const char* command :
       {"sessions --root $R --recorder cam", "server status --json",
        "record --root $R --recorder cam 1=rtsp://c", "events list --root $R --recorder cam"}) {
    EXPECT_EQ(1, quiet(client + "$K " + command + " --server client" +
                       (std::string(command).starts_with("server") ? "" : " -v")))
        << err();
  }
}

TEST_F(KtrSecretsTest, AServerThatRefusesThePasswordDoesNotHearItRepeated) {
  write(".my.cnf", "[client]\nprotocol=SOCKET\nsocket=" + root_->paths().socket() +
                       "\nuser=nobody_here\npassword=hidden77\n");
  EXPECT_EQ(1, quiet("$K server start --root $R >/dev/null; export HOME=$D MARIADB_HOME=$D; "
                     "$K sessions --root $R --recorder cam --server client -v; s=$?; "
                     "$K server stop --root $R >/dev/null; exit $s"));
  EXPECT_THAT(err(), HasSubstr("Access denied"));
  EXPECT_TRUE(filesThatTell().empty());
}

}  // namespace
