// Any bytes as the editor's own clipboard format, which other programs can put on the clipboard
// too: the reader either refuses them (it never throws) or gives a delta that the writer encodes
// and the reader reads back to itself, every character of every text, key and value included.

#include "features/chats/presentation/editor/message_clipboard.h"
#include "fuzz/replay/fuzz_check.h"

#include <cstdint>

namespace editor = velmo::chats::editor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<editor::Delta> delta = editor::decodeClipboardDelta(bytes);
  if (!delta) return 0;
  const QByteArray encoded = editor::encodeClipboardDelta(*delta);
  const std::optional<editor::Delta> again = editor::decodeClipboardDelta(encoded);
  VELMO_FUZZ_CHECK(again.has_value());
  VELMO_FUZZ_CHECK(*again == *delta);
  VELMO_FUZZ_CHECK(editor::encodeClipboardDelta(*again) == encoded);
  return 0;
}
