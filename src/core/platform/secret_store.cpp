#include "core/platform/secret_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define VELMO_SECRET_SERVICE 1
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#include <memory>

namespace velmo::platform {
namespace {

const QString kUnavailable = QStringLiteral("Secure storage is unavailable");
const QString kDenied = QStringLiteral("Secure storage access was denied");
const QString kFailed = QStringLiteral("Secure storage failed");
// GCC 12 cannot compile QStringLiteral inside a coroutine body; the texts used there live here.
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
const QString kBusName = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kNameHasOwner = QStringLiteral("NameHasOwner");
const QString kListActivatableNames = QStringLiteral("ListActivatableNames");

void requireSecretKey(const QString& key) {
  if (key.isEmpty()) throw ArgumentError(QStringLiteral("Secret key must not be empty"), QStringLiteral("key"));
}

// Jobs are deleted from the event loop: the keychain library may still be on its way out of the
// code that emitted `finished` when the awaiting coroutine ends.
struct JobDeleter {
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template <typename J>
JobPtr<J> makeJob(const QString& service, const QString& key) {
  JobPtr<J> job(new J(service));
  job->setAutoDelete(false);
  // The fallback would keep the secret in a plain-text settings file: never.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

QCoro::Task<void> runJob(QKeychain::Job* job) {
  // Catches a job that reports at once, before there is anything to await.
  bool finished = false;
  const auto early = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
  job->start();
  const bool awaiting = !finished;
  QObject::disconnect(early);
  if (awaiting) co_await qCoro(job, &QKeychain::Job::finished);
}

#ifdef VELMO_SECRET_SERVICE
QCoro::Task<QDBusMessage> busCall(QDBusConnection bus, QString method, QVariantList arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kBusName, kBusPath, kBusName, method);
  message.setArguments(arguments);
  auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, 5000));
  // The watcher reports from the event loop even when the reply is already there.
  co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
  co_return watcher->reply();
}
#endif

// Whether a Secret Service can be reached at all: a session bus, and on it the service running
// or at least activatable.
QCoro::Task<bool> secureStorageReachable() {
#ifdef VELMO_SECRET_SERVICE
  const QString& name = kSecretsName;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  // (GCC 12 also fails on braced lists inside a co_await expression.)
  QVariantList ownerArguments;
  ownerArguments.append(name);
  const QDBusMessage owner = co_await busCall(bus, kNameHasOwner, ownerArguments);
  if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
      owner.arguments().constFirst().toBool()) {
    co_return true;
  }
  const QDBusMessage activatable = co_await busCall(bus, kListActivatableNames, QVariantList());
  if (activatable.type() != QDBusMessage::ReplyMessage || activatable.arguments().isEmpty()) co_return false;
  co_return activatable.arguments().constFirst().toStringList().contains(name);
#else
  co_return true;
#endif
}

// Turns a failed job into the typed error. `entryNotFound` has been handled by the caller.
QCoro::Task<void> throwFor(QKeychain::Error error, QString detail) {
  switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      throw UnsupportedError(kUnavailable);
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
      throw SecretStoreError(kDenied, detail);
    default:
      // The library reports a missing bus or service as a generic failure; tell the two apart.
      // Named first: GCC 12 leaks an exception thrown from a condition that holds a co_await.
      const bool reachable = co_await secureStorageReachable();
      if (!reachable) throw UnsupportedError(kUnavailable);
      throw SecretStoreError(kFailed, detail);
  }
}

}  // namespace

// ---- PlatformSecretStore ----------------------------------------------------------------------

PlatformSecretStore::PlatformSecretStore(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> PlatformSecretStore::read(QString key) {
  requireSecretKey(key);
  auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
  co_await runJob(job.get());
  switch (job->error()) {
    case QKeychain::NoError:
      co_return job->textData();
    case QKeychain::EntryNotFound:
      co_return std::nullopt;
    default:
      co_await throwFor(job->error(), job->errorString());
      co_return std::nullopt;
  }
}

QCoro::Task<void> PlatformSecretStore::write(QString key, QString value) {
  requireSecretKey(key);
  auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
  job->setTextData(value);
  co_await runJob(job.get());
  if (job->error() != QKeychain::NoError) co_await throwFor(job->error(), job->errorString());
}

QCoro::Task<void> PlatformSecretStore::remove(QString key) {
  requireSecretKey(key);
  auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
  co_await runJob(job.get());
  const QKeychain::Error error = job->error();
  if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) co_await throwFor(error, job->errorString());
}

// ---- FakeSecretStore --------------------------------------------------------------------------

void FakeSecretStore::setFailure(std::exception_ptr error) { _failure = std::move(error); }

void FakeSecretStore::setUnavailable(bool unavailable) {
  _failure = unavailable ? std::make_exception_ptr(UnsupportedError(kUnavailable)) : nullptr;
}

void FakeSecretStore::hold() { _held = true; }

void FakeSecretStore::release() {
  _held = false;
  Q_EMIT released();
}

QCoro::Task<void> FakeSecretStore::_pass() {
  if (_held) co_await qCoro(this, &FakeSecretStore::released);
  if (_failure) std::rethrow_exception(_failure);
}

QCoro::Task<std::optional<QString>> FakeSecretStore::read(QString key) {
  requireSecretKey(key);
  ++_reads;
  co_await _pass();
  const auto it = _entries.constFind(key);
  if (it == _entries.constEnd()) co_return std::nullopt;
  co_return *it;
}

QCoro::Task<void> FakeSecretStore::write(QString key, QString value) {
  requireSecretKey(key);
  ++_writes;
  co_await _pass();
  _entries.insert(key, value);
}

QCoro::Task<void> FakeSecretStore::remove(QString key) {
  requireSecretKey(key);
  ++_removes;
  co_await _pass();
  _entries.remove(key);
}

}  // namespace velmo::platform

#include "moc_secret_store.cpp"
