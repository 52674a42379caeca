#include "features/chats/data/demo_chats.h"

#include <optional>
#include <vector>

namespace velmo::chats {
namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;
// 12:42, the time of the newest demonstration message.
constexpr qint64 kNewestMessageOffset = 45'720 * kMicrosPerSecond;

const QString kIrvaAvatar = QStringLiteral("assets/illustrations/avatar-irva.svg");

struct Entry {
  const char16_t* text;
  bool outgoing;
  const char16_t* sender = nullptr;
};

Entry in(const char16_t* text, const char16_t* sender = nullptr) { return Entry{text, false, sender}; }
Entry out(const char16_t* text) { return Entry{text, true, nullptr}; }

struct ChatSpec {
  const char16_t* id;
  const char16_t* name;
  const char16_t* initials;
  ChatKind kind = ChatKind::direct;
  DateTime time;
  const char16_t* preview;
  int unread = 0;
  bool pinned = false;
  bool muted = false;
  bool work = false;
  bool archived = false;
  std::optional<QString> username = std::nullopt;
  std::optional<QString> imageAsset = std::nullopt;
  std::optional<QString> pinnedMessage = std::nullopt;
};

ChatSummaryPtr chat(const ChatSpec& spec) {
  ChatSummary::Fields fields;
  fields.id = QString::fromUtf16(spec.id);
  fields.name = QString::fromUtf16(spec.name);
  fields.initials = QString::fromUtf16(spec.initials);
  fields.preview = QString::fromUtf16(spec.preview);
  fields.updatedAt = spec.time;
  fields.kind = spec.kind;
  fields.unread = spec.unread;
  fields.pinned = spec.pinned;
  fields.muted = spec.muted;
  fields.work = spec.work;
  fields.archived = spec.archived;
  fields.username = spec.username;
  fields.imageAsset = spec.imageAsset;
  fields.pinnedMessage = spec.pinnedMessage;
  return ChatSummary::create(std::move(fields));
}

ChatSummaryPtr contact(const char16_t* id, const char16_t* name, const char16_t* initials, const char16_t* username,
                       std::optional<QString> imageAsset, DateTime time) {
  ChatSummary::Fields fields;
  fields.id = QString::fromUtf16(id);
  fields.name = QString::fromUtf16(name);
  fields.initials = QString::fromUtf16(initials);
  fields.updatedAt = time;
  fields.username = QString::fromUtf16(username);
  fields.imageAsset = std::move(imageAsset);
  return ChatSummary::create(std::move(fields));
}

// Entries from oldest to newest, one minute apart, the newest at `newest`; the list is newest first.
MessageHistory history(const QString& chatId, const std::vector<Entry>& entries, DateTime newest) {
  const qsizetype n = qsizetype(entries.size());
  MessageHistory messages;
  messages.reserve(n);
  for (qsizetype i = n - 1; i >= 0; --i) {
    const Entry& entry = entries[size_t(i)];
    ChatMessage::Fields fields;
    fields.id = chatId + QStringLiteral("-example-") + QString::number(i);
    fields.chatId = chatId;
    fields.text = QString::fromUtf16(entry.text);
    fields.createdAt = newest.addMicroseconds(-(n - 1 - i) * kMicrosPerMinute);
    fields.outgoing = entry.outgoing;
    if (entry.sender) fields.senderName = QString::fromUtf16(entry.sender);
    messages.append(ChatMessage::create(std::move(fields)));
  }
  return messages;
}

}  // namespace

DateTime ChatFixtures::historyDayFor(DateTime now) {
  const qint64 micros = now.microsecondsSinceEpoch();
  qint64 midnight = micros / kMicrosPerDay * kMicrosPerDay;
  if (midnight > micros) midnight -= kMicrosPerDay;  // before 1970 division rounds towards zero
  if (midnight + kNewestMessageOffset > micros) midnight -= kMicrosPerDay;
  return DateTime::fromMicrosecondsSinceEpoch(midnight);
}

DateTime ChatFixtures::at(int hour, int minute, int daysEarlier) const {
  return _historyDay.addMicroseconds(hour * 60 * kMicrosPerMinute + minute * kMicrosPerMinute -
                                     daysEarlier * kMicrosPerDay);
}

ChatFixtures::ChatFixtures(DateTime historyDay) : _historyDay(historyDay.toUtc()) {
  const DateTime midnight = at(0, 0);
  _contacts = {
      contact(u"irva", u"Ирва Кравина", u"ИК", u"@irva.kr", kIrvaAvatar, midnight),
      contact(u"tarvin", u"Тарвин", u"Т", u"@tarvin", std::nullopt, midnight),
      contact(u"nelya", u"Нела Зорина", u"НЗ", u"@nelya", std::nullopt, midnight),
  };

  const QString pinned = QStringLiteral("Встречаемся в 10:30 у кофейни");
  _chats = {
      chat({.id = u"irva",
            .name = u"Ирва Кравина",
            .initials = u"ИК",
            .time = at(12, 42),
            .preview = u"Тогда в субботу? 🌿",
            .pinned = true,
            .username = QStringLiteral("@irva.kr"),
            .imageAsset = kIrvaAvatar,
            .pinnedMessage = pinned}),
      chat({.id = u"team",
            .name = u"Команда Velmo",
            .initials = u"V",
            .kind = ChatKind::group,
            .time = at(12, 38),
            .preview = u"Тарен: Выложил новый прототип",
            .unread = 3,
            .work = true}),
      chat({.id = u"tarvin",
            .name = u"Тарвин",
            .initials = u"Т",
            .time = at(12, 21),
            .preview = u"Давай обсудим завтра",
            .unread = 1,
            .username = QStringLiteral("@tarvin")}),
      chat({.id = u"weekend",
            .name = u"Выходные",
            .initials = u"В",
            .kind = ChatKind::group,
            .time = at(11, 56),
            .preview = u"Вы: Забронировал столик",
            .muted = true}),
      chat({.id = u"design",
            .name = u"Дизайн-разбор",
            .initials = u"Д",
            .kind = ChatKind::group,
            .time = at(11, 32),
            .preview = u"Сиана: Мне нравится второй",
            .unread = 12,
            .work = true}),
      chat({.id = u"saved",
            .name = u"Избранное",
            .initials = u"",
            .kind = ChatKind::saved,
            .time = at(10, 48),
            .preview = u"Идеи для выходных"}),
      chat({.id = u"nelya",
            .name = u"Нела Зорина",
            .initials = u"НЗ",
            .time = at(10, 15),
            .preview = u"Спасибо! 💚",
            .username = QStringLiteral("@nelya")}),
      chat({.id = u"family",
            .name = u"Семья",
            .initials = u"С",
            .kind = ChatKind::group,
            .time = at(18, 15, 1),
            .preview = u"Хорошего дня!",
            .unread = 2}),
      chat({.id = u"books",
            .name = u"Книжный клуб",
            .initials = u"К",
            .kind = ChatKind::group,
            .time = at(16, 20, 3),
            .preview = u"Следующая встреча в среду",
            .archived = true}),
      chat({.id = u"travel",
            .name = u"Поездка",
            .initials = u"П",
            .kind = ChatKind::group,
            .time = at(14, 10, 3),
            .preview = u"Маршрут сохранён",
            .archived = true}),
  };

  const auto add = [this](const char16_t* id, DateTime newest, const std::vector<Entry>& entries) {
    const QString chatId = QString::fromUtf16(id);
    _messages.insert(chatId, history(chatId, entries, newest));
  };
  add(u"irva", at(12, 42),
      {
          in(u"Привет! Как твоя неделя?"),
          out(u"Привет! Суматошная, но уже почти позади"),
          in(u"Давно хочу выбраться к морю на выходных"),
          out(u"О, я тоже об этом думал"),
          in(u"Только без шумных пляжей, хочется тишины"),
          out(u"Можно поехать в бухту за маяком"),
          in(u"Там, где маленькая кофейня у причала?"),
          out(u"Да, утром там почти никого"),
          in(u"Звучит идеально 🌊"),
          out(u"Поедем на утренней электричке?"),
          in(u"Давай, только не слишком рано"),
          out(u"Возьму термос с чаем и плед"),
          in(u"А я испеку что-нибудь в дорогу"),
          out(u"Твои булочки с корицей? 😊"),
          in(u"Договорились!"),
          out(u"Посмотрел прогноз: солнечно и без ветра"),
          in(u"Наконец-то повезло с погодой"),
          out(u"Можно ещё пройтись по тропе вдоль скал"),
          in(u"Только обувь удобную возьми"),
          out(u"Обязательно. Обратно вернёмся к закату"),
          in(u"Как раз успеем посидеть на берегу"),
          out(u"Встречаемся в 10:30 у кофейни"),
          out(u"Кофе за мной ☕"),
          in(u"Тогда в субботу? 🌿"),
      });
  add(u"team", at(12, 38),
      {
          in(u"Всем привет! Созвон переносим на 15:00", u"Мирна"),
          out(u"Принято, буду"),
          in(u"Выложил новый прототип", u"Тарен"),
      });
  add(u"tarvin", at(12, 21), {out(u"Когда удобно созвониться?"), in(u"Давай обсудим завтра")});
  add(u"weekend", at(11, 56), {in(u"Кто за ужин в субботу?", u"Ирва"), out(u"Забронировал столик")});
  add(u"design", at(11, 32), {in(u"Скинул два варианта обложки", u"Тарен"), in(u"Мне нравится второй", u"Сиана")});
  add(u"saved", at(10, 48), {out(u"Идеи для выходных")});
  add(u"nelya", at(10, 15), {out(u"Отправил тебе фотографии с вечера"), in(u"Спасибо! 💚")});
  add(u"family", at(18, 15, 1), {out(u"Доброе утро! Как вы там?"), in(u"Хорошего дня!", u"Мама")});
  add(u"books", at(16, 20, 3), {in(u"Следующая встреча в среду", u"Юста")});
  add(u"travel", at(14, 10, 3), {in(u"Маршрут сохранён", u"Тимар")});
}

}  // namespace velmo::chats
