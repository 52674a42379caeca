#pragma once

// The rules of the mobile folder pager: three pages, one per filter (all, unread, work), that
// follow the catalog's filter and report the page the user settles on. The view owns the page
// view and its animation; these rules decide what to report and where to move, and number the
// moves so that a superseded move (a newer move, a drag, a tab tap) leaves the target alone when
// its animation ends.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace velmo::chats {

class ChatFolderPagerRules {
 public:
  // A move of the page view to `page`: animated (over `durationMs`) or a jump. The view reports
  // the end of an animated move with moveFinished(generation).
  struct Move {
    int generation = 0;
    int page = 0;
    bool animate = false;
    int durationMs = 0;
  };

  // `report` receives the filter index the pager settled on (the pane's setFilter).
  ChatFolderPagerRules(int selected, std::function<void(int)> report);

  int selected() const { return _selected; }
  std::optional<int> targetPage() const { return _target; }
  std::optional<int> reportedPage() const { return _reported; }
  int moveCounter() const { return _moves; }

  // A tab tapped: moves there and reports it at once.
  std::optional<Move> selectFilter(int filter, std::optional<double> currentPage, bool attached, int durationMs);
  // Moves to `filter`'s page (only while the page view is attached).
  std::optional<Move> moveTo(int filter, std::optional<double> currentPage, bool attached, int durationMs);
  void moveFinished(int generation);
  // The page view settled on `page`; a page passed during a move is ignored.
  void selectPage(int page);
  // The user started to drag the page view itself.
  void userScrollStarted(std::optional<double> currentPage);
  // A drag of the filter strip starts: true when the strip may drag the pages (attached, paging).
  bool startStripDrag(std::optional<double> currentPage, bool attached, bool pagingEnabled);
  // The filter changed elsewhere, or by this pager's own report: returns the generation of a move
  // to run after the current frame (through deferredMoveDue), or none.
  std::optional<int> selectedChanged(int filter);
  // Whether the deferred move of `generation` still stands.
  bool deferredMoveDue(int generation) const { return generation == _moves; }

 private:
  void reportCurrentPage(std::optional<double> currentPage);

  int _selected = 0;
  std::function<void(int)> _report;
  std::optional<int> _target;
  std::optional<int> _reported;
  int _moves = 0;
};

// The rules for the QML pager. Pages are given as the page view's current page (negative: none
// yet); a move comes back through `move`, a report through `filterReported`.
class ChatFolderPagerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)
  Q_PROPERTY(bool pagingEnabled MEMBER _paging NOTIFY pagingEnabledChanged)

 public:
  explicit ChatFolderPagerController(QObject* parent = nullptr);

  int selected() const { return _rules.selected(); }
  void setSelected(int filter);

  Q_INVOKABLE void selectFilter(int filter, double currentPage, bool attached, int durationMs);
  Q_INVOKABLE void moveTo(int filter, double currentPage, bool attached, int durationMs);
  Q_INVOKABLE void moveFinished(int generation) { _rules.moveFinished(generation); }
  Q_INVOKABLE void selectPage(int page) { _rules.selectPage(page); }
  Q_INVOKABLE void userScrollStarted(double currentPage) { _rules.userScrollStarted(page(currentPage)); }
  Q_INVOKABLE bool startStripDrag(double currentPage, bool attached) {
    return _rules.startStripDrag(page(currentPage), attached, _paging);
  }
  Q_INVOKABLE bool deferredMoveDue(int generation) const { return _rules.deferredMoveDue(generation); }

 signals:
  void selectedChanged();
  void pagingEnabledChanged();
  // The page the pager settled on, to pass to the catalog as its filter.
  void filterReported(int filter);
  void move(int generation, int page, bool animate, int durationMs);
  // The filter changed elsewhere: after this frame, when deferredMoveDue(generation), move to the
  // selected filter.
  void deferredMove(int generation);

 private:
  static std::optional<double> page(double currentPage) {
    return currentPage < 0 ? std::nullopt : std::optional<double>(currentPage);
  }
  void emitMove(const std::optional<ChatFolderPagerRules::Move>& move);

  ChatFolderPagerRules _rules;
  bool _paging = true;
};

}  // namespace velmo::chats
