// A crash on Windows: the console given back, the held text written as its unsaved record and
// named on standard error, in a child process that dies of an unhandled exception; the next
// run finds it and makes it an entry of the history.
#include "host/win/win_crash.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "host/win/win_file_system.h"
#include "host/win/win_text.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;

fs::path g_marker;  // the file the child's console put-back writes

void MarkPutBack() noexcept { std::ofstream(g_marker) << "put back"; }

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CrashTest : public ::testing::Test {
 protected:
  CrashTest() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Named by the test, not by the process: the child that dies is a process of its own.
    dir_ = fs::temp_directory_path() /
           (std::string("aero-crash-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    g_marker = dir_ / "marker";
  }
  ~CrashTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Environment env() const {
    return [local = Utf8Of(dir_.wstring())](const std::string& name) {
      return name == "LOCALAPPDATA" ? std::optional<std::string>(local) : std::nullopt;
    };
  }
  fs::path dir_;
};

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The child: an editor's text held, the handlers installed, then the crash.
[[noreturn]] void HoldAndCrash(const Environment& env, const fs::path& dir, const std::string& text,
                               std::span<const uint8_t> original, bool release, bool terminate) {
  WinFileSystem files(dir, env);
  files.hold_text("WEATHER.MEM", Bytes(text), original);
  if (release) files.release_text();
  InstallCrashHandlers(&MarkPutBack);
  if (terminate) std::terminate();
  RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  std::abort();
}

TEST_F(CrashTest, AnUnhandledExceptionPutsTheConsoleBackAndKeepsTheHeldText) {
  const std::string text = "typed, not saved";
  const std::string original = "the file's text ";
  EXPECT_EXIT(
      HoldAndCrash(env(), dir_, text, Bytes(original), false, false),
      [](int status) { return status == static_cast<int>(0xE0000001); },
      "the text of WEATHER.MEM is kept in .*unsaved@");
  EXPECT_EQ(Contents(g_marker), "put back");
  // The next run makes the record an entry, which holds the text.
  WinFileSystem next(dir_, env());
  ASSERT_EQ(next.history().collect_left().size(), 1u);
  const auto place = next.history_place("WEATHER.MEM");
  ASSERT_TRUE(place);
  const auto entries = next.history().list(place->first, place->second);
  ASSERT_EQ(entries.size(), 1u);
  std::string bytes;
  ASSERT_EQ(store::History::Read(entries[0], bytes), 0);
  EXPECT_EQ(bytes, text);
}

TEST_F(CrashTest, TextThatEqualsTheFileOrWasReleasedIsNotKept) {
  const std::string text = "the file's text";
  EXPECT_EXIT(HoldAndCrash(env(), dir_, text, Bytes(text), false, true),
              ::testing::ExitedWithCode(3), "^$");
  EXPECT_EXIT(HoldAndCrash(env(), dir_, text, {}, true, true), ::testing::ExitedWithCode(3), "^$");
  EXPECT_EQ(Contents(g_marker), "put back");
  WinFileSystem next(dir_, env());
  EXPECT_TRUE(next.history().collect_left().empty());
}

}  // namespace
}  // namespace aero::host
