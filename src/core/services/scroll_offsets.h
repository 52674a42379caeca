#pragma once

// Scroll offsets remembered for the signed-in session: a list that is built again (a route shown
// anew, a chat opened again) starts where the reader left it. Keys name the list ("timeline-" and
// a chat id, "interface-preview-scroll"); values are the list's own offsets in logical pixels.
// An offset may belong to an owner (the page that shows the list): it is then found only while
// that owner lives, so a page opened again later starts at the top. Nothing is written to disk.

#include "core/state/provider.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::services {

class ScrollOffsets {
 public:
  using Owner = std::shared_ptr<const void>;

  std::optional<double> read(const QString& key, const Owner& owner = {}) const;
  void write(const QString& key, double offset, const Owner& owner = {});
  void forget(const QString& key);

 private:
  struct Entry {
    std::weak_ptr<const void> owner;
    bool owned = false;
    double offset = 0;
  };
  static bool sameOwner(const Entry& entry, const Owner& owner);
  QHash<QString, Entry> _entries;
};

// One map per session: rebuilt empty whenever the session changes.
extern const state::Provider<std::shared_ptr<ScrollOffsets>> scrollOffsetsProvider;

}  // namespace velmo::services
