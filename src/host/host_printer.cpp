#include "host/host_printer.h"
#include "host/process_environment.h"

// Only for the types, constants and prototypes: libcups itself is opened with dlopen at the
// first readiness check, so a start that never prints does not pay for loading it.
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "pc/cp437.h"
#include "pc/names.h"
#include "pc/pc_types.h"

namespace aero::host {

namespace {

std::optional<std::string> NonEmpty(const Environment& env, const char* name) {
  std::optional<std::string> value = env(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// ---- a file or device

// O_NONBLOCK keeps the open itself from waiting on a device or on a pipe nobody reads.
int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                0666);
}

// ---- CUPS through dlopen

// The libcups calls used here. Each becomes a pointer typed by its public prototype and
// filled by dlsym, so the program is never linked against the library.
// clang-format off
#define AERO_CUPS_CALLS(X)                                                                   \
  X(cupsCancelJob2) X(cupsCreateJob) X(cupsDoRequest) X(cupsEncryption) X(cupsFinishDocument) \
  X(cupsServer) X(cupsSetServer) X(cupsStartDocument) X(cupsUser) X(cupsWriteRequestData)     \
  X(httpAssembleURIf) X(httpClose) X(httpConnect2) X(httpSetTimeout)                          \
  X(ippAddString) X(ippAddStrings) X(ippDelete) X(ippFindAttribute) X(ippGetBoolean)          \
  X(ippGetCount) X(ippGetInteger) X(ippGetStatusCode) X(ippGetString) X(ippNewRequest)        \
  X(ippPort)
// clang-format on

struct CupsApi {
#define AERO_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  AERO_CUPS_CALLS(AERO_CUPS_MEMBER)
#undef AERO_CUPS_MEMBER
};

// The library, loaded once; nullptr when it is missing or lacks a call we need.
const CupsApi* Cups() {
  static const CupsApi* const api = []() -> const CupsApi* {
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return nullptr;
    static CupsApi loaded;
#define AERO_CUPS_RESOLVE(name)                                         \
  loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (loaded.name == nullptr) return nullptr;
    AERO_CUPS_CALLS(AERO_CUPS_RESOLVE)
#undef AERO_CUPS_RESOLVE
    return &loaded;
  }();
  return api;
}

// A readiness check waits this long to connect and then for each answer.
constexpr int kReadyConnectMs = 300;
constexpr double kReadyAnswerSeconds = 0.3;
// A printing has just found the server answering, so it allows a slower answer.
constexpr int kPrintConnectMs = 1000;
constexpr double kPrintAnswerSeconds = 2.0;

// Owns one libcups object and frees it with the library's call for it (Free, a call of
// CupsApi) at the end of its scope; nullptr owns nothing.
template <typename T, auto Free>
class CupsHandle {
 public:
  CupsHandle(const CupsApi& cups, T* handle) : cups_(cups), handle_(handle) {}
  ~CupsHandle() {
    if (handle_ != nullptr) (cups_.*Free)(handle_);
  }
  CupsHandle(const CupsHandle&) = delete;
  CupsHandle& operator=(const CupsHandle&) = delete;
  T* get() const { return handle_; }

 private:
  const CupsApi& cups_;
  T* handle_;
};

using Http = CupsHandle<http_t, &CupsApi::httpClose>;
using IppMessage = CupsHandle<ipp_t, &CupsApi::ippDelete>;

// Without a callback libcups keeps waiting on a server that accepted and went silent.
int GiveUp(http_t*, void*) { return 0; }

// A connection to the server CUPS_SERVER names (or libcups's own default server), with
// every wait bounded; nullptr inside when the server cannot be reached.
std::unique_ptr<Http> Connect(const CupsApi& cups, const Environment& env, int connect_ms,
                              double answer_seconds) {
  std::optional<std::string> server = NonEmpty(env, "CUPS_SERVER");
  cups.cupsSetServer(server ? server->c_str() : nullptr);
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                   cups.cupsEncryption(), 1, connect_ms, nullptr);
  if (http != nullptr) cups.httpSetTimeout(http, answer_seconds, GiveUp, nullptr);
  return std::make_unique<Http>(cups, http);
}

// The Default line of one lpoptions file ("Default name[/instance] options...").
std::optional<std::string> LpoptionsDefault(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, name;
    words >> key >> name;
    if (!name.empty() && pc::EqualIgnoringCase(key, "default")) return name;
  }
  return std::nullopt;
}

// The destination lp would print on, or "" for the server's default.
std::string QueueName(const Environment& env) {
  std::optional<std::string> name = NonEmpty(env, "LPDEST");
  if (!name) {
    name = NonEmpty(env, "PRINTER");
    // libcups ignores PRINTER=lp: many shells set it as a generic default.
    if (name && *name == "lp") name.reset();
  }
  if (!name) {
    if (std::optional<std::string> home = NonEmpty(env, "HOME")) {
      name = LpoptionsDefault(*home + "/.cups/lpoptions");
    }
  }
  if (!name) {
    name = LpoptionsDefault(NonEmpty(env, "CUPS_SERVERROOT").value_or("/etc/cups") + "/lpoptions");
  }
  if (!name) return {};
  // An instance prints on its queue.
  return name->substr(0, name->find('/'));
}

std::string PrinterUri(const CupsApi& cups, const std::string& name) {
  char uri[1024];
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                        "/printers/%s", name.c_str());
  return uri;
}

struct QueueStatus {
  std::string name;
  int state = 0;  // 3 idle, 4 processing, 5 stopped
  bool accepting = false;
  bool out_of_paper = false;
  // A line printer's queue: no driver, or one that takes nothing but raw data. It gets the
  // bytes as they are; any other queue gets them as text for its filters to lay out.
  bool raw = true;
  // Whether a queue with a driver lists plain text among what it takes.
  bool takes_text = true;
};

// The name cupsd gives the make and model of a queue set up without a driver.
constexpr std::string_view kNoDriver = "Local Raw Printer";
constexpr std::string_view kRawFormat = "application/vnd.cups-raw";
// What a job of plain text is sent as: the memo's glyphs in UTF-8.
constexpr const char* kTextFormat = "text/plain; charset=utf-8";

// Reads what kind of queue answered: raw (no driver, or nothing but raw data) or one with a
// driver, and whether that one takes plain text.
void ReadKind(const CupsApi& cups, ipp_t* response, QueueStatus& status) {
  ipp_attribute_t* model = cups.ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
  const char* model_text = model != nullptr ? cups.ippGetString(model, 0, nullptr) : nullptr;
  const bool driver = model_text != nullptr && *model_text != '\0' && model_text != kNoDriver;
  ipp_attribute_t* formats =
      cups.ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE);
  bool only_raw = formats != nullptr;
  bool text = formats == nullptr;
  for (int i = 0; formats != nullptr && i < cups.ippGetCount(formats); ++i) {
    const char* format = cups.ippGetString(formats, i, nullptr);
    std::string_view f = format != nullptr ? format : "";
    // application/octet-stream only asks the server to find out the type.
    if (f != kRawFormat && f != "application/octet-stream") only_raw = false;
    if (f == "text/plain") text = true;
  }
  status.raw = !driver || only_raw;
  status.takes_text = text;
}

// The memo stream as the text a driver's filters lay out: each byte its code page 437
// glyph, as the screens show it, except the carriage returns, line feeds and form feeds,
// which stay the controls they are.
std::string AsUtf8Text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    if (c == '\r' || c == '\n' || c == '\f') {
      text.push_back(c);
    } else {
      pc::AppendUtf8(text, pc::kCp437ToUnicode[static_cast<uint8_t>(c)]);
    }
  }
  return text;
}

// Asks the server about the named queue ("" = its default queue); nullopt when it has no
// such queue or does not answer in time.
std::optional<QueueStatus> AskQueue(const CupsApi& cups, http_t* http, const std::string& name) {
  static const char* const kWanted[] = {
      "printer-name",          "printer-state",          "printer-is-accepting-jobs",
      "printer-state-reasons", "printer-make-and-model", "document-format-supported"};
  ipp_t* request =
      cups.ippNewRequest(name.empty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
  if (!name.empty()) {
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      PrinterUri(cups, name).c_str());
  }
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  IppMessage response(cups, cups.cupsDoRequest(http, request, "/"));
  if (response.get() == nullptr ||
      cups.ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
    return std::nullopt;
  }
  ipp_attribute_t* state = cups.ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  if (state == nullptr) return std::nullopt;
  QueueStatus status;
  status.name = name;
  status.state = cups.ippGetInteger(state, 0);
  if (ipp_attribute_t* accepting =
          cups.ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    status.accepting = cups.ippGetBoolean(accepting, 0) != 0;
  }
  if (ipp_attribute_t* reasons =
          cups.ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < cups.ippGetCount(reasons); ++i) {
      const char* text = cups.ippGetString(reasons, i, nullptr);
      std::string_view reason = text != nullptr ? text : "";
      if (reason.find("media-empty") != std::string_view::npos ||
          reason.find("media-needed") != std::string_view::npos) {
        status.out_of_paper = true;
      }
    }
  }
  ReadKind(cups, response.get(), status);
  if (name.empty()) {
    ipp_attribute_t* found = cups.ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    const char* found_name = found != nullptr ? cups.ippGetString(found, 0, nullptr) : nullptr;
    if (found_name == nullptr) return std::nullopt;
    status.name = found_name;
  }
  return status;
}

}  // namespace

// ---- FilePrinter

bool FilePrinter::ready(int port) {
  if (port != 1) return false;
  int fd = OpenForAppend(path_);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void FilePrinter::print(std::string_view bytes, std::string_view /*title*/) {
  int fd = OpenForAppend(path_);
  if (fd < 0) Raise(ErrorCode::kDeviceFault);
  // The open did not wait; the writes do, as a printer port takes its bytes.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      Raise(ErrorCode::kDeviceFault);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) Raise(ErrorCode::kDeviceFault);
}

// ---- CupsPrinter

CupsPrinter::CupsPrinter(Environment env) : env_(OrProcessEnvironment(std::move(env))) {}

bool CupsPrinter::ready(int port) {
  if (port != 1) return false;
  const CupsApi* cups = Cups();
  if (cups == nullptr) return false;
  std::unique_ptr<Http> http = Connect(*cups, env_, kReadyConnectMs, kReadyAnswerSeconds);
  if (http->get() == nullptr) return false;
  std::optional<QueueStatus> queue = AskQueue(*cups, http->get(), QueueName(env_));
  // A queue with a driver that takes no plain text would refuse the job.
  return queue && queue->accepting && queue->state != IPP_PSTATE_STOPPED &&
         (queue->raw || queue->takes_text);
}

void CupsPrinter::print(std::string_view bytes, std::string_view title) {
  const CupsApi* cups = Cups();
  if (cups == nullptr) Raise(ErrorCode::kDeviceFault);
  std::unique_ptr<Http> http = Connect(*cups, env_, kPrintConnectMs, kPrintAnswerSeconds);
  if (http->get() == nullptr) Raise(ErrorCode::kDeviceFault);
  std::optional<QueueStatus> queue = AskQueue(*cups, http->get(), QueueName(env_));
  if (!queue) Raise(ErrorCode::kDeviceFault);
  if (queue->out_of_paper) Raise(ErrorCode::kOutOfPaper);
  if (!queue->accepting || queue->state == IPP_PSTATE_STOPPED) Raise(ErrorCode::kDeviceFault);

  // A line printer takes the bytes themselves; a driver is given them as text.
  std::string text;
  if (!queue->raw) {
    text = AsUtf8Text(bytes);
    bytes = text;
  }
  const char* format = queue->raw ? CUPS_FORMAT_RAW : kTextFormat;
  const char* name = queue->name.c_str();
  // Named by the memo, so that queues and PDF printers tell the memos apart.
  const std::string job_name = title.empty() ? std::string("memo") : std::string(title);
  int job = cups->cupsCreateJob(http->get(), name, job_name.c_str(), 0, nullptr);
  if (job == 0) Raise(ErrorCode::kDeviceFault);
  if (cups->cupsStartDocument(http->get(), name, job, "memo", format, 1) != HTTP_STATUS_CONTINUE) {
    cups->cupsCancelJob2(http->get(), name, job, 0);
    Raise(ErrorCode::kDeviceFault);
  }
  bool written = bytes.empty() || cups->cupsWriteRequestData(http->get(), bytes.data(),
                                                             bytes.size()) == HTTP_STATUS_CONTINUE;
  // The document is finished even after a failed write: that reads the server's answer
  // and leaves the connection usable for the cancel.
  bool finished = cups->cupsFinishDocument(http->get(), name) <= IPP_STATUS_OK_CONFLICTING;
  if (!written || !finished) {
    cups->cupsCancelJob2(http->get(), name, job, 0);
    Raise(ErrorCode::kDeviceFault);
  }
}

std::unique_ptr<Printer> MakeHostPrinter(Environment env) {
  env = OrProcessEnvironment(std::move(env));
  if (std::optional<std::string> path = NonEmpty(env, "AEROSCRIBBLE_LPT1")) {
    return std::make_unique<FilePrinter>(*path);
  }
  return std::make_unique<CupsPrinter>(std::move(env));
}

}  // namespace aero::host
