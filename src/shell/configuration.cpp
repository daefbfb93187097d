#include <array>
#include <cstdint>
#include <string>

#include "pc/dos_errors.h"
#include "shell/startup.h"

namespace aero {

namespace {

// Sequential text input of one file: the items of a comma- and line-separated list.
class ItemReader {
 public:
  ItemReader(Files& files, std::string_view name) : files_(files) {
    int16_t error = 0;
    files_.FileOpen(name, 0, 0, handle_, error);
    if (error != 0) Raise(OpenFailureCode(error));
  }
  ~ItemReader() { files_.FileClose(handle_); }
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  std::string ReadString() {
    SkipBlanks();
    if (AtEnd()) Raise(ErrorCode::kInputPastEnd);
    std::string value;
    if (Peek() == '"') {
      Next();
      // A quoted string keeps commas; it ends at the closing quote or the line's end.
      while (!AtEnd() && Peek() != '"' && !IsLineEnd(Peek())) value.push_back(Next());
      if (!AtEnd() && Peek() == '"') Next();
      SkipToDelimiter();
    } else {
      while (!AtEnd() && Peek() != ',' && !IsLineEnd(Peek())) value.push_back(Next());
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
    EndItem();
    return value;
  }

  // A decimal integer; it ends at a blank as well. A non-numeric item gives the value of
  // its leading sign and digits, 0 when there are none. Beyond 16 bits raises 6.
  int16_t ReadNumber() {
    SkipBlanks();
    if (AtEnd()) Raise(ErrorCode::kInputPastEnd);
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') negative = Next() == '-';
    int32_t value = 0;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      value = value * 10 + (Next() - '0');
      if (value > 32768) Raise(ErrorCode::kOverflow);
    }
    if (negative) value = -value;
    if (value > 32767 || value < -32768) Raise(ErrorCode::kOverflow);
    while (!AtEnd() && Peek() != ',' && Peek() != ' ' && Peek() != '\t' && !IsLineEnd(Peek()))
      Next();
    SkipBlanks();
    if (!AtEnd() && (Peek() == ',' || IsLineEnd(Peek()))) EndItem();
    return static_cast<int16_t>(value);
  }

 private:
  static ErrorCode OpenFailureCode(int16_t dos_error) {
    switch (dos_error) {
      case dos::kNotFound:
        return ErrorCode::kFileNotFound;
      case dos::kPathNotFound:
        return ErrorCode::kPathNotFound;
      case dos::kNoHandles:
        return ErrorCode::kTooManyFiles;
      case dos::kAccessDenied:
        return ErrorCode::kPathFileAccessError;
      default:
        return ErrorCode::kDeviceIoError;
    }
  }
  static bool IsLineEnd(char ch) { return ch == '\r' || ch == '\n'; }

  bool AtEnd() {
    if (pos_ < len_) return false;
    if (eof_) return true;
    int16_t bytes = 0, error = 0;
    files_.FileReadBlock(handle_, std::span<uint8_t>(buffer_), static_cast<int16_t>(buffer_.size()),
                         bytes, error);
    if (error > 0) Raise(ErrorCode::kDeviceIoError);
    len_ = bytes;
    pos_ = 0;
    if (bytes < static_cast<int16_t>(buffer_.size())) eof_ = true;
    return len_ == 0;
  }
  char Peek() { return static_cast<char>(buffer_[pos_]); }
  char Next() { return static_cast<char>(buffer_[pos_++]); }
  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) Next();
  }
  void SkipToDelimiter() {
    while (!AtEnd() && Peek() != ',' && !IsLineEnd(Peek())) Next();
  }
  // Consumes the item's delimiter: a comma, or a line end (CR, LF or CR LF).
  void EndItem() {
    if (AtEnd()) return;
    char ch = Next();
    if (ch == '\r' && !AtEnd() && Peek() == '\n') Next();
  }

  Files& files_;
  int16_t handle_ = 0;
  std::array<uint8_t, 4096> buffer_{};
  int len_ = 0;
  int pos_ = 0;
  bool eof_ = false;
};

}  // namespace

void ReadConfiguration(App& app) {
  SharedState& s = app.state;
  bool colours_read = false;
  try {
    ItemReader input(app.files, "XRPARM.OVL");
    s.DataPath = input.ReadString();
    for (int item = 2; item <= 4; ++item) input.ReadString();
    s.BannerText = input.ReadString();
    s.ForeColor = input.ReadNumber();
    s.BackColor = input.ReadNumber();
    colours_read = true;
    input.ReadString();
  } catch (const RaisedError&) {
    // Without colours from the file the screens are light grey on black: the start values
    // 0 and 0 would hide every text but the highlighted menu item. A foreground the file did
    // give is kept.
    if (!colours_read && s.ForeColor == 0 && s.BackColor == 0) {
      s.ForeColor = 7;
      s.BackColor = 0;
    }
    throw;
  }
}

std::string ReadDataPath(Files& files) {
  try {
    ItemReader input(files, "XRPARM.OVL");
    return input.ReadString();
  } catch (const RaisedError&) {
    return "";
  }
}

}  // namespace aero
