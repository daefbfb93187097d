// The first parallel printer on Windows: the default Windows printer, or a file or device
// named by AEROSCRIBBLE_LPT1 (FilePrinter and MakeHostPrinter of host_printer.h, defined
// here for Windows). Ports 2 and 3 are never ready.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/host_printer.h"
#include "seams/environment.h"
#include "seams/printer.h"

namespace aero::host {

// How a printing goes to a printer, by its driver: exactly the bytes to a text or generic
// printer (a line printer: "Generic / Text Only" and its kin), laid out as text by the system
// (GDI) on any other.
enum class PrintWay { kRaw, kLaidOut };
PrintWay PrintWayOf(std::wstring_view driver);

// The lines and pages of a printing as a printer that knows no control codes must be given
// them: CR goes back to the start of the line, LF to the next line, a form feed to a new page
// after the line; every other byte is its code page 437 glyph. Each page is its lines.
std::vector<std::vector<std::wstring>> LaidOutPages(std::string_view bytes);

// The default Windows printer (GetDefaultPrinterW), as it is when asked. Ready when there is
// one, it opens, and it is neither paused, offline, in error nor out of paper. Each printing is
// one document named by the title: raw (StartDocPrinterW with the datatype "RAW", then
// WritePrinter) to a text printer, or drawn with GDI in a fixed-pitch font, as many lines to a
// page as the page holds. Raises 27 when the printer reports it is out of paper, 25 for any
// other failure (no printer, a refused document).
class WinPrinter final : public Printer {
 public:
  bool ready(int port) override;
  void print(std::string_view bytes, std::string_view title) override;
};

// The default printer's name; empty when there is none.
std::wstring DefaultPrinterName();

}  // namespace aero::host
