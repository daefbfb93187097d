// The order of a save's steps, which both file systems take through SaveInOrder: a file on a
// record of steps, which says what each step did and lets one of them fail.
#include "store/save_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos_errors.h"

namespace aero::store {
namespace {

// Does no file work: each step adds its name to done and returns a preset result, so a case can
// compare the exact sequence, missing steps included. The defaults describe a save that goes
// through: the stamp equals kLoaded, the file has one name and no step fails.
struct Fake final : SaveSteps {
  // The file as it is.
  std::vector<uint8_t> old;
  FileStamp stamp{1, 2, 3, 4};
  int names = 1;
  // What a step returns instead of doing its work.
  int keep_fails = 0;
  // 0 goes on with the new file, kInPlace sends the save to write_in_place, and an error such as
  // dos::kDiskFull ends it.
  int write_new_gives = 0;
  bool changed_before_the_last_look = false;
  // What the steps did, in order, and the bytes they were given.
  std::string done;
  std::vector<uint8_t> kept, written;

  int read_old(FileStamp& now, int& n, std::vector<uint8_t>& bytes) override {
    done += "read ";
    now = stamp;
    n = names;
    bytes = old;
    return 0;
  }
  int keep_old(std::span<const uint8_t> bytes) override {
    done += "keep ";
    kept.assign(bytes.begin(), bytes.end());
    return keep_fails;
  }
  int write_in_place(std::span<const uint8_t> bytes, std::span<const uint8_t>) override {
    done += "in-place ";
    written.assign(bytes.begin(), bytes.end());
    return 0;
  }
  int write_new(std::span<const uint8_t> bytes) override {
    done += "new ";
    // Recorded even when the step is set to fail, which is why the kDiskFull case still expects
    // "new" as written.
    written.assign(bytes.begin(), bytes.end());
    return write_new_gives;
  }
  int stamp_now(FileStamp& now) override {
    done += "look ";
    now = stamp;
    // Only the copy handed out changes; a difference of 1 is enough for the save to drop its new
    // file.
    if (changed_before_the_last_look) now.mtime_ns += 1;
    return 0;
  }
  int put_in_place() override {
    done += "put ";
    return 0;
  }
  void drop_new() override { done += "drop "; }
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct OrderCase {
  const char* name;
  std::string old;
  std::string image;
  bool keep_tail;
  // Adjusts the Fake before the save; null leaves its defaults. It is a plain function pointer, so
  // the lambdas in the cases can't capture.
  void (*set)(Fake&);
  FileStamp loaded;
  int code;
  std::string done;
  std::string written;  // the bytes the file was given
};

// Same values as Fake's stamp, so the file counts as unchanged since loading; the case with a
// stamp ending in 5 stops after the read.
constexpr FileStamp kLoaded{1, 2, 3, 4};

class SaveOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SaveOrder, TakesTheStepsInTheirOrder) {
  const OrderCase& c = GetParam();
  Fake f;
  f.old = Bytes(c.old);
  if (c.set != nullptr) c.set(f);
  const std::vector<uint8_t> image = Bytes(c.image);
  EXPECT_EQ(SaveInOrder(f, image, c.loaded, c.keep_tail), c.code);
  EXPECT_EQ(f.done, c.done);
  EXPECT_EQ(std::string(f.written.begin(), f.written.end()), c.written);
  // Whatever was kept is the whole old file.
  if (!f.kept.empty()) {
    EXPECT_EQ(f.kept, f.old);
  }
}

// With keep_tail the old bytes past the image's length are appended: "new text" is 8 long, so ",
// tail" from index 8 of the old file follows it, and four NULs under "new" leave one NUL. The old
// text is kept before the first write, so a failure to keep it ends the save with nothing written;
// old bytes that are all NULs or equal the new ones skip that step. Writing in place ends without
// look or put, which serve the new file.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveOrder,
    ::testing::Values(OrderCase{"OldKeptFirstThenANewFileWithTheTail", "old text, tail", "new text",
                                true, nullptr, kLoaded, 0, "read keep new look put ",
                                "new text, tail"},
                      OrderCase{"ARestoreTakesNoTail", "old text, tail", "new", false, nullptr,
                                kLoaded, 0, "read keep new look put ", "new"},
                      OrderCase{"AFileChangedSinceItWasLoadedIsNotTouched", "old", "new", true,
                                nullptr, FileStamp{1, 2, 3, 5}, dos::kChanged, "read ", ""},
                      OrderCase{"NothingIsWrittenWhenTheOldTextCannotBeKept", "old", "new", true,
                                [](Fake& f) { f.keep_fails = dos::kNotKept; }, kLoaded,
                                dos::kNotKept, "read keep ", ""},
                      OrderCase{"AMemoOfNulsKeepsNothing", std::string(4, '\0'), "new", true,
                                nullptr, kLoaded, 0, "read new look put ", std::string("new\0", 4)},
                      OrderCase{"TheSameBytesKeepNothing", "same", "same", true, nullptr, kLoaded,
                                0, "read new look put ", "same"},
                      OrderCase{"AFileOfSeveralNamesIsWrittenWhereItIs", "old", "new", true,
                                [](Fake& f) { f.names = 2; }, kLoaded, 0, "read keep in-place ",
                                "new"},
                      OrderCase{"ANewFileThatCannotBeWhatTheOldOneIsGivesWayToWritingInPlace",
                                "old", "new", true, [](Fake& f) { f.write_new_gives = kInPlace; },
                                kLoaded, 0, "read keep new in-place ", "new"},
                      OrderCase{"AFailedNewFileEndsTheSave", "old", "new", true,
                                [](Fake& f) { f.write_new_gives = dos::kDiskFull; }, kLoaded,
                                dos::kDiskFull, "read keep new ", "new"},
                      OrderCase{"AChangeBeforeTheLastLookTakesTheNewFileAway", "old", "new", true,
                                [](Fake& f) { f.changed_before_the_last_look = true; }, kLoaded,
                                dos::kChanged, "read keep new look drop ", "new"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace aero::store
