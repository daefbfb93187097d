// XRPARM.OVL on arbitrary bytes: the reader either fills the shared state or raises one of
// its failures, and the program started on the same file shows either its home screen or
// the error trap's screen. Nothing is written to the file or beside it.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/startup.h"

using namespace aero;

namespace {

bool IsReaderFailure(int16_t code) {
  // 62 fewer than eight items, 6 a number past 16 bits, 57 a read that failed.
  return code == 62 || code == 6 || code == 57;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);

  rig::Machine m;
  m.dir.write("XRPARM.OVL", file);
  int16_t raised = 0;
  try {
    ReadConfiguration(m.app);
  } catch (const RaisedError& e) {
    raised = NumberOf(e.code);
    AERO_FUZZ_CHECK(IsReaderFailure(raised), "ReadConfiguration raised " + std::to_string(raised));
  }
  const SharedState read = m.app.state;

  // The whole program on the same file, with no key: it waits on its home screen or has
  // ended through the error trap.
  rig::Machine run;
  run.dir.write("XRPARM.OVL", file);
  const rig::RunResult r = run.run();
  AERO_FUZZ_CHECK(r.end != rig::RunResult::End::HandedOver, "handed over without a key");
  const bool colours_ok =
      read.ForeColor >= 0 && read.ForeColor <= 31 && read.BackColor >= 0 && read.BackColor <= 15;
  if (raised == 0 && colours_ok) {
    AERO_FUZZ_CHECK(r.end == rig::RunResult::End::ScriptEnded,
                    "a good file did not reach the menu");
    AERO_FUZZ_CHECK(run.row(1) == rig::Centered("AEROSCRIBBLE HELP"), "home screen title");
    AERO_FUZZ_CHECK(
        run.app.state.BannerText == read.BannerText && run.app.state.DataPath == read.DataPath,
        "the run read other settings");
  } else {
    const int16_t code = raised != 0 ? raised : 5;
    AERO_FUZZ_CHECK(r.end == rig::RunResult::End::Exit && r.status == 0, "no exit after a failure");
    AERO_FUZZ_CHECK(run.screen().text(12, 35, 45) == "USER ERROR ",
                    "no USER ERROR screen for code " + std::to_string(code));
    AERO_FUZZ_CHECK(run.screen().text(12, 46, 51).find(std::to_string(code)) != std::string::npos,
                    "USER ERROR shows another code than " + std::to_string(code));
  }
  AERO_FUZZ_CHECK(run.dir.list() == std::vector<std::string>{"XRPARM.OVL"}, "a file appeared");
  AERO_FUZZ_CHECK(run.dir.read("XRPARM.OVL") == file, "XRPARM.OVL changed");
  return 0;
}
