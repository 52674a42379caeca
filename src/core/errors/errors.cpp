/*
 * Turns exceptions into a context, a type name and a message, and hands them to one process-wide
 * sink, or to the log when none is installed. Both report overloads end in deliver, which reads
 * the sink under the same mutex that setSink takes to swap it. ScopedErrorCapture builds on that
 * swap, keeping the sink it displaced and putting it back when destroyed.
 */
#include "core/errors/errors.h"

#include <QLoggingCategory>
#include <QMutex>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcVelmoErrors, "velmo.errors")

namespace velmo {
namespace {

QMutex& sinkMutex() {
  static QMutex mutex;
  return mutex;
}

// Touch the returned reference only while holding sinkMutex.
ErrorReporter::Sink& currentSink() {
  static ErrorReporter::Sink sink;
  return sink;
}

}  // namespace

QString readableTypeName(const std::type_info& type) {
  int status = -1;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
  const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                         std::free);
  if (status != 0 || !demangled) return QStringLiteral("unknown");
  return QString::fromLatin1(demangled.get());
}

QString errorTypeName(const std::exception& error) {
  // typeid on a reference to a polymorphic type gives the thrown class, not std::exception.
  const QString name = readableTypeName(typeid(error));
  if (!dynamic_cast<const VelmoError*>(&error)) return name;
  // The project's own kinds by their class name alone: what follows the last "::" that is not
  // inside template arguments or a function's parameters.
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == QLatin1Char('<') || c == QLatin1Char('(')) ++depth;
    if (c == QLatin1Char('>') || c == QLatin1Char(')')) --depth;
    // For "velmo::StateError" the match at i = 5 sets start to 7, leaving "StateError"; without
    // any match start stays 0 and the whole name is kept.
    if (depth == 0 && c == QLatin1Char(':') && i + 1 < name.size() && name[i + 1] == QLatin1Char(':')) start = i + 2;
  }
  return name.mid(start);
}

QString errorTypeName(std::exception_ptr error) {
  if (!error) return QStringLiteral("unknown");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorTypeName(e);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

namespace {

void deliver(const ErrorReporter::Report& report) {
  ErrorReporter::Sink sink;
  {
    // Copied under the lock but called after it is released, so a sink may itself report or call
    // setSink without deadlocking.
    QMutexLocker lock(&sinkMutex());
    sink = currentSink();
  }
  if (sink) {
    sink(report);
    return;
  }
  qCWarning(lcVelmoErrors).noquote() << report.context << ":" << report.type << report.message;
}

}  // namespace

void ErrorReporter::report(const std::exception& error, const QString& context) {
  const auto* velmoError = dynamic_cast<const VelmoError*>(&error);
  deliver({context, errorTypeName(error),
           velmoError ? velmoError->message() : QString::fromUtf8(error.what())});
}

void ErrorReporter::report(std::exception_ptr error, const QString& context) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    report(e, context);
  } catch (...) {
    deliver({context, QStringLiteral("unknown"), QStringLiteral("Unknown error")});
  }
}

ErrorReporter::Sink ErrorReporter::setSink(Sink sink) {
  QMutexLocker lock(&sinkMutex());
  auto previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

ScopedErrorCapture::ScopedErrorCapture() {
  _previous = ErrorReporter::setSink([this](const ErrorReporter::Report& r) { _reports.push_back(r); });
}

// Nested captures must end in reverse order, since each restores the sink it found.
ScopedErrorCapture::~ScopedErrorCapture() { ErrorReporter::setSink(std::move(_previous)); }

}  // namespace velmo
