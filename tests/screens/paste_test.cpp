// A paste through the whole program: typed into the editor and the name field only, ignored
// on every other screen, with the memo files checked after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/rig.h"

namespace aero {
namespace {

using rig::Char;
using rig::kDown;
using rig::kEnter;
using rig::kEsc;
using rig::kTab;
using rig::Machine;
using rig::RunResult;
using rig::Step;
using rig::Tone;

const std::vector<Step> kToMemoPad = {kTab, kTab, kEnter};

std::string Memo(std::string_view text) { return rig::MemoImage(text); }

// A machine on the memo pad with two memos.
struct Pad {
  Pad() {
    m.configure("", "PASTE BANNER", 15, 1);
    m.dir.write("ALPHA.MEM", Memo("Alpha text"));
    m.dir.write("BRAVO.MEM", Memo("Bravo text"));
    m.terminal.add(kToMemoPad);
  }
  void expect_memos_untouched() const {
    EXPECT_EQ(m.dir.list(), (std::vector<std::string>{"ALPHA.MEM", "BRAVO.MEM", "XRPARM.OVL"}));
    EXPECT_EQ(m.dir.read("ALPHA.MEM"), Memo("Alpha text"));
    EXPECT_EQ(m.dir.read("BRAVO.MEM"), Memo("Bravo text"));
  }
  Machine m;
};

// ---- The editor ----------------------------------------------------------------------------

// The memo a new memo holds after its name, then these steps and ESC.
std::string MemoAfter(const std::vector<Step>& steps, std::vector<Tone>* tones = nullptr) {
  Machine m;
  m.configure();
  m.terminal.add(kToMemoPad);
  m.terminal.add({Char('c')});
  m.terminal.type("PASTED");
  m.terminal.add({kEnter});
  m.terminal.add(steps);
  m.terminal.add({kEsc});
  m.run();
  if (tones != nullptr) *tones = m.speaker.log;
  return m.dir.read("PASTED.MEM");
}

std::vector<Step> Typed(std::string_view text) {
  std::vector<Step> steps;
  for (char ch : text) steps.push_back(ch == '\n' ? kEnter : ch == '\t' ? kTab : Char(ch));
  return steps;
}

TEST(PasteInTheEditor, TypesAsTheSameKeysWould) {
  const struct {
    const char* what;
    std::string pasted;
    std::string keyed;  // the same text as keys: \n for ENTER, \t for TAB
  } cases[] = {
      {"words and line ends of each kind", "Done\r\nand\rmore\nlines", "Done\nand\nmore\nlines"},
      {"a tab", "a\tb", "a\tb"},
      {"control bytes are dropped",
       "a\x01\x7f\x1b"
       "b",
       "ab"},
      {"characters the editor refuses from the keyboard are dropped", "caf\xc3\xa9!", "caf!"},
      {"a long line wraps as typing wraps it",
       "The quick brown fox jumps over the lazy dog and keeps on running far away.",
       "The quick brown fox jumps over the lazy dog and keeps on running far away."},
      {"overtype over what is there", "xyz\n\n\nend", "xyz\n\n\nend"},
  };
  for (const auto& c : cases) {
    std::vector<Tone> pasted_tones, keyed_tones;
    const std::string pasted = MemoAfter({Step::Paste(c.pasted)}, &pasted_tones);
    const std::string keyed = MemoAfter(Typed(c.keyed), &keyed_tones);
    EXPECT_EQ(pasted, keyed) << c.what;
    EXPECT_NE(pasted, Memo("")) << c.what;
    EXPECT_EQ(pasted_tones, keyed_tones) << c.what;
  }
}

TEST(PasteInTheEditor, SoundsAtMostOneToneHoweverMuchItRefuses) {
  // Twenty line ends: ENTER on line 18 beeps, as keys it would beep three times.
  std::vector<Tone> tones;
  const std::string memo = MemoAfter({Step::Paste(std::string(20, '\n') + "x")}, &tones);
  EXPECT_EQ(tones, (std::vector<Tone>{rig::kBeep}));
  EXPECT_EQ(memo, Memo("")) << "the paste ended at the line end after line 18";
  // Far more text than the editor holds: the rest is refused as keys refuse it, silently.
  tones.clear();
  const std::string long_text = std::string(3000, 'y');
  EXPECT_EQ(MemoAfter({Step::Paste(long_text)}, &tones), MemoAfter(Typed(long_text)));
  EXPECT_EQ(tones, std::vector<Tone>{});
}

// A paste ends where the memo ends: its lines after the 18th are dropped, not run together
// on the last line, with one tone. Keyed, ENTER on line 18 still only sounds its tone, and
// what follows is typed there.
TEST(PasteInTheEditor, EndsWhereTheMemoEnds) {
  std::string text;
  std::string expected;
  for (int n = 1; n <= 25; ++n) {
    const std::string line = "line " + std::to_string(n) + " of a long paste";
    text += line + "\n";
    if (n <= 18) expected += line + std::string(70 - line.size(), '\0');
  }
  std::vector<Tone> tones;
  const std::string memo = MemoAfter({Step::Paste(text)}, &tones);
  EXPECT_EQ(memo.substr(0, 18 * 70), expected);
  EXPECT_EQ(memo.substr(18 * 70), std::string(18, '\0'));
  EXPECT_EQ(tones, (std::vector<Tone>{rig::kBeep}));

  // Pasted on line 18, the text before the line end is typed and the rest dropped.
  std::vector<Step> to_last_line(17, kEnter);
  to_last_line.push_back(Step::Paste("last\nnever"));
  tones.clear();
  EXPECT_EQ(MemoAfter(to_last_line, &tones).substr(17 * 70, 70), "last" + std::string(66, '\0'));
  EXPECT_EQ(tones, (std::vector<Tone>{rig::kBeep}));

  std::vector<Step> keyed(20, kEnter);
  keyed.push_back(Char('x'));
  tones.clear();
  EXPECT_EQ(MemoAfter(keyed, &tones).substr(17 * 70, 1), "x");
  EXPECT_EQ(tones, (std::vector<Tone>(3, rig::kBeep)));
}

TEST(PasteInTheEditor, IsNoKeyPressForAPendingCtrlQ) {
  // ^Q, a paste, then S: the paste is typed and ^QS still goes to the start of the line.
  const std::string memo =
      MemoAfter({Char('a'), Char('b'), rig::Ctrl('q'), Step::Paste("cd"), Char('s'), Char('Z')});
  EXPECT_EQ(memo, Memo("Zbcd"));
}

// ---- The name field -----------------------------------------------------------------------

TEST(PasteInTheNameField, TypesItsCharactersAndEnterStillComesFromTheUser) {
  Pad pad;
  Machine& m = pad.m;
  // A line end and a tab in the paste do nothing: the field still waits, and it holds
  // eight characters at most.
  m.terminal.add({Char('c'), Step::Paste("ab\r\ncd\tefghijk")});
  m.run();
  EXPECT_EQ(m.screen().text(21, 54, 62), "abcdefgh ");
  EXPECT_EQ(m.speaker.log, (std::vector<Tone>{rig::kBeep})) << "one beep as the field filled";
  pad.expect_memos_untouched();

  Pad then;
  then.m.terminal.add({Char('c'), Step::Paste("new\r"), Char('1'), kEnter, Char('x'), kEsc});
  then.m.run();
  EXPECT_EQ(then.m.dir.read("NEW1.MEM"), Memo("x"));
}

TEST(PasteInTheNameField, RenameTakesAPastedName) {
  Pad pad;
  pad.m.terminal.add({Char('r'), kEnter, Step::Paste("zulu\n"), kEnter});
  pad.m.run();
  EXPECT_EQ(pad.m.dir.list(), (std::vector<std::string>{"BRAVO.MEM", "XRPARM.OVL", "ZULU.MEM"}));
  EXPECT_EQ(pad.m.dir.read("ZULU.MEM"), Memo("Alpha text"));
}

// ---- Every other screen ignores it --------------------------------------------------------

TEST(PasteElsewhere, IsIgnoredWithoutAToneAndNothingChanges) {
  // Each screen, reached by keys, then a paste that as keys would act there, then one key
  // that shows the screen still waits as before.
  const struct {
    const char* what;
    std::vector<Step> to;  // from the memo pad
    std::string paste;
    Step then;
    const char* row1;  // what row 1 shows at the end
  } cases[] = {
      {"memo pad: Done and a line end would delete", {}, "Done\r", Char('z'), "AEROSCRIBBLE"},
      {"memo pad: q would quit", {}, "quit", Char('z'), "AEROSCRIBBLE"},
      {"home screen: d would end the program", {kEsc}, "dos\r", Char('z'), "AEROSCRIBBLE HELP"},
      {"help prompt: x would end the program",
       {kEsc, Char('h')},
       "xq",
       Char('k'),
       "AEROSCRIBBLE HELP"},
      {"select list: a line end would open a memo",
       {Char('s')},
       "\r",
       kDown,
       " System Operating Notes "},
      {"delete list: a line end would delete", {Char('d')}, "\r\n", kDown, nullptr},
      {"rename list: a line end would choose", {Char('r')}, "\r", kDown, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pad pad;
    Machine& m = pad.m;
    m.terminal.add(c.to);
    m.terminal.add({Step::Paste(c.paste), c.then});
    const std::vector<Step> keys_only = [&] {
      std::vector<Step> steps = kToMemoPad;
      steps.insert(steps.end(), c.to.begin(), c.to.end());
      steps.push_back(c.then);
      return steps;
    }();
    const RunResult result = m.run();
    EXPECT_EQ(result.end, RunResult::End::ScriptEnded) << "the program went on";
    EXPECT_TRUE(m.speaker.log.empty()) << rig::ToneText(m.speaker.log);
    pad.expect_memos_untouched();
    if (c.row1 != nullptr) {
      EXPECT_EQ(m.row(1), rig::Centered(c.row1));
    }

    // The same screen as without the paste.
    Pad plain;
    plain.m.terminal.add(std::vector<Step>(keys_only.begin() + 3, keys_only.end()));
    plain.m.run();
    EXPECT_EQ(m.screen(), plain.m.screen());
  }
}

TEST(PasteElsewhere, APasteIgnoredOnAMenuIsNotTypedIntoTheNextEditor) {
  Pad pad;
  pad.m.terminal.add({Step::Paste("pasted on the menu"), Char('s'), kEnter, kEsc});
  pad.m.run();
  pad.expect_memos_untouched();
}

}  // namespace
}  // namespace aero
