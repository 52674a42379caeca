#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace velmo {

// Base of every typed failure. The message is a fixed English text; screens map the type (and,
// for domain failures, its value) to catalogue texts.
class VelmoError : public std::exception {
 public:
  explicit VelmoError(QString message) : _message(std::move(message)), _utf8(_message.toStdString()) {}
  const QString& message() const noexcept { return _message; }
  const char* what() const noexcept override { return _utf8.c_str(); }

 private:
  QString _message;
  std::string _utf8;
};

// Malformed persisted or received data.
class FormatError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// An operation that the current state does not allow (closed store, disposed controller, ...).
class StateError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// An argument outside what the callee accepts. `name` names the parameter; `value` is a short,
// non-sensitive rendering of the value (never message text).
class ArgumentError : public VelmoError {
 public:
  ArgumentError(QString message, QString name = {}, QString value = {})
      : VelmoError(std::move(message)), _name(std::move(name)), _value(std::move(value)) {}
  const QString& name() const noexcept { return _name; }
  const QString& value() const noexcept { return _value; }

 private:
  QString _name;
  QString _value;
};

// A file or directory operation of the platform failed.
class FileSystemError : public VelmoError {
 public:
  FileSystemError(QString message, QString path = {}) : VelmoError(std::move(message)), _path(std::move(path)) {}
  const QString& path() const noexcept { return _path; }

 private:
  QString _path;
};

// A platform service is not available on this machine (no Secret Service, no window manager, ...).
class UnsupportedError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// The short name of an error's type, as reports and diagnostic lines give it: a kind of this
// project by its own class name ("StateError", "AuthenticationError", "PlayerError", ...), any
// other exception by its full readable name ("std::runtime_error"); never a compiler's mangled
// name. "unknown" for something that is not a std::exception.
QString errorTypeName(const std::exception& error);
// The readable (demangled) name of a type, namespaces included; "unknown" when there is none.
QString readableTypeName(const std::type_info& type);
QString errorTypeName(std::exception_ptr error);

// The one place for failures that no screen shows. It logs the error's message and where it came
// from, never the data that caused it. Tests install a sink to capture reports.
class ErrorReporter {
 public:
  struct Report {
    QString context;   // where the failure came from, e.g. "workspace flush"
    QString type;      // a short type name
    QString message;   // the error's fixed message
  };
  using Sink = std::function<void(const Report&)>;

  static void report(const std::exception& error, const QString& context);
  static void report(std::exception_ptr error, const QString& context);
  // Replaces the sink (an empty sink restores logging); returns the previous sink.
  static Sink setSink(Sink sink);
};

// Installs a capturing sink for the lifetime of the object (tests).
class ScopedErrorCapture {
 public:
  ScopedErrorCapture();
  ~ScopedErrorCapture();
  ScopedErrorCapture(const ScopedErrorCapture&) = delete;
  ScopedErrorCapture& operator=(const ScopedErrorCapture&) = delete;
  const std::vector<ErrorReporter::Report>& reports() const { return _reports; }

 private:
  std::vector<ErrorReporter::Report> _reports;
  ErrorReporter::Sink _previous;
};

}  // namespace velmo
