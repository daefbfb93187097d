/*
 * Lays the items out, then reads keys until one is chosen or ESC is pressed. Each item's place is
 * worked out once and kept, so that a move only rewrites the item left and the item reached. A hot
 * letter returns its item at once, without moving the bar. Items count from 1, which leaves 0 free
 * for ESC and for no match.
 */
#include "widgets/menu_bar.h"

#include <string_view>

#include "pc/names.h"
#include "pc/pc_keys.h"
#include "widgets/text_placement.h"

namespace aero {

namespace {

constexpr std::string_view kHelpLine = "Use TAB Key or SPACE Bar to Select - RETurn to Choose";

std::string_view DropLeadingBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// An item answers to a key when its first two characters, leading blanks dropped, are the
// key's character: " Help " answers to h and H, while "Help" (whose first two characters
// are "He") answers to nothing. Returns the first such item, or 0.
int HotItem(const std::vector<std::string>& Items, int n, uint8_t ch) {
  // A key without a character must not match an item.
  if (ch == 0) return 0;
  const std::string key(1, pc::AsciiUpper(static_cast<char>(ch)));
  const std::string_view k = DropLeadingBlanks(key);
  for (int i = 1; i <= n; ++i) {
    // Only the key is raised to upper case, so an item answers only if its own letter is a
    // capital: " help " does not answer to h.
    std::string_view head = std::string_view(Items[i]).substr(0, 2);
    if (DropLeadingBlanks(head) == k) return i;
  }
  return 0;
}

}  // namespace

int MenuBar(Console& console, Keyboard& keyboard, const std::vector<std::string>& Items,
            const MenuBarOptions& options) {
  PrintCentered(console, 24, kHelpLine);
  const int n = Items.empty() ? 0 : static_cast<int>(Items.size()) - 1;
  const int per_row = options.PerRow.value_or(n);
  const uint8_t normal = options.NormalAttr, highlight = options.HighlightAttr;
  int column = options.Column == 1 ? 2 : options.Column;  // where the first item starts
  if (!options.Prompt.empty()) {
    console.WriteText(options.Prompt, options.Row, column - 1, options.PromptAttr);
    column += static_cast<int>(options.Prompt.size());
  }

  // One slot more than there are items, so that these share the index of Items; slot 0 stays
  // unused.
  std::vector<int> item_row(n + 1), item_col(n + 1);
  int row = options.Row, x = column;
  for (int i = 1; i <= n; ++i) {
    // True for one item only, so there is never a third row: with PerRow 3, items 4 and 5 both go
    // on the second.
    if (i == per_row + 1) {
      ++row;
      x = column;
    }
    item_row[i] = row;
    item_col[i] = x - 1;
    console.WriteText(Items[i], item_row[i], item_col[i], normal);
    // The extra 1 leaves a blank cell between items: from x = 2, an item of 5 characters fills
    // columns 1 to 5 and the next starts at 7.
    x += static_cast<int>(Items[i].size()) + 1;
  }
  auto paint = [&](int i, uint8_t attr) {
    if (i >= 1 && i <= n) console.WriteText(Items[i], item_row[i], item_col[i], attr);
  };

  int current = 1, previous = 1;
  paint(current, highlight);
  auto move_to = [&](int next) {
    if (n == 0) return;
    // Wraps at both ends: past the last item comes the first, and before the first the last.
    current = next > n ? 1 : next < 1 ? n : next;
    // The old item is painted first, so that a bar of one item ends highlighted.
    paint(previous, normal);
    paint(current, highlight);
    previous = current;
  };

  for (;;) {
    if (n > 0) {
      console.SetFocus(item_row[current], item_col[current],
                       static_cast<int>(Items[current].size()));
    }
    const Key key = keyboard.WaitKey();
    if (key.ch == pc::kEnter) return current;
    if (key.ch == pc::kEsc) return 0;
    if (key.ch == pc::kSpace || key.ch == pc::kTab) {
      move_to(current + 1);
    } else if (key.scan == pc::scan::kDel || key.ch == pc::kBackspace) {
      move_to(current - 1);
    } else if (key.ch == '?') {
      return current;
    } else if (int hot = HotItem(Items, n, key.ch); hot != 0) {
      return hot;
    }
  }
}

}  // namespace aero
