// The history's own rules, on a state system of plain files that any system has (and that can
// stop the program between any two of its changes), so that they run alike in the Linux and
// the Windows suites: the INDEX line and PATH as existing histories hold them, byte for byte;
// an index of the first form; and a keep cut short at each step leaves every entry listed
// whole, the new one included or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "store/history.h"

namespace aero::store {
namespace {

namespace fs = std::filesystem;

// The program ends here, as a kill or a power cut would end it.
struct Cut {};

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Folders and files as std::filesystem makes them: every folder private, the clock set by the
// test, the local time UTC, and, when cut_after is set, the program cut after that many
// changes.
class PlainState final : public StateSystem {
 public:
  int64_t clock_ns = int64_t{1798841403} * 1'000'000'000 + 5;  // 2027-01-01T22:10:03Z
  int cut_after = -1;

  // One change more; past the bound, the program is cut.
  void change() {
    if (cut_after >= 0 && cut_after-- == 0) throw Cut{};
  }

  int open_top(const fs::path& path, bool make, std::unique_ptr<StateFolder>& out) override {
    std::error_code ec;
    if (make) fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) return ENOENT;
    out = std::make_unique<Folder>(*this, path);
    return 0;
  }
  int64_t now_ns() override { return clock_ns; }
  std::tm local_time(int64_t seconds) override {
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss time(at - day);
    std::tm t{};
    t.tm_year = static_cast<int>(date.year()) - 1900;
    t.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    t.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    t.tm_hour = static_cast<int>(time.hours().count());
    t.tm_min = static_cast<int>(time.minutes().count());
    t.tm_sec = static_cast<int>(time.seconds().count());
    return t;
  }
  long process_id() override { return 100; }
  bool process_gone(long pid) override { return pid != 100; }
  const std::string& boot_id() override { return boot_; }
  const std::string& host_name() override { return host_; }

 private:
  class Lock final : public StateLock {
   public:
    Lock(PlainState& state, fs::path path) : state_(state), path_(std::move(path)) {
      if (!fs::exists(path_)) std::ofstream(path_, std::ios::binary);
    }
    int error() const override { return 0; }
    int read(std::string& out) override {
      out = FileText(path_);
      return 0;
    }
    int overwrite(std::string_view text) override {
      state_.change();
      std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
      return 0;
    }

   private:
    PlainState& state_;
    fs::path path_;
  };

  class Folder final : public StateFolder {
   public:
    Folder(PlainState& state, fs::path path) : state_(state), path_(std::move(path)) {}
    const fs::path& path() const override { return path_; }
    int sub(std::string_view name, bool make, std::unique_ptr<StateFolder>& out) const override {
      const fs::path at = path_ / std::string(name);
      std::error_code ec;
      if (make && !fs::exists(at, ec)) {
        state_.change();
        fs::create_directory(at, ec);
      }
      if (!fs::is_directory(at, ec)) return ENOENT;
      out = std::make_unique<Folder>(state_, at);
      return 0;
    }
    std::vector<std::string> names() const override {
      std::vector<std::string> out;
      for (const auto& e : fs::directory_iterator(path_)) {
        out.push_back(e.path().filename().string());
      }
      std::sort(out.begin(), out.end());
      return out;
    }
    int info(std::string_view name, StateFileInfo& out) const override {
      const fs::path at = path_ / std::string(name);
      std::error_code ec;
      if (!fs::exists(at, ec)) return ENOENT;
      if (!fs::is_regular_file(at, ec)) return EINVAL;
      out.size = static_cast<int64_t>(fs::file_size(at, ec));
      out.modified_ns = state_.clock_ns;
      return 0;
    }
    int read(std::string_view name, std::string& out) const override {
      StateFileInfo info;
      if (const int err = this->info(name, info)) return err;
      out = FileText(path_ / std::string(name));
      return 0;
    }
    int read_part(std::string_view name, int64_t from, size_t count, std::string& out,
                  int64_t& size) const override {
      if (const int err = read(name, out)) return err;
      size = static_cast<int64_t>(out.size());
      out = out.substr(std::min(out.size(), static_cast<size_t>(from)), count);
      return 0;
    }
    int write_whole(std::string_view name, std::span<const uint8_t> bytes, bool replace,
                    StateFlush) const override {
      const fs::path at = path_ / std::string(name);
      if (!replace && fs::exists(at)) return EEXIST;
      // The bytes arrive under their name whole, or not at all.
      state_.change();
      const fs::path temp = path_ / (".tmp@" + std::string(name));
      std::ofstream(temp, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      fs::rename(temp, at);
      return 0;
    }
    int append(std::string_view name, std::span<const uint8_t> bytes) const override {
      state_.change();
      std::ofstream(path_ / std::string(name), std::ios::binary | std::ios::app)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      return 0;
    }
    int remove(std::string_view name) const override {
      state_.change();
      std::error_code ec;
      return fs::remove(path_ / std::string(name), ec) ? 0 : ENOENT;
    }
    void flush() const override {}
    std::unique_ptr<StateLock> lock(std::string_view name) const override {
      return std::make_unique<Lock>(state_, path_ / std::string(name));
    }

   private:
    PlainState& state_;
    fs::path path_;
  };

  std::string boot_ = "b", host_ = "testhost";
};

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class HistoryRules : public ::testing::Test {
 protected:
  HistoryRules() {
    top_ = fs::temp_directory_path() /
           ("aero-history-rules-" + std::to_string(++count_) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(top_);
  }
  ~HistoryRules() override {
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  History history(PlainState& state, HistorySettings settings = {}) {
    return History(state, top_ / "state", settings);
  }

  static inline int count_ = 0;
  fs::path top_;
  // The data directory's real path as the history keys it.
  const fs::path dir_ = fs::path("/home/pilot/FLY");
};

// An entry's line, the folder names and PATH are as every history written so far holds them,
// so that a user's history still reads.
TEST_F(HistoryRules, TheIndexAndItsFoldersAreWrittenAsBefore) {
  PlainState state;
  const History kept = history(state);
  const std::string old(1300, 'x');
  const History::Kept k = kept.keep(dir_, "memo1.mem", EntryKind::kSaved, Bytes(old));
  ASSERT_EQ(k.error, 0);
  EXPECT_EQ(k.stamp, "2027-01-01T22:10:03");
  const fs::path data = top_ / "state" / "history" / "FLY-000ffeebd9aa180a";
  EXPECT_EQ(FileText(data / "PATH"), "/home/pilot/FLY");
  EXPECT_EQ(FileText(data / "MEMO1.MEM" / "INDEX"),
            "1 2027-01-01T22:10:03 saved 1798841403000000005 1300 o-0bf20915655adfad-1278 "
            "o-c1172889c976b5f0-22 1798841403\n");
  EXPECT_EQ(FileText(data / "MEMO1.MEM" / "o-c1172889c976b5f0-22"), std::string(22, 'x'));
  const std::vector<HistoryEntry> entries = kept.list(dir_, "MEMO1.MEM");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].stamp, "2027-01-01 22:10:03");
  std::string bytes;
  ASSERT_EQ(History::Read(entries[0], bytes), 0);
  EXPECT_EQ(bytes, old);
}

// The first index lines had no eighth field: they read, and the next entry follows them.
TEST_F(HistoryRules, AnIndexOfTheFirstFormReads) {
  PlainState state;
  const History kept = history(state);
  ASSERT_EQ(kept.keep(dir_, "ONE.MEM", EntryKind::kSaved, Bytes("first")).error, 0);
  const fs::path folder = kept.list(dir_, "ONE.MEM").at(0).path.parent_path();
  const std::string object = kept.list(dir_, "ONE.MEM").at(0).path.filename().string();
  std::ofstream(folder / "INDEX", std::ios::binary | std::ios::trunc)
      << "7 2026-12-24T10:00:00 deleted 1798106400000000000 5 " << object << " -\n";
  std::vector<HistoryEntry> entries = kept.list(dir_, "ONE.MEM");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, EntryKind::kDeleted);
  EXPECT_EQ(entries[0].number, 7u);
  ASSERT_EQ(kept.keep(dir_, "ONE.MEM", EntryKind::kSaved, Bytes("second")).error, 0);
  entries = kept.list(dir_, "ONE.MEM");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].number, 8u);
  std::string bytes;
  ASSERT_EQ(History::Read(entries[1], bytes), 0);
  EXPECT_EQ(bytes, "first");
}

// A keep cut short after each of its changes in turn, where older entries are pruned too:
// every entry listed afterwards reads back whole as it was kept, and the new one is listed
// whole or not at all.
TEST_F(HistoryRules, AKeepCutShortAtAnyStepLeavesEveryListedEntryWhole) {
  HistorySettings settings;
  settings.versions = 2;
  settings.days = 0;
  const std::vector<std::string> texts = {std::string(1400, 'a'), std::string(1278, 'b'),
                                          std::string(2000, 'c'), "the new one"};
  bool finished = false;
  for (int n = 0; n < 100 && !finished; ++n) {
    SCOPED_TRACE("cut after change " + std::to_string(n));
    std::error_code ec;
    fs::remove_all(top_ / "state", ec);
    PlainState state;
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      state.clock_ns += 1'000'000'000;
      ASSERT_EQ(
          history(state, settings).keep(dir_, "M.MEM", EntryKind::kSaved, Bytes(texts[i])).error,
          0);
    }
    state.clock_ns += int64_t{40} * 86400 * 1'000'000'000;
    state.cut_after = n;
    try {
      finished = history(state, settings)
                     .keep(dir_, "M.MEM", EntryKind::kSaved, Bytes(texts.back()))
                     .error == 0;
    } catch (const Cut&) {
    }
    PlainState after;
    after.clock_ns = state.clock_ns;
    const std::vector<HistoryEntry> entries = history(after, settings).list(dir_, "M.MEM");
    ASSERT_FALSE(entries.empty());
    for (const HistoryEntry& e : entries) {
      std::string bytes;
      ASSERT_EQ(History::Read(e, bytes), 0) << e.path;
      EXPECT_EQ(bytes, texts.at(e.number - 1)) << "entry " << e.number;
    }
    if (finished) {
      EXPECT_EQ(entries[0].number, texts.size()) << "the new entry is listed";
    }
  }
  EXPECT_TRUE(finished) << "never finished";
}

}  // namespace
}  // namespace aero::store
