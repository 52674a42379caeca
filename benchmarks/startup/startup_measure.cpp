// Start-up measure: how long an executable takes from its start until its first top-level window
// is mapped on the X display, against a minimal Qt Quick window started the same way. The runs
// alternate (anchor, program, anchor, program, ...) so that a machine that gets busier or quieter
// meanwhile weighs on both alike; the report gives both medians and their ratio.
//
//   velmo_startup_measure [--runs N] <anchor executable> <program executable> [program arguments...]
//
// Run it on an X display of its own (scripts/measure-startup starts one with Xvfb). Each started
// process is killed once its window is mapped, or after 20 s.
#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class Display {
 public:
  Display() : _connection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(_connection)) {
      std::fprintf(stderr, "No X display (is DISPLAY set?)\n");
      std::exit(2);
    }
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_connection);
  }
  ~Display() { xcb_disconnect(_connection); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Drops events left over from an earlier run.
  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) std::free(event);
  }

  // Waits until a child of the root window is mapped; false after the deadline.
  bool waitForMap(Clock::time_point deadline) {
    const int fd = xcb_get_file_descriptor(_connection);
    while (Clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd waiting{fd, POLLIN, 0};
      ::poll(&waiting, 1, int(std::max<long long>(left, 1)));
    }
    return false;
  }

 private:
  xcb_connection_t* _connection;
  xcb_window_t _root;
};

// Milliseconds from the start of the process to its first mapped window, or none.
std::optional<double> timeToFirstWindow(Display& display, const std::vector<std::string>& command) {
  display.drain();
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "Could not start %s\n", argv[0]);
    std::exit(2);
  }
  const bool mapped = display.waitForMap(start + std::chrono::seconds(20));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  if (!mapped) return std::nullopt;
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "--runs") == 0) {
    runs = std::max(1, std::atoi(argv[at + 1]));
    at += 2;
  }
  if (argc - at < 2) {
    std::fprintf(stderr, "usage: %s [--runs N] <anchor executable> <program executable> [arguments...]\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> anchor{argv[at]};
  const std::vector<std::string> program(argv + at + 1, argv + argc);

  Display display;
  // One start of each first, not counted: it fills the page cache and the font cache.
  timeToFirstWindow(display, anchor);
  timeToFirstWindow(display, program);
  std::vector<double> anchorMs;
  std::vector<double> programMs;
  for (int i = 0; i < runs; ++i) {
    const std::optional<double> a = timeToFirstWindow(display, anchor);
    const std::optional<double> p = timeToFirstWindow(display, program);
    if (!a || !p) {
      std::fprintf(stderr, "No window within 20 s (%s)\n", !a ? "anchor" : "program");
      return 1;
    }
    anchorMs.push_back(*a);
    programMs.push_back(*p);
    std::printf("run %d: anchor %.1f ms, program %.1f ms\n", i + 1, *a, *p);
  }
  const double a = median(anchorMs);
  const double p = median(programMs);
  std::printf("median of %d: anchor %.1f ms, program %.1f ms, ratio %.2f\n", runs, a, p, p / a);
  return 0;
}
