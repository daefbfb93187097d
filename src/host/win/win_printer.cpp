/*
 * Prints text either to the end of a file or to the Windows default printer; MakeHostPrinter makes
 * that choice once, from the environment. The file gets the bytes as they are. For a printer, the
 * driver's name decides between sending the bytes raw through the spooler and drawing them as
 * pages with GDI. Printer, file and device handles are opened anew for each call and closed at its
 * end, so a changed default printer counts from the next call on. The ready methods answer failure
 * with false, the print methods with Raise.
 */
#include "host/win/win_printer.h"

#include <winspool.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "host/process_environment.h"
#include "host/win/win_text.h"
#include "pc/cp437.h"
#include "pc/error_codes.h"
#include "pc/pc_types.h"

namespace aero::host {

namespace {

// Printer and device handles, closed when they go.
struct PrinterHandle {
  // Null means nothing to close. The struct must not be copied, as both copies would close the
  // same handle.
  HANDLE h = nullptr;
  ~PrinterHandle() {
    if (h != nullptr) ClosePrinter(h);
  }
};
struct DeviceContext {
  HDC dc = nullptr;
  ~DeviceContext() {
    if (dc != nullptr) DeleteDC(dc);
  }
};

// The file made when missing, at its end. Shared, so that a program that reads the file as it
// grows (a spooler, a viewer) may.
HANDLE OpenForAppend(const std::string& path) {
  HANDLE h = CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A handle that cannot be moved to the end is given up, because writing from the start would
  // overwrite earlier printings.
  if (h != INVALID_HANDLE_VALUE && !SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_END)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// The printer's driver and status (PRINTER_INFO_2); nullopt when it cannot be asked.
struct PrinterState {
  std::wstring driver;
  DWORD status = 0;
  DWORD attributes = 0;
};
std::optional<PrinterState> StateOf(HANDLE printer) {
  DWORD needed = 0;
  // This first call is meant to fail: it only tells how many bytes the answer needs.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  PrinterState state;
  // The name's text lies in the same buffer as the structure, so it is copied before the buffer
  // goes.
  if (info->pDriverName != nullptr) state.driver = info->pDriverName;
  state.status = info->Status;
  state.attributes = info->Attributes;
  return state;
}

// One of these bits is enough to make WinPrinter::ready say no; others, such as printing or busy,
// do not count.
constexpr DWORD kNotReady = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR |
                            PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_OFFLINE |
                            PRINTER_STATUS_PENDING_DELETION | PRINTER_STATUS_NOT_AVAILABLE |
                            PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_DOOR_OPEN;

// Asks for the state afresh, after the failure, to tell an empty paper tray from other faults. A
// printer that cannot be asked counts as a device fault.
[[noreturn]] void Fail(HANDLE printer) {
  const std::optional<PrinterState> state = StateOf(printer);
  Raise(state && (state->status & PRINTER_STATUS_PAPER_OUT) != 0 ? ErrorCode::kOutOfPaper
                                                                 : ErrorCode::kDeviceFault);
}

void PrintRaw(HANDLE printer, std::string_view bytes, const std::wstring& title) {
  DOC_INFO_1W doc{};
  doc.pDocName = const_cast<wchar_t*>(title.c_str());
  doc.pDatatype = const_cast<wchar_t*>(L"RAW");
  if (StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&doc)) == 0) Fail(printer);
  bool ok = StartPagePrinter(printer) != FALSE;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 16));
    // Success with no bytes written counts as a failure, or the loop would not end. Data goes in
    // chunks of up to 65536 bytes: 100000 bytes go as 65536 and 34464.
    ok = WritePrinter(printer, const_cast<char*>(bytes.data() + done), chunk, &wrote) && wrote > 0;
    done += wrote;
  }
  // The call stands left of && so that page and document are closed even after a failed write.
  ok = EndPagePrinter(printer) && ok;
  ok = EndDocPrinter(printer) && ok;
  if (!ok) Fail(printer);
}

void PrintLaidOut(HANDLE printer, const std::wstring& name, std::string_view bytes,
                  const std::wstring& title) {
  DeviceContext page{CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr)};
  if (page.dc == nullptr) Fail(printer);
  // A fixed-pitch font of about 10 points, as a line printer's text is.
  const int height = MulDiv(10, GetDeviceCaps(page.dc, LOGPIXELSY), 72);
  HFONT font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           FIXED_PITCH | FF_MODERN, L"Courier New");
  HGDIOBJ before = SelectObject(page.dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(page.dc, &metrics);
  // At least 1, so that y still moves on if the metrics could not be read and stayed zero.
  const int line = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
  // Half an inch, used at the left, top and bottom.
  const int margin = GetDeviceCaps(page.dc, LOGPIXELSY) / 2;
  const int bottom = GetDeviceCaps(page.dc, VERTRES) - margin;
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = title.c_str();
  bool ok = StartDocW(page.dc, &doc) > 0;
  for (const std::vector<std::wstring>& lines : LaidOutPages(bytes)) {
    if (!ok) break;
    ok = StartPage(page.dc) > 0;
    int y = margin;
    for (const std::wstring& text : lines) {
      if (!ok) break;
      // A page of the printing longer than the paper goes on on the next sheet.
      if (y + line > bottom && y > margin) {
        // With 6600 units of height, a margin of 300 and lines of 94, a sheet takes 63 lines; the
        // 64th would end at 6316, past 6300. Asking for y > margin puts at least one line on each
        // sheet, however tall it is.
        ok = EndPage(page.dc) > 0 && StartPage(page.dc) > 0;
        y = margin;
      }
      if (!text.empty()) TextOutW(page.dc, margin, y, text.data(), static_cast<int>(text.size()));
      y += line;
    }
    ok = EndPage(page.dc) > 0 && ok;
  }
  if (ok) {
    ok = EndDoc(page.dc) > 0;
  } else {
    AbortDoc(page.dc);
  }
  // The old font goes back first, since GDI does not delete one that is still selected. Fail comes
  // last because it does not return, and the font would be left behind.
  SelectObject(page.dc, before);
  DeleteObject(font);
  if (!ok) Fail(printer);
}

}  // namespace

// ---- FilePrinter (host_printer.h)

bool FilePrinter::ready(int port) {
  if (port != 1) return false;
  // Trying the file really opens it, so asking creates a missing file, empty.
  HANDLE h = OpenForAppend(path_);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

void FilePrinter::print(std::string_view bytes, std::string_view /*title*/) {
  HANDLE h = OpenForAppend(path_);
  if (h == INVALID_HANDLE_VALUE) Raise(ErrorCode::kDeviceFault);
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 16));
    ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) && wrote > 0;
    done += wrote;
  }
  // CloseHandle is tested first, so the handle is closed after a failed write too.
  if (!CloseHandle(h) || !ok) Raise(ErrorCode::kDeviceFault);
}

std::unique_ptr<Printer> MakeHostPrinter(Environment env) {
  env = OrProcessEnvironment(std::move(env));
  if (std::optional<std::string> path = env("AEROSCRIBBLE_LPT1"); path && !path->empty()) {
    return std::make_unique<FilePrinter>(*path);
  }
  return std::make_unique<WinPrinter>();
}

// ---- WinPrinter

PrintWay PrintWayOf(std::wstring_view driver) {
  std::wstring lower(driver);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  // The standard driver "Generic / Text Only" passes either test; a driver that passes neither
  // gets drawn pages.
  const bool text = lower.find(L"text only") != std::wstring::npos ||
                    lower.find(L"generic / text") != std::wstring::npos;
  return text ? PrintWay::kRaw : PrintWay::kLaidOut;
}

std::vector<std::vector<std::wstring>> LaidOutPages(std::string_view bytes) {
  // There is a page from the start, so pages.back() is valid throughout, and empty input still
  // gives one blank page.
  std::vector<std::vector<std::wstring>> pages(1);
  std::wstring line;
  size_t column = 0;  // where the next glyph goes: after a CR, over what the line holds
  auto end_line = [&] {
    pages.back().push_back(line);
    line.clear();
    column = 0;
  };
  for (char byte : bytes) {
    const auto b = static_cast<uint8_t>(byte);
    if (b == '\r') {
      column = 0;
    } else if (b == '\n') {
      end_line();
    } else if (b == '\f') {
      // Ends an unfinished line but adds no blank one: "A\fB" gives the pages "A" and "B".
      if (!line.empty()) end_line();
      pages.emplace_back();
    } else {
      const auto glyph = static_cast<wchar_t>(pc::kCp437ToUnicode[b]);
      // column is at most the line's length, and less only after a carriage return: "AB\rC" gives
      // "CB", as C replaces A and B stays.
      if (column < line.size()) {
        line[column] = glyph;
      } else {
        line.push_back(glyph);
      }
      ++column;
    }
  }
  if (!line.empty()) end_line();
  // A form feed at the very end starts no empty sheet.
  if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
  return pages;
}

std::wstring DefaultPrinterName() {
  DWORD size = 0;
  // The size told here counts the closing zero, which is cut off again below.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return {};
  name.resize(wcsnlen(name.c_str(), name.size()));
  return name;
}

bool WinPrinter::ready(int port) {
  if (port != 1) return false;
  const std::wstring name = DefaultPrinterName();
  if (name.empty()) return false;
  PrinterHandle printer;
  if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer.h, nullptr)) return false;
  const std::optional<PrinterState> state = StateOf(printer.h);
  // Working offline is an attribute and not a status bit, so it needs its own test. A printer
  // whose state cannot be read is not ready.
  return state && (state->status & kNotReady) == 0 &&
         (state->attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0;
}

void WinPrinter::print(std::string_view bytes, std::string_view title) {
  const std::wstring name = DefaultPrinterName();
  if (name.empty()) Raise(ErrorCode::kDeviceFault);
  PrinterHandle printer;
  if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer.h, nullptr)) {
    Raise(ErrorCode::kDeviceFault);
  }
  const std::wstring doc = WideOf(title.empty() ? std::string_view("memo") : title);
  const std::optional<PrinterState> state = StateOf(printer.h);
  if (state && PrintWayOf(state->driver) == PrintWay::kRaw) {
    PrintRaw(printer.h, bytes, doc);
  } else {
    // Also taken when the state cannot be read. This way opens its own device context by name and
    // uses the handle only to explain a failure.
    PrintLaidOut(printer.h, name, bytes, doc);
  }
}

}  // namespace aero::host
