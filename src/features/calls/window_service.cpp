/*
 * Carries an exception across a window boundary as a kind name and a message. describeFailure
 * picks the kind by catching the rethrown exception, and rethrowFailure picks the exception type
 * by the kind, so the two lists of names must stay in step.
 */
#include "features/calls/window_service.h"

namespace velmo::calls {

MethodFailure describeFailure(std::exception_ptr error) {
  // Handlers are tried in order, so VelmoError has to follow the classes derived from it. `error`
  // must not be null, as std::rethrow_exception requires.
  try {
    std::rethrow_exception(error);
  } catch (const FormatError& e) {
    return {QStringLiteral("format"), e.message()};
  } catch (const ArgumentError& e) {
    return {QStringLiteral("argument"), e.message()};
  } catch (const StateError& e) {
    return {QStringLiteral("state"), e.message()};
  } catch (const UnsupportedError& e) {
    return {QStringLiteral("unsupported"), e.message()};
  } catch (const MissingImplementationError& e) {
    return {QStringLiteral("unimplemented"), e.message()};
  } catch (const TimeoutError& e) {
    return {QStringLiteral("timeout"), e.message()};
  } catch (const VelmoError& e) {
    return {QStringLiteral("error"), e.message()};
  } catch (...) {
    // Foreign exceptions may carry anything in what(): only say that it failed.
    return {QStringLiteral("error"), QStringLiteral("The window could not handle the call")};
  }
}

void rethrowFailure(const MethodFailure& failure) {
  const QString& kind = failure.kind;
  if (kind == QLatin1String("format")) throw FormatError(failure.message);
  if (kind == QLatin1String("argument")) throw ArgumentError(failure.message);
  if (kind == QLatin1String("state")) throw StateError(failure.message);
  if (kind == QLatin1String("unsupported")) throw UnsupportedError(failure.message);
  if (kind == QLatin1String("unimplemented")) throw MissingImplementationError(failure.message);
  if (kind == QLatin1String("timeout")) throw TimeoutError(failure.message);
  // Takes "error" and any name without a branch above.
  throw VelmoError(failure.message);
}

}  // namespace velmo::calls
