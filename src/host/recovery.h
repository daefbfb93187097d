// Recovery copies: where the text of a file goes when it cannot be saved into the file.
//
// A copy is the file's 1278-byte image, in a new file of the recovery directory,
// $XDG_STATE_HOME/aeroscribble (~/.local/state/aeroscribble when that is unset or not an
// absolute path), named after the file and the local time: MEMO1.MEM-20261224-150312, with
// "-2", "-3", ... added when that name is taken. Copies are made with mode 0600, their
// directories with 0700.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/names.h"
#include "seams/environment.h"

namespace aero::host {

// The recovery directory as the settings give it; empty when neither XDG_STATE_HOME nor HOME
// is an absolute path.
std::filesystem::path RecoveryDirectory(const Environment& env);

// Where texts go when the recovery directory cannot take them: $TMPDIR/aeroscribble-UID, or
// /tmp/aeroscribble-UID when TMPDIR is not an absolute path.
std::filesystem::path FallbackDirectory(const Environment& env);

// Writes image to a new copy in dir (made when missing), flushed to the disk. 0 and the
// copy's path, or the errno of the failure (nothing of a failed copy is left behind).
int WriteRecoveryCopy(const std::filesystem::path& dir, std::string_view name,
                      std::span<const uint8_t> image, std::string& path);

// --- After a crash ---
//
// While an editor is open its text image is registered here, so that a crash handler can
// keep it. RegisterCrashText prepares everything (paths, names, messages) beforehand;
// WriteCrashRecovery then calls only async-signal-safe functions (clock_gettime, mkdir,
// lstat, geteuid, open, write, fsync, close, rename, unlink).

// Registers image (size bytes, which must stay valid until UnregisterCrashText) as the text
// of name, to be kept as its unsaved record at record (the history's, its folder made; empty
// when there is none), or when that cannot take it in $TMPDIR/aeroscribble-UID (/tmp without
// TMPDIR). file is the file's host path, for the restore command the report names. With
// original (size bytes as well, the text as the file holds it) a text still equal to it is
// not kept.
// When record is empty, record_place and record_error say where it could not be prepared and
// why, for the report.
void RegisterCrashText(const std::filesystem::path& record, const std::filesystem::path& file,
                       std::string_view name, const uint8_t* image, size_t size,
                       const uint8_t* original = nullptr,
                       const std::filesystem::path& record_place = {}, int record_error = 0);
void UnregisterCrashText();

// For a signal handler: writes the registered text to its record (or a recovery copy). Does
// nothing when no text is registered or it is unchanged; safe to call more than once.
void WriteCrashRecovery() noexcept;

// The path of what the last WriteCrashRecovery wrote, or nullptr.
const char* CrashRecoveryPath() noexcept;

// For a signal handler, after the terminal is restored: one line on standard error, when
// WriteCrashRecovery had a text to keep: where it is and the command that restores it, or
// that it could not be kept, with the reason for each place tried.
void ReportCrashRecovery() noexcept;

// A path as a shell reads it back: as it is when it holds only letters, digits and "/._-+",
// else in single quotes.
std::string ShellQuoted(const std::string& path);

}  // namespace aero::host
