// The history on Windows: the rules of store/history.h on the Windows state folders, through
// WinFileSystem as the program uses it. What a save, Delete or a restore replaces is an entry
// first; the bounds prune; a folder that is not the user's own is not used; the editor's
// unsaved records; a file of several names and what killed saves left behind.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/win/win_file_system.h"
#include "host/win/win_state_folder.h"
#include "host/win/win_text.h"
#include "pc/dos_errors.h"
#include "store/history.h"

namespace aero::host {
namespace {

namespace fs = std::filesystem;
using store::EntryKind;
using store::History;
using store::HistoryEntry;

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Letters(size_t n, char c = 'a') {
  std::string out(n, c);
  for (size_t i = 0; i < n; i += 64) out[i] = '\n';
  return out;
}

// The Windows state folders with a clock the test may move.
class ShiftedState final : public WinStateSystem {
 public:
  int64_t now_ns() override { return WinStateSystem::now_ns() + shift_ns; }
  int64_t shift_ns = 0;
};

// A data folder DATA (drive X:) and, beside it, the user's local folder and temporary folder.
class WinHistoryTest : public ::testing::Test {
 protected:
  WinHistoryTest() {
    fs::create_directories(top_ / "DATA");
    vars_["AEROSCRIBBLE_DRIVE_X"] = Utf8Of((top_ / "DATA").wstring());
    vars_["LOCALAPPDATA"] = Utf8Of((top_ / "local").wstring());
    vars_["TEMP"] = Utf8Of((top_ / "tmp").wstring());
  }
  ~WinHistoryTest() override {
    std::error_code ec;
    fs::remove_all(top_, ec);
  }

  Environment env() const {
    return [this](const std::string& name) -> std::optional<std::string> {
      auto it = vars_.find(name);
      if (it == vars_.end()) return std::nullopt;
      return it->second;
    };
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(top_ / "DATA" / name, std::ios::binary) << bytes;
  }
  static std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string memo(const std::string& name) const { return text(top_ / "DATA" / name); }
  int save(const std::string& name, const std::string& image) {
    int h = 0;
    FileStamp stamp;
    EXPECT_EQ(files_.open("X:\\" + name, 0, h), 0) << name;
    EXPECT_EQ(files_.stamp(h, stamp), 0);
    files_.close(h);
    return files_.save("X:\\" + name, Bytes(image), stamp);
  }
  std::vector<HistoryEntry> entries(const std::string& name) {
    const auto place = files_.history_place("X:\\" + name);
    EXPECT_TRUE(place.has_value()) << name;
    return place ? files_.history().list(place->first, place->second) : std::vector<HistoryEntry>{};
  }
  static std::string bytes_of(const HistoryEntry& e) {
    std::string out;
    EXPECT_EQ(History::Read(e, out), 0) << e.path;
    return out;
  }
  // Whether path is inside the folder under.
  static bool Under(const fs::path& path, const fs::path& under) {
    const std::wstring p = path.wstring(), u = under.wstring();
    return p.size() > u.size() && CompareStringOrdinal(p.c_str(), static_cast<int>(u.size()),
                                                       u.c_str(), -1, TRUE) == CSTR_EQUAL;
  }

  static fs::path NewTop() {
    return fs::temp_directory_path() / ("aero-history-" + std::to_string(GetCurrentProcessId()) +
                                        "-" + std::to_string(++count_));
  }

  static inline int count_ = 0;
  // Made before the file system, which starts there.
  fs::path top_ = NewTop();
  std::map<std::string, std::string> vars_;
  ShiftedState state_;
  WinFileSystem files_{top_ / "DATA", env(), &state_};
};

// A save that changes the file keeps all of the bytes it replaces, under %LOCALAPPDATA%, and
// lists them at once; an identical save keeps nothing new, and the data folder holds only the
// memo.
TEST_F(WinHistoryTest, ASaveKeepsTheWholeFileItReplacesAndListsIt) {
  const std::string old = Letters(3000);
  put("MEMO1.MEM", old);
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'A')), 0);
  std::vector<HistoryEntry> kept = entries("memo1.mem");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, EntryKind::kSaved);
  EXPECT_EQ(kept[0].size, 3000);
  EXPECT_EQ(bytes_of(kept[0]), old);
  EXPECT_TRUE(Under(kept[0].path, top_ / "local" / "aeroscribble" / "history")) << kept[0].path;
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'A')), 0);
  EXPECT_EQ(entries("MEMO1.MEM").size(), 1u);
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'B')), 0);
  kept = entries("MEMO1.MEM");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(bytes_of(kept[0]), Letters(1278, 'A') + old.substr(1278)) << "newest first";
  EXPECT_EQ(std::distance(fs::directory_iterator(top_ / "DATA"), {}), 1);
  EXPECT_TRUE(files_.notes().empty()) << files_.notes()[0];
}

// Delete keeps the memo before it goes; a restore brings it back under its name, and a restore
// over a memo keeps what it replaces and waits for no editor: one holding the memo's lock
// refuses it.
TEST_F(WinHistoryTest, DeleteKeepsTheMemoAndARestoreBringsItBack) {
  const std::string memo_bytes = Letters(1500);
  put("NOTE.MEM", memo_bytes);
  ASSERT_EQ(files_.remove("X:\\note.mem"), 0);
  EXPECT_FALSE(fs::exists(top_ / "DATA" / "NOTE.MEM"));
  std::vector<HistoryEntry> kept = entries("NOTE.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, EntryKind::kDeleted);
  ASSERT_EQ(files_.restore("X:\\note.mem", Bytes(bytes_of(kept[0]))), 0);
  EXPECT_EQ(memo("NOTE.MEM"), memo_bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(top_ / "DATA"), {}), 1);

  WinFileSystem editor(top_ / "DATA", env());
  int h = 0, lock = 0;
  ASSERT_EQ(editor.open("X:\\NOTE.MEM", 0, h), 0);
  ASSERT_EQ(editor.lock(h, lock), 0);
  editor.close(h);
  EXPECT_EQ(files_.restore("X:\\NOTE.MEM", Bytes("other")), dos::kInUse);
  EXPECT_EQ(memo("NOTE.MEM"), memo_bytes);
  editor.unlock(lock);
  ASSERT_EQ(files_.restore("X:\\NOTE.MEM", Bytes("short")), 0);
  EXPECT_EQ(memo("NOTE.MEM"), "short") << "the whole file, no tail left over";
  kept = entries("NOTE.MEM");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(bytes_of(kept[0]), memo_bytes);
  EXPECT_TRUE(files_.restore_mark("X:\\NOTE.MEM").parent_path().filename() == "restoring");
}

// Of each file's entries the newest `versions` and all of the last `days` days stay; old
// entries are made with the clock set back.
TEST_F(WinHistoryTest, TheBoundsPruneOnSave) {
  struct Case {
    const char* what;
    const char* versions;
    const char* days;
    size_t old_entries, saves_after, left;
  } cases[] = {
      {"2 versions, no days", "2", "0", 3, 2, 2},
      {"days keep more than versions", "1", "100000", 4, 1, 6},
  };
  const int64_t years = int64_t{7} * 365 * 86400 * 1'000'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(top_ / "local");
    vars_["AEROSCRIBBLE_HISTORY_VERSIONS"] = c.versions;
    vars_["AEROSCRIBBLE_HISTORY_DAYS"] = c.days;
    put("MEMO1.MEM", Letters(1278));
    state_.shift_ns = -years;
    ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'A')), 0);
    for (size_t i = 0; i < c.old_entries; ++i)
      ASSERT_EQ(save("MEMO1.MEM", Letters(1278, static_cast<char>('a' + i))), 0);
    state_.shift_ns = 0;
    for (size_t i = 0; i < c.saves_after; ++i)
      ASSERT_EQ(save("MEMO1.MEM", Letters(1278, static_cast<char>('B' + i))), 0);
    EXPECT_EQ(entries("MEMO1.MEM").size(), c.left);
  }
}

// Gives the folder a DACL that lets everybody read it, as a folder shared with others has.
void OpenToEverybody(const fs::path& folder) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everybody = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everybody));
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = GENERIC_READ;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = static_cast<LPWSTR>(everybody);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &access, nullptr, &acl), ERROR_SUCCESS);
  std::wstring path = folder.wstring();
  EXPECT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, acl, nullptr),
            ERROR_SUCCESS);
  LocalFree(acl);
  FreeSid(everybody);
}

// A state directory that others may enter is not used: what must be kept goes to the fallback,
// nothing goes into the other folder, and the end of the run says why. A folder made here is
// the user's alone.
TEST_F(WinHistoryTest, OnlyTheUsersOwnPrivateFoldersAreUsed) {
  const fs::path state = top_ / "local" / "aeroscribble";
  fs::create_directories(state);
  OpenToEverybody(state);
  put("ONE.MEM", Letters(1278, 'A'));
  ASSERT_EQ(save("ONE.MEM", Letters(1278, 'B')), 0);
  ASSERT_EQ(files_.keep_unsaved("X:\\ONE.MEM", Bytes(Letters(1278, 'U'))), 0);
  EXPECT_TRUE(fs::is_empty(state));
  const std::vector<HistoryEntry> kept = entries("ONE.MEM");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].open);
  EXPECT_EQ(bytes_of(kept[1]), Letters(1278, 'A'));
  EXPECT_TRUE(Under(kept[1].path, top_ / "tmp")) << kept[1].path;
  EXPECT_TRUE(std::any_of(files_.notes().begin(), files_.notes().end(), [](const std::string& l) {
    return l.find("not this user's own") != std::string::npos;
  })) << (files_.notes().empty() ? std::string() : files_.notes()[0]);

  // The fallback the history made lets in nobody else: the same check finds it private.
  std::unique_ptr<StateFolder> folder;
  WinStateSystem system;
  EXPECT_EQ(system.open_top(WinFallbackDirectory(env()), false, folder), 0);
  EXPECT_EQ(system.open_top(state, false, folder), kNotPrivate);
}

// When neither place can keep a memo's text, neither Delete nor a save nor a restore changes
// it: the old text would be gone for good.
TEST_F(WinHistoryTest, WhenNoPlaceCanKeepTheOldTextNothingChanges) {
  std::ofstream(top_ / "local") << "a file, not a folder";
  std::ofstream(top_ / "tmp") << "a file too";
  put("NOTE.MEM", Letters(1278));
  EXPECT_EQ(save("NOTE.MEM", Letters(1278, 'B')), dos::kNotKept);
  EXPECT_EQ(files_.remove("X:\\NOTE.MEM"), dos::kNotKept);
  EXPECT_EQ(files_.restore("X:\\NOTE.MEM", Bytes("other")), dos::kNotKept);
  EXPECT_EQ(memo("NOTE.MEM"), Letters(1278));
  ASSERT_FALSE(files_.notes().empty());
  EXPECT_NE(files_.notes().back().find("so it was not changed"), std::string::npos)
      << files_.notes().back();
  std::string where;
  EXPECT_NE(files_.keep_copy("X:\\NOTE.MEM", Bytes("unsaved"), where), 0);
  EXPECT_EQ(where, "");
  EXPECT_EQ(files_.copies_lost().size(), 1u);
  vars_["AEROSCRIBBLE_HISTORY"] = "off";
  EXPECT_EQ(files_.remove("X:\\NOTE.MEM"), 0) << "turned off, it keeps no versions";
}

// The editor's unsaved record: written over, dropped; left by a run that ended (this process's
// own counts, as the program looks before its editor writes one), made a dated entry once; a
// record of another host stays as it is. A text that could not be saved is an unsaved entry.
TEST_F(WinHistoryTest, UnsavedRecordsAndTheTextsRunsLeft) {
  put("MEMO1.MEM", Letters(1278));
  ASSERT_EQ(files_.keep_unsaved("X:\\MEMO1.MEM", Bytes(Letters(1278, 'U'))), 0);
  ASSERT_EQ(files_.keep_unsaved("X:\\MEMO1.MEM", Bytes(Letters(1278, 'V'))), 0);
  std::vector<HistoryEntry> kept = entries("MEMO1.MEM");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].open);
  EXPECT_EQ(bytes_of(kept[0]), Letters(1278, 'V'));
  files_.drop_unsaved("X:\\memo1.mem");
  EXPECT_TRUE(entries("MEMO1.MEM").empty());

  files_.hold_text("X:\\MEMO1.MEM", Bytes("held"), {});
  ASSERT_NE(files_.held_text(), nullptr);
  EXPECT_TRUE(Under(files_.held_text()->record, top_ / "local")) << files_.held_text()->record;
  files_.release_text();
  EXPECT_EQ(files_.held_text(), nullptr);

  ASSERT_EQ(files_.keep_unsaved("X:\\MEMO1.MEM", Bytes(Letters(1278, 'W'))), 0);
  const fs::path folder = entries("MEMO1.MEM").at(0).path.parent_path();
  std::ofstream(folder / "unsaved@1@w@another-host") << "another host's";
  const std::vector<History::LeftText> left = files_.history().collect_left();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].file.filename(), "MEMO1.MEM");
  kept = entries("MEMO1.MEM");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].open) << "another host's, left as it is";
  EXPECT_FALSE(kept[1].open);
  EXPECT_EQ(kept[1].kind, EntryKind::kUnsaved);
  EXPECT_EQ(bytes_of(kept[1]), Letters(1278, 'W'));
  EXPECT_TRUE(files_.history().collect_left().empty()) << "named once";

  std::string where;
  ASSERT_EQ(files_.keep_copy("X:\\MEMO1.MEM", Bytes("could not be saved"), where), 0);
  EXPECT_EQ(text(fs::path(WideOf(where))), "could not be saved");
  EXPECT_EQ(entries("MEMO1.MEM").size(), 3u);
}

// A file of several names is saved where it is, so that every name shows the new text; the
// old text is kept all the same.
TEST_F(WinHistoryTest, AFileOfSeveralNamesIsSavedInPlace) {
  put("MEMO1.MEM", Letters(1300));
  const std::wstring other = (top_ / "DATA" / "OTHER.MEM").wstring();
  ASSERT_TRUE(CreateHardLinkW(other.c_str(), (top_ / "DATA" / "MEMO1.MEM").c_str(), nullptr));
  ASSERT_EQ(save("MEMO1.MEM", Letters(1278, 'N')), 0);
  const std::string now = Letters(1278, 'N') + Letters(1300).substr(1278);
  EXPECT_EQ(memo("MEMO1.MEM"), now);
  EXPECT_EQ(memo("OTHER.MEM"), now);
  ASSERT_EQ(entries("MEMO1.MEM").size(), 1u);
  EXPECT_EQ(bytes_of(entries("MEMO1.MEM")[0]), Letters(1300));
}

// The listing takes away what saves of this host left when they were killed, their process
// gone, and nothing of another host's.
TEST_F(WinHistoryTest, TheListingTakesAwayWhatKilledSavesLeft) {
  put("MEMO1.MEM", "memo");
  const std::string host = state_.host_name();
  const std::string mine = ".MEMO1.MEM.aeroscribble-" + host + "-2147483000-0";
  const std::string theirs = ".MEMO1.MEM.aeroscribble-" + host + "x-2147483000-0";
  for (const std::string& name : {mine, theirs}) put(name, "left");
  std::vector<DirEntry> found;
  ASSERT_EQ(files_.find("X:\\*.*", 0, found), 0);
  EXPECT_FALSE(fs::exists(top_ / "DATA" / mine));
  EXPECT_TRUE(fs::exists(top_ / "DATA" / theirs));
}

}  // namespace
}  // namespace aero::host
