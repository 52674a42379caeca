#include "features/chats/presentation/common/chat_labels.h"

#include "core/text/text.h"
#include "features/chats/presentation/common/chat_date_texts.h"
#include "features/chats/presentation/common/spoken_text.h"
#include "l10n/app_localizations.h"

#include <bit>

namespace velmo::chats {

MessageAttachmentKind effectiveKind(const MessageAttachment& attachment) {
  return attachment.asFile() ? MessageAttachmentKind::file : attachment.kind();
}

QString ChatLabels::displayName(const ChatSummary& summary, const l10n::AppLocalizations& catalogue) {
  if (summary.id() == QLatin1String("saved")) return catalogue.text(QStringLiteral("Saved messages"), QStringLiteral("Избранное"));
  return summary.name();
}

QString ChatLabels::displayTime(const ChatSummary& summary, const ChatDateTexts& texts) {
  return texts.chatRowTime(summary.updatedAt());
}

QString ChatLabels::kindLabel(MessageAttachmentKind kind, const l10n::AppLocalizations& catalogue) {
  switch (kind) {
    case MessageAttachmentKind::image:
      return catalogue.text(QStringLiteral("Image"), QStringLiteral("Изображение"));
    case MessageAttachmentKind::video:
      return catalogue.text(QStringLiteral("Video"), QStringLiteral("Видео"));
    case MessageAttachmentKind::audio:
      return catalogue.text(QStringLiteral("Audio file"), QStringLiteral("Аудиофайл"));
    case MessageAttachmentKind::voice:
      return catalogue.text(QStringLiteral("Voice message"), QStringLiteral("Голосовое сообщение"));
    case MessageAttachmentKind::file:
      break;
  }
  return catalogue.text(QStringLiteral("File"), QStringLiteral("Файл"));
}

QString ChatLabels::albumLabel(const ChatSummary& summary, const l10n::AppLocalizations& catalogue) {
  // The set of effective kinds as bits; one kind when exactly one bit is set.
  unsigned kinds = 0;
  for (const MessageAttachmentPtr& attachment : summary.previewAttachments()) {
    if (attachment) kinds |= 1u << unsigned(effectiveKind(*attachment));
  }
  std::optional<MessageAttachmentKind> kind;
  if (kinds == 0) {
    if (summary.previewAttachment()) kind = effectiveKind(*summary.previewAttachment());
  } else if ((kinds & (kinds - 1)) == 0) {
    kind = MessageAttachmentKind(std::countr_zero(kinds));
  }
  const qint64 count = summary.previewAttachmentCount();
  switch (kind.value_or(MessageAttachmentKind::voice)) {
    case MessageAttachmentKind::image:
      return catalogue.chatPreviewImages(count);
    case MessageAttachmentKind::video:
      return catalogue.chatPreviewVideos(count);
    case MessageAttachmentKind::audio:
      return catalogue.chatPreviewAudioFiles(count);
    case MessageAttachmentKind::file:
      return catalogue.chatPreviewFiles(count);
    case MessageAttachmentKind::voice:
      break;
  }
  return catalogue.chatPreviewAttachments(count);
}

QString ChatLabels::displayPreview(const ChatSummary& summary, const l10n::AppLocalizations& catalogue) {
  const MessageAttachmentPtr& attachment = summary.previewAttachment();
  if (!attachment || !text::isBlank(summary.preview())) return summary.preview();
  if (summary.previewAttachmentCount() > 1) return albumLabel(summary, catalogue);
  const MessageAttachmentKind kind = effectiveKind(*attachment);
  if ((kind == MessageAttachmentKind::audio || kind == MessageAttachmentKind::file) && !text::isBlank(attachment->name())) {
    return attachment->name();
  }
  return kindLabel(kind, catalogue);
}

QString ChatLabels::displayPreviewSemantics(const ChatSummary& summary, const l10n::AppLocalizations& catalogue) {
  const QString preview = displayPreview(summary, catalogue);
  const MessageAttachmentPtr& attachment = summary.previewAttachment();
  if (!attachment) return preview;
  const QString label = summary.previewAttachments().size() >= 2 ? albumLabel(summary, catalogue)
                                                                 : kindLabel(effectiveKind(*attachment), catalogue);
  if (label == preview) return preview;
  return joinSpokenSentences({label, preview});
}

std::optional<VelmoIconName> ChatLabels::previewIcon(const ChatSummary& summary) {
  if (!summary.previewAttachment()) return std::nullopt;
  switch (effectiveKind(*summary.previewAttachment())) {
    case MessageAttachmentKind::voice:
      return VelmoIconName::mic;
    case MessageAttachmentKind::audio:
      return VelmoIconName::music;
    case MessageAttachmentKind::image:
      return VelmoIconName::image;
    case MessageAttachmentKind::video:
      return VelmoIconName::video;
    case MessageAttachmentKind::file:
      break;
  }
  return VelmoIconName::file;
}

}  // namespace velmo::chats
