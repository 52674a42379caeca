#include "core/errors/errors.h"

#include <QLoggingCategory>
#include <QMutex>

#include <typeinfo>

Q_LOGGING_CATEGORY(lcVelmoErrors, "velmo.errors")

namespace velmo {
namespace {

QMutex& sinkMutex() {
  static QMutex mutex;
  return mutex;
}

ErrorReporter::Sink& currentSink() {
  static ErrorReporter::Sink sink;
  return sink;
}

}  // namespace

QString errorTypeName(const std::exception& error) {
  if (dynamic_cast<const FormatError*>(&error)) return QStringLiteral("FormatError");
  if (dynamic_cast<const StateError*>(&error)) return QStringLiteral("StateError");
  if (dynamic_cast<const ArgumentError*>(&error)) return QStringLiteral("ArgumentError");
  if (dynamic_cast<const FileSystemError*>(&error)) return QStringLiteral("FileSystemError");
  if (dynamic_cast<const UnsupportedError*>(&error)) return QStringLiteral("UnsupportedError");
  return QString::fromLatin1(typeid(error).name());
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

ScopedErrorCapture::~ScopedErrorCapture() { ErrorReporter::setSink(std::move(_previous)); }

}  // namespace velmo
