/*
 * Takes a save through its steps and hands back a failing step's code; the old bytes read first
 * serve as tail, history entry and the copy that undoes a write in place.
 */
#include "store/save_order.h"

#include <algorithm>

#include "pc/dos_errors.h"

namespace aero::store {

int SaveInOrder(SaveSteps& steps, std::span<const uint8_t> image, const FileStamp& loaded,
                bool keep_tail) {
  FileStamp now;
  int names = 1;
  std::vector<uint8_t> old;
  if (int code = steps.read_old(now, names, old)) return code;
  if (now != loaded) return dos::kChanged;
  std::vector<uint8_t> bytes(image.begin(), image.end());
  // An image of 100 bytes over a file of 130 keeps old bytes 100 to 129.
  if (keep_tail && old.size() > image.size()) {
    bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(image.size()), old.end());
  }
  // A file of nothing but NUL bytes (a memo just made) holds nothing to keep.
  const bool changed = !std::ranges::equal(bytes, old) &&
                       !std::all_of(old.begin(), old.end(), [](uint8_t b) { return b == 0; });
  // An empty old file makes no entry either: all_of is true of no bytes.
  if (changed) {
    if (int code = steps.keep_old(old)) return code;
  }
  if (names > 1) return steps.write_in_place(bytes, old);
  if (int code = steps.write_new(bytes)) {
    return code == kInPlace ? steps.write_in_place(bytes, old) : code;
  }
  // The new file exists from here on, so a failed last look must remove it.
  int code = steps.stamp_now(now);
  if (code == 0 && now != loaded) code = dos::kChanged;
  if (code != 0) {
    steps.drop_new();
    return code;
  }
  return steps.put_in_place();
}

}  // namespace aero::store
