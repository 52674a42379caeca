#pragma once

#include "core/async/lifetime.h"
#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace velmo::chats {

// Which sections the profile shows for a chat. Identity, the actions, "ABOUT", the privacy notice
// and the shared media are always there.
struct ProfileSections {
  bool manageGroup = false;     // a group whose details exist
  bool groupsInCommon = false;  // a person
  friend bool operator==(const ProfileSections&, const ProfileSections&) = default;
};
ProfileSections profileSections(ChatKind kind, bool groupDetailsExist);

// The "ABOUT" text, the same in both languages.
QString profileAboutText(const QString& chatId);

// One chat's profile: its summary from the chat list, the group's details (for a group) and the
// groups in common (for a person), and the profile's commands: mute, copy the user name, search,
// close.
class ProfileModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(bool found READ found NOTIFY summaryChanged)
  // id, name, initials, kind, imageAsset, imageSource, ... (summaryToVariant), username, muted; or
  // an empty map when the chat is not in the list.
  Q_PROPERTY(QVariantMap summary READ summary NOTIFY summaryChanged)
  Q_PROPERTY(QString displayName READ displayName NOTIFY summaryChanged)
  Q_PROPERTY(QString aboutText READ aboutText NOTIFY chatIdChanged)
  Q_PROPERTY(bool catalogLoading READ catalogLoading NOTIFY summaryChanged)
  Q_PROPERTY(bool catalogFailed READ catalogFailed NOTIFY summaryChanged)
  Q_PROPERTY(bool showsManageGroup READ showsManageGroup NOTIFY groupChanged)
  Q_PROPERTY(bool groupFailed READ groupFailed NOTIFY groupChanged)
  Q_PROPERTY(bool showsGroupsInCommon READ showsGroupsInCommon NOTIFY summaryChanged)
  Q_PROPERTY(bool sharedGroupsLoading READ sharedGroupsLoading NOTIFY sharedGroupsChanged)
  Q_PROPERTY(bool sharedGroupsFailed READ sharedGroupsFailed NOTIFY sharedGroupsChanged)
  // One entry per group in common: chatId, title.
  Q_PROPERTY(QVariantList sharedGroups READ sharedGroups NOTIFY sharedGroupsChanged)

 public:
  explicit ProfileModel(QObject* parent = nullptr);
  ~ProfileModel() override;

  const QString& chatId() const { return _chatId; }
  void setChatId(const QString& chatId);
  bool found() const { return _summary != nullptr; }
  QVariantMap summary() const;
  QString displayName() const;
  QString aboutText() const { return profileAboutText(_chatId); }
  bool catalogLoading() const;
  bool catalogFailed() const;
  ProfileSections sections() const;
  bool showsManageGroup() const { return sections().manageGroup; }
  bool groupFailed() const;
  bool showsGroupsInCommon() const { return sections().groupsInCommon; }
  bool sharedGroupsLoading() const { return _sharedGroups.isLoading(); }
  bool sharedGroupsFailed() const { return _sharedGroups.hasError(); }
  QVariantList sharedGroups() const;

  // Mutes or unmutes the chat; `muteFailed` when the chat list refuses while the model lives.
  Q_INVOKABLE void toggleMute();
  // Copies the user name; `usernameCopied` once it is on the clipboard while the model lives.
  Q_INVOKABLE void copyUsername();
  Q_INVOKABLE void reloadSharedGroups();
  Q_INVOKABLE void refreshCatalog();
  // Route commands from the page that shows `from`: the chat's message search, a group's chat,
  // and closing the profile page (back when there is a page to go back to, else the chat).
  Q_INVOKABLE void searchConversation(QQuickItem* from) const;
  Q_INVOKABLE void openChat(QQuickItem* from, const QString& chatId) const;
  Q_INVOKABLE void closePage(QQuickItem* from) const;

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void chatIdChanged();
  void summaryChanged();
  void groupChanged();
  void sharedGroupsChanged();
  void muteFailed();
  void usernameCopied();

 private:
  void takeCatalog(const ChatCatalogState& state);
  void subscribeDetails();

  QString _chatId;
  bool _complete = false;
  state::ProviderScope* _scope = nullptr;
  ChatCatalogState _catalog;
  ChatSummaryPtr _summary;
  state::Subscription<ChatCatalogState> _catalogSubscription;
  std::optional<ChatKind> _detailsKind;
  QString _detailsChatId;
  state::AsyncValue<ChatGroupPtr> _group;
  state::Subscription<state::AsyncValue<ChatGroupPtr>> _groupSubscription;
  state::AsyncValue<QList<ChatGroupPtr>> _sharedGroups;
  state::Subscription<state::AsyncValue<QList<ChatGroupPtr>>> _sharedGroupsSubscription;
  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::chats
