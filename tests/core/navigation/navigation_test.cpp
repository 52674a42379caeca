#include "core/navigation/external_links.h"
#include "core/navigation/location.h"
#include "core/navigation/navigation.h"
#include "core/navigation/velmo_routes.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace velmo::navigation;
using velmo::test::await;

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

TEST(Location, ParsesIntoCanonicalPathAndDecodedQuery) {
  struct Case {
    QString text;
    QString written;
    QString path;
    QList<Location::QueryItem> query;
  };
  const Case cases[] = {
      {"", "/", "/", {}},
      {"/", "/", "/", {}},
      {"/chats/", "/chats", "/chats", {}},
      {"chats", "/chats", "/chats", {}},
      {"/chats?", "/chats", "/chats", {}},
      {"/chats?search=1#top", "/chats?search=1", "/chats", {{"search", "1"}}},
      {"/chats/a%2Fb?message=m%201+2&search", "/chats/a%2Fb?message=m%201%202&search=", "/chats/a%2Fb",
       {{"message", "m 1 2"}, {"search", ""}}},
      {"/chats/x?message=%D0%B9%26%3D", "/chats/x?message=%D0%B9%26%3D", "/chats/x", {{"message", u(u"й&=")}}},
  };
  for (const Case& c : cases) {
    const Location location = Location::parse(c.text);
    EXPECT_EQ(location.path(), c.path) << c.text.toStdString();
    EXPECT_EQ(location.queryItems(), c.query) << c.text.toStdString();
    EXPECT_EQ(location.toString(), c.written) << c.text.toStdString();
    EXPECT_EQ(Location::parse(location.toString()), location) << c.text.toStdString();
  }
  const Location twice = Location::parse("/chats/x?message=first&message=second");
  EXPECT_EQ(twice.queryParameter("message"), QString("first"));
  EXPECT_EQ(twice.queryParameter("search"), std::nullopt);
}

TEST(VelmoRoutes, ChatLocationsKeepTheIdInOneEncodedSegment) {
  struct Case {
    QString id;
    QString chat;
  };
  const Case cases[] = {
      {"c-42", "/chats/c-42"},
      {"saved", "/chats/saved"},
      {"team/a b", "/chats/team%2Fa%20b"},
      {"a?b#c%d", "/chats/a%3Fb%23c%25d"},
      {u(u"чат (1)!"), "/chats/%D1%87%D0%B0%D1%82%20(1)!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VelmoRoutes::chat(c.id), c.chat);
    EXPECT_EQ(VelmoRoutes::profile(c.id), c.chat + "/profile");
    const QStringList segments = Location::parse(VelmoRoutes::profile(c.id)).pathSegments();
    ASSERT_EQ(segments.size(), 3) << c.chat.toStdString();
    EXPECT_EQ(decodeUriComponent(segments[1]), c.id);
  }
}

TEST(ParseExternalLink, AcceptsOnlyWebMailAndPhoneLinks) {
  struct Case {
    QString text;
    std::optional<QString> link;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"  http://example.com  ", "http://example.com"},
      {"\t\nhttps://example.com\n", "https://example.com"},
      {"HTTPS://Example.COM/Path", "https://example.com/Path"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"MAILTO:someone@example.com", "mailto:someone@example.com"},
      {"tel:+1-555-0100", "tel:+1-555-0100"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https:///path-only", std::nullopt},
      {"https://", std::nullopt},
      {"https:example.com", std::nullopt},
      {"http://user@example.com", std::nullopt},
      {"http://user:secret@example.com/", std::nullopt},
      {"http://:@example.com/", std::nullopt},
      {"mailto://someone@example.com", std::nullopt},
      {"mailto:///someone", std::nullopt},
      {"mailto:", std::nullopt},
      {"tel:", std::nullopt},
      {"ftp://example.com/file", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"example.com", std::nullopt},
      {"https://exam\nple.com", std::nullopt},
      {"https://example.com/a\tb", std::nullopt},
      {u(u"https://example.com/\u007f"), std::nullopt},
      {"http://exa mple.com", std::nullopt},
      {"http://example.com:99999/", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QUrl> link = parseExternalLink(c.text);
    ASSERT_EQ(link.has_value(), c.link.has_value()) << c.text.toStdString();
    if (link) {
      EXPECT_EQ(link->toString(), *c.link) << c.text.toStdString();
    }
  }
}

TEST(PlatformExternalLinks, OpensOnlyCheckedLinksThroughThePlatform) {
  QList<QUrl> launched;
  bool answer = true;
  auto links = createPlatformExternalLinks([&](const QUrl& link) {
    launched.append(link);
    return answer;
  });

  EXPECT_FALSE(await(links->open(QUrl("javascript:alert(1)"))));
  EXPECT_FALSE(await(links->open(QUrl("http://user@example.com"))));
  EXPECT_FALSE(await(links->open(QUrl())));
  EXPECT_TRUE(launched.isEmpty());

  EXPECT_TRUE(await(links->open(QUrl("https://example.com/a b"))));
  answer = false;
  EXPECT_FALSE(await(links->open(QUrl("mailto:someone@example.com"))));
  ASSERT_EQ(launched.size(), 2);
  EXPECT_EQ(launched[0], QUrl("https://example.com/a b"));
  EXPECT_EQ(launched[1], QUrl("mailto:someone@example.com"));
}

// A mail link's query can name fields beyond the message text (some mail clients attach the file
// an "attach" field names): only the subject, the body and the copies leave the application, each
// as it was written.
TEST(PlatformExternalLinks, MailLinksKeepOnlyTheMessageFieldsOfTheirQuery) {
  struct Case {
    const char* link;
    const char* opened;
  };
  const Case cases[] = {
      {"mailto:a@b.example?attach=/home/u/.ssh/id_ed25519", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=Hi%20there&attach=%2Fetc%2Fpasswd&body=x+y%0D%0Az",
       "mailto:a@b.example?subject=Hi%20there&body=x+y%0D%0Az"},
      {"mailto:a@b.example?SUBJECT=Hi&Cc=c@d.example&To=e@f.example&BCC=g@h.example",
       "mailto:a@b.example?SUBJECT=Hi&Cc=c@d.example&BCC=g@h.example"},
      // The key counts as it reads once decoded; a field without a value is no field.
      {"mailto:a@b.example?%61ttach=x&s%75bject=y&attachment&Attach=z", "mailto:a@b.example?subject=y"},
      // What a kept value holds stays in it, however it reads.
      {"mailto:a@b.example?body=%26attach%3D%2Fetc%2Fpasswd", "mailto:a@b.example?body=%26attach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.example?&&subject=x&", "mailto:a@b.example?subject=x"},
      {"MAILTO:a@b.example?x-attach=1", "mailto:a@b.example"},
      {"mailto:a@b.example,c@d.example", "mailto:a@b.example,c@d.example"},
      // Web and phone links go as they are.
      {"https://example.com/p?attach=x&subject=y", "https://example.com/p?attach=x&subject=y"},
      {"tel:+4930123?attach=x", "tel:+4930123?attach=x"},
  };
  for (const Case& c : cases) {
    QList<QUrl> launched;
    auto links = createPlatformExternalLinks([&](const QUrl& link) {
      launched.append(link);
      return true;
    });
    EXPECT_TRUE(await(links->open(QUrl(c.link)))) << c.link;
    ASSERT_EQ(launched.size(), 1) << c.link;
    EXPECT_EQ(launched[0].toString(QUrl::FullyEncoded), QString::fromUtf8(c.opened)) << c.link;
  }
}

// A navigation and a page that record what is asked of them.
struct FakeNavigator final : PageNavigator {
  QStringList calls;
  void pop(PageResult result) override { calls << "pop:" + (result ? result->toString() : "none"); }
  void removeRoute(PageRoute&, PageResult result) override {
    calls << "remove:" + (result ? result->toString() : "none");
  }
};

struct FakeRoute final : PageRoute {
  PageNavigator* owner = nullptr;
  bool current = false;
  bool isCurrent() const override { return current; }
  PageNavigator* navigator() const override { return owner; }
};

struct FakeNavigation final : Navigation {
  bool poppable = false;
  QStringList calls;
  QString location() const override { return "/"; }
  bool canPop() const override { return poppable; }
  void pop(PageResult) override { calls << "pop"; }
  void go(const QString& location) override { calls << "go:" + location; }
  QCoro::Task<PageResult> push(QString) override { co_return std::nullopt; }
  QCoro::Task<PageResult> replace(QString) override { co_return std::nullopt; }
  QCoro::Task<PageResult> pushModal(Screen) override { co_return std::nullopt; }
};

TEST(PopOrGo, GoesBackWhenPossibleElseToSettings) {
  FakeNavigation navigation;
  navigation.poppable = true;
  popOrGo(ScreenContext{&navigation, {}});
  navigation.poppable = false;
  popOrGo(ScreenContext{&navigation, {}});
  popOrGo(ScreenContext{});  // outside a router: nothing to do
  EXPECT_EQ(navigation.calls, QStringList({"pop", "go:/settings"}));
}

TEST(CloseOwnedRoute, PopsTheTopPageRemovesACoveredOneAndIgnoresAGoneOne) {
  FakeNavigator navigator;
  int callbacks = 0;
  const auto callback = [&] { ++callbacks; };

  auto route = std::make_shared<FakeRoute>();
  route->owner = &navigator;
  route->current = true;
  closeOwnedRoute(ScreenContext{nullptr, route}, callback, QVariant("top"));
  route->current = false;
  closeOwnedRoute(ScreenContext{nullptr, route}, callback, QVariant("covered"));
  EXPECT_EQ(callbacks, 2);

  route->owner = nullptr;  // already left its navigator
  closeOwnedRoute(ScreenContext{nullptr, route}, callback, QVariant("late"));
  std::weak_ptr<PageRoute> gone;
  {
    auto temporary = std::make_shared<FakeRoute>();
    temporary->owner = &navigator;
    gone = temporary;
  }
  closeOwnedRoute(ScreenContext{nullptr, gone}, callback, QVariant("gone"));
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(navigator.calls, QStringList({"pop:top", "remove:covered"}));
}

}  // namespace
