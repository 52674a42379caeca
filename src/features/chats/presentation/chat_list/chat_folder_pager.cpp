/*
 * Decides which folder page to report as the filter and which moves the page view should make,
 * without touching the view itself. A changed page goes out through _report, the owner answers by
 * setting the selected filter, and selectedChanged recognises that echo by _reported or _target
 * and so starts no second move. _moves numbers the moves: raising it makes earlier generations
 * stale. The controller wraps these rules for QML and turns their results into signals.
 */
#include "features/chats/presentation/chat_list/chat_folder_pager.h"

#include <cmath>

namespace velmo::chats {

ChatFolderPagerRules::ChatFolderPagerRules(int selected, std::function<void(int)> report)
    : _selected(selected), _report(std::move(report)) {}

void ChatFolderPagerRules::reportCurrentPage(std::optional<double> currentPage) {
  // Rounds to the nearest page, so 1.4 gives 1 and 1.6 gives 2. With no page yet the selected one
  // is used, and nothing is reported.
  const int page = int(std::lround(currentPage.value_or(_selected)));
  // Set before the callback, which may lead straight back into selectedChanged.
  _reported = page;
  if (page != _selected && _report) _report(page);
}

std::optional<ChatFolderPagerRules::Move> ChatFolderPagerRules::selectFilter(int filter,
                                                                            std::optional<double> currentPage,
                                                                            bool attached, int durationMs) {
  _reported.reset();
  std::optional<Move> move = moveTo(filter, currentPage, attached, durationMs);
  if (_report) _report(filter);
  return move;
}

std::optional<ChatFolderPagerRules::Move> ChatFolderPagerRules::moveTo(int filter, std::optional<double> currentPage,
                                                                      bool attached, int durationMs) {
  if (!attached) return std::nullopt;
  const int generation = ++_moves;
  _target = filter;
  const double from = currentPage.value_or(filter);
  // An unknown position counts as already there, so it becomes a jump, as do a zero duration and a
  // distance below 0.0001.
  if (durationMs != 0 && std::abs(from - filter) >= 0.0001) return Move{generation, filter, true, durationMs};
  _target.reset();
  return Move{generation, filter, false, 0};
}

void ChatFolderPagerRules::moveFinished(int generation) {
  if (generation == _moves) _target.reset();
}

void ChatFolderPagerRules::selectPage(int page) {
  // On an animated move from 0 to 2, page 1 passes by and is ignored; page 2 matches the target
  // and is reported.
  if (_target && page != *_target) return;
  _target.reset();
  _reported = page;
  if (_report) _report(page);
}

void ChatFolderPagerRules::userScrollStarted(std::optional<double> currentPage) {
  _target.reset();
  ++_moves;
  reportCurrentPage(currentPage);
}

bool ChatFolderPagerRules::startStripDrag(std::optional<double> currentPage, bool attached, bool pagingEnabled) {
  if (!attached || !pagingEnabled) return false;
  _target.reset();
  // Makes a running or deferred move stale, so its end cannot clear a later target.
  ++_moves;
  reportCurrentPage(currentPage);
  return true;
}

std::optional<int> ChatFolderPagerRules::selectedChanged(int filter) {
  _selected = filter;
  if (filter == _reported || filter == _target) {
    // The report is used up by its echo, so a later outside change to the same filter is not
    // mistaken for it.
    _reported.reset();
    return std::nullopt;
  }
  const int generation = ++_moves;
  _target = filter;
  return generation;
}

ChatFolderPagerController::ChatFolderPagerController(QObject* parent)
    : QObject(parent), _rules(0, [this](int filter) { emit filterReported(filter); }) {}

void ChatFolderPagerController::setSelected(int filter) {
  if (filter == _rules.selected()) return;
  const std::optional<int> deferred = _rules.selectedChanged(filter);
  // Sent before deferredMove, so the view already reads the new filter when it schedules the move.
  emit selectedChanged();
  if (deferred) emit deferredMove(*deferred);
}

void ChatFolderPagerController::emitMove(const std::optional<ChatFolderPagerRules::Move>& move) {
  if (move) emit this->move(move->generation, move->page, move->animate, move->durationMs);
}

void ChatFolderPagerController::selectFilter(int filter, double currentPage, bool attached, int durationMs) {
  emitMove(_rules.selectFilter(filter, page(currentPage), attached, durationMs));
}

void ChatFolderPagerController::moveTo(int filter, double currentPage, bool attached, int durationMs) {
  emitMove(_rules.moveTo(filter, page(currentPage), attached, durationMs));
}

}  // namespace velmo::chats

#include "moc_chat_folder_pager.cpp"
