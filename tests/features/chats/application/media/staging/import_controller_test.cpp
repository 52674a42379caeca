/*
 * Checks how an import controller owns its preparation sessions and how the staged-items model
 * turns a new list into row signals. In the controller tests a session asks for files, the test
 * answers that request, and the stored files are later seen leaving through the store's released
 * list. One test drives the controller directly, the other through a provider scope, where closing
 * the client session replaces the controller. The model test feeds one model a chain of lists, so
 * its steps depend on their order.
 */
#include "core/session/client_session.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "staging_test_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace velmo::chats {
namespace {

using namespace staging_test;

class ImportControllerTest : public ::testing::Test {
 protected:
  // Unanswered requests and closed gates would leave coroutines suspended, so both are let go
  // first and the events are drained while store and sources still exist.
  ~ImportControllerTest() override {
    sources->answerRemaining();
    store->gates.openAll();
    test::drainEvents();
  }

  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<FakeSources> sources = std::make_shared<FakeSources>();

  // The pick has to start before it is answered, since that call adds the request that requests()
  // - 1 points to: after two earlier picks the count becomes 3 and index 2 is answered.
  void stage(AttachmentPreparationSession& session, const QStringList& names) {
    QCoro::Task<bool> pick = session.chooseFiles();
    sources->answer(sources->requests() - 1, readySelection(names));
    ASSERT_TRUE(test::await(std::move(pick)));
  }
};

TEST_F(ImportControllerTest, KeepsSessionsUntilTheirCloseAndClosesWhatIsLeft) {
  AttachmentImportController controller(sources, sources, namingImporter(), std::make_shared<FakeClock>());
  std::shared_ptr<AttachmentPreparationSession> first = controller.createSession(store);
  std::shared_ptr<AttachmentPreparationSession> second = controller.createSession(store);
  std::shared_ptr<AttachmentPreparationSession> third = controller.createSession(store);
  EXPECT_EQ(first->repository(), store);
  EXPECT_EQ(controller.openSessionCount(), 3);
  stage(*first, {QStringLiteral("a.png")});
  stage(*second, {QStringLiteral("b.png")});
  stage(*third, {QStringLiteral("c.png")});

  test::await(awaitFuture(first->close()));
  EXPECT_EQ(controller.openSessionCount(), 2);
  EXPECT_EQ(store->released.size(), 1);

  // Their owner let the others go without closing them: the controller closes them, all of them
  // even when one fails, and then fails with the first failure.
  std::weak_ptr<AttachmentPreparationSession> gone = second;
  second.reset();
  // The fake throws before it records a release, so c.png stays out of the released list while
  // b.png, closed by the same call, still gets in.
  store->failReleases = {QStringLiteral("c.png")};
  EXPECT_EQ(failureOf(controller.closePreparedSessions()),
            QStringLiteral("Attachment import AttachmentImportFailure.cleanup: Could not delete c.png"));
  EXPECT_EQ(controller.openSessionCount(), 0);
  EXPECT_TRUE(third->isCancelled());
  EXPECT_EQ(store->namesOf(store->released), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
  // The test gave up its own pointer above, so this expires once the controller's side has dropped
  // the session too, possibly in a later turn of the event loop.
  EXPECT_TRUE(test::processUntil([&] { return gone.expired(); })) << "a closed session is let go";
}

TEST_F(ImportControllerTest, TheProviderClosesTheSessionsOfAnAccountThatSignedOut) {
  state::ProviderScope scope({
      attachmentPickerProvider.overrideWithValue(std::shared_ptr<AttachmentPicker>(sources)),
      attachmentClipboardProvider.overrideWithValue(std::shared_ptr<AttachmentClipboard>(sources)),
      attachmentImporterProvider.overrideWithValue(namingImporter()),
      chatClockProvider.overrideWithValue(std::shared_ptr<const Clock>(std::make_shared<FakeClock>())),
  });
  const auto session = scope.read(sessionControllerProvider.controller());
  session->open(ClientProfile(QStringLiteral("Mira")), ClientHistory::empty, QStringLiteral("mira@example.org"));
  const std::shared_ptr<AttachmentImportController> controller = scope.read(attachmentImportControllerProvider);
  std::shared_ptr<AttachmentPreparationSession> open = controller->createSession(store);
  stage(*open, {QStringLiteral("a.png")});

  // The same account opened again keeps the controller.
  session->open(ClientProfile(QStringLiteral("Mira")), ClientHistory::empty, QStringLiteral("mira@example.org"));
  scope.flush();
  EXPECT_EQ(scope.read(attachmentImportControllerProvider), controller);
  EXPECT_FALSE(open->isCancelled());

  session->close();
  scope.flush();
  // The local pointer keeps the first controller alive, so the new one cannot have the same
  // address and the old one's session count can still be read below.
  EXPECT_NE(scope.read(attachmentImportControllerProvider), controller);
  EXPECT_TRUE(open->isCancelled());
  EXPECT_TRUE(test::processUntil([&] { return controller->openSessionCount() == 0; }));
  EXPECT_EQ(store->released.size(), 1);
}

// ---- the items model ---------------------------------------------------------------------------------

TEST(StagedAttachmentListModel, FollowsTheItemsRowByRowKeepingMovedRows) {
  // The static table hands out one attachment object per id, so a row that appears in several
  // steps keeps its pointer and differs in position or file mode alone.
  const auto item = [](const QString& id, bool asFile = false) {
    static QHash<QString, MessageAttachmentPtr> attachments;
    if (!attachments.contains(id)) attachments.insert(id, storedAttachment(id + QStringLiteral(".png")));
    return StagedAttachment{id, attachments.value(id), asFile};
  };
  // One letter makes one item: its upper case is the id and lower case sets asFile. "DaEb" gives
  // D, A as a file, E, and B as a file.
  const auto listOf = [&](const QString& ids) {
    QList<StagedAttachment> items;
    for (const QChar id : ids) items.append(item(QString(id.toUpper()), id.isLower()));
    return items;
  };
  struct Step {
    const char* name;
    QString ids;  // lower case: sent as a file
    int inserted;
    int removed;
    int moved;
    int changed;
  };
  // Each step starts from the list the previous one left. From "ba" to "DaEb", D and E are
  // inserted and one move puts a before b; both stay in file mode, so no change is signalled.
  const std::vector<Step> steps{
      {"three staged", QStringLiteral("ABC"), 3, 0, 0, 0},   {"first to last", QStringLiteral("BCA"), 0, 0, 1, 0},
      {"one removed", QStringLiteral("BA"), 0, 1, 0, 0},     {"file mode", QStringLiteral("ba"), 0, 0, 0, 2},
      {"mixed", QStringLiteral("DaEb"), 2, 0, 1, 0},         {"nothing new", QStringLiteral("DaEb"), 0, 0, 0, 0},
      {"emptied", QString(), 0, 4, 0, 0},
  };
  StagedAttachmentListModel model;
  // Attached before the first sync so that it watches the row changes from the start and aborts on
  // an inconsistent one.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    inserted.clear();
    removed.clear();
    moved.clear();
    changed.clear();
    model.sync(listOf(step.ids));
    QString shown;
    for (int row = 0; row < model.rowCount(); ++row) {
      const QString id = model.data(model.index(row), StagedAttachmentListModel::IdRole).toString();
      const bool asFile = model.data(model.index(row), StagedAttachmentListModel::AsFileRole).toBool();
      shown += asFile ? id.toLower() : id;
      EXPECT_EQ(model.data(model.index(row), StagedAttachmentListModel::NameRole).toString(), id + QStringLiteral(".png"));
    }
    EXPECT_EQ(shown, step.ids);
    EXPECT_EQ(model.count(), step.ids.size());
    EXPECT_EQ(inserted.size(), step.inserted);
    EXPECT_EQ(removed.size(), step.removed);
    EXPECT_EQ(moved.size(), step.moved);
    EXPECT_EQ(changed.size(), step.changed);
  }
  EXPECT_EQ(model.roleNames().value(StagedAttachmentListModel::KindRole), QByteArray("kind"));
}

}  // namespace
}  // namespace velmo::chats
