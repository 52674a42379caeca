/*
 * Finds the MIME type of a file from its leading bytes or its name, and maps a MIME type to an
 * attachment kind. Detection asks the byte signatures first, then the name's extension, and last
 * takes the caller's fallback. Fixed signatures are compared directly, while ISO media and
 * Matroska files go to small parsers that look inside their first header. A step that recognises
 * nothing returns no value, which lets the next one try.
 */
#include "features/chats/data/media/media_types.h"

#include <QMimeDatabase>

#include <array>
#include <string_view>

namespace velmo::chats {
namespace {

// The length is checked first because sliced() requires a range inside the view. `magic` carries
// its own length, so it can contain zero bytes.
bool startsWith(QByteArrayView bytes, std::string_view magic, qsizetype at = 0) {
  if (bytes.size() < at + qsizetype(magic.size())) return false;
  return bytes.sliced(at, qsizetype(magic.size())) == QByteArrayView(magic.data(), qsizetype(magic.size()));
}

// Brands are four characters, padded with spaces where shorter, and are compared whole and with
// case: "qt  " needs both spaces.
struct Brand {
  std::string_view brand;
  const char* mimeType;
};

// ISO base media files by their major brand.
constexpr std::array kBrands{
    Brand{"heic", "image/heic"}, Brand{"heix", "image/heic"}, Brand{"hevc", "image/heic-sequence"},
    Brand{"hevx", "image/heic-sequence"}, Brand{"mif1", "image/heif"}, Brand{"msf1", "image/heif-sequence"},
    Brand{"heim", "image/heif"}, Brand{"heis", "image/heif"}, Brand{"avif", "image/avif"},
    Brand{"3gp4", "video/3gpp"}, Brand{"3gp5", "video/3gpp"}, Brand{"3gp6", "video/3gpp"},
    Brand{"3gp7", "video/3gpp"}, Brand{"3gs7", "video/3gpp"}, Brand{"3ge6", "video/3gpp"},
    Brand{"3ge7", "video/3gpp"}, Brand{"3gg6", "video/3gpp"}, Brand{"3g2a", "video/3gpp2"},
    Brand{"3g2b", "video/3gpp2"}, Brand{"3g2c", "video/3gpp2"}, Brand{"M4A ", "audio/mp4"},
    Brand{"M4B ", "audio/mp4"}, Brand{"M4V ", "video/x-m4v"}, Brand{"M4VH", "video/x-m4v"},
    Brand{"M4VP", "video/x-m4v"}, Brand{"qt  ", "video/quicktime"}, Brand{"isom", "video/mp4"},
    Brand{"iso2", "video/mp4"}, Brand{"iso3", "video/mp4"}, Brand{"iso4", "video/mp4"},
    Brand{"iso5", "video/mp4"}, Brand{"iso6", "video/mp4"}, Brand{"mp41", "video/mp4"},
    Brand{"mp42", "video/mp4"}, Brand{"avc1", "video/mp4"}, Brand{"dash", "video/mp4"},
    Brand{"MSNV", "video/mp4"}, Brand{"NDAS", "video/mp4"}, Brand{"F4V ", "video/mp4"},
    Brand{"mmp4", "video/mp4"}, Brand{"XAVC", "video/mp4"},
};

// The file starts with a four-byte box size, then "ftyp" at 4 and the major brand at 8 to 11,
// hence the minimum of 12 bytes. Compatible brands are not consulted; an unlisted major brand
// gives none, and detectMimeType goes on to the name.
std::optional<QString> isoMediaType(QByteArrayView head) {
  if (!startsWith(head, "ftyp", 4) || head.size() < 12) return std::nullopt;
  const std::string_view major(head.data() + 8, 4);
  for (const Brand& brand : kBrands) {
    if (brand.brand == major) return QString::fromLatin1(brand.mimeType);
  }
  return std::nullopt;
}

// An EBML variable-length integer at `at`: its value (marker bit removed) and its length.
// `keepMarker` keeps the marker bit, as element ids are written.
bool readVint(QByteArrayView bytes, qsizetype at, bool keepMarker, quint64& value, int& length) {
  if (at >= bytes.size()) return false;
  const quint8 first = quint8(bytes[at]);
  // The position of the highest set bit gives the length: 0x42 is 0100 0010 in binary, so the
  // integer takes two bytes.
  length = 1;
  while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
  // A first byte of zero has no marker and leaves length at 9. On false the outputs hold nothing
  // usable, so callers must test the result first.
  if (length > 8 || at + length > bytes.size()) return false;
  // For the bytes 42 86 the mask is 0x3f: without the marker the value is 0x0286 (646), with it
  // 0x4286.
  value = keepMarker ? first : (first & (0xff >> length));
  for (int i = 1; i < length; ++i) value = (value << 8) | quint8(bytes[at + i]);
  return true;
}

// Matroska and WebM: the EBML header's DocType element names the kind.
std::optional<QString> matroskaType(QByteArrayView head) {
  if (!startsWith(head, "\x1a\x45\xdf\xa3")) return std::nullopt;
  quint64 headerSize = 0;
  int length = 0;
  if (!readVint(head, 4, false, headerSize, length)) return std::nullopt;
  qsizetype at = 4 + length;
  // The declared size is capped at 4096 before the signed conversion, so a huge value cannot
  // overflow, and the end never passes the bytes at hand.
  const qsizetype end = std::min<qsizetype>(head.size(), at + qsizetype(std::min<quint64>(headerSize, 4096)));
  while (at < end) {
    quint64 id = 0;
    quint64 size = 0;
    int idLength = 0;
    int sizeLength = 0;
    if (!readVint(head, at, true, id, idLength) || !readVint(head, at + idLength, false, size, sizeLength)) break;
    const qsizetype data = at + idLength + sizeLength;
    if (size > quint64(end - data)) break;
    if (id == 0x4282) {  // DocType
      const QByteArrayView docType = head.sliced(data, qsizetype(size));
      if (docType == "webm") return QStringLiteral("video/webm");
      if (docType == "matroska") return QStringLiteral("video/x-matroska");
      return std::nullopt;
    }
    at = data + qsizetype(size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> sniffMimeType(QByteArrayView head) {
  if (startsWith(head, "%PDF-")) return QStringLiteral("application/pdf");
  if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) return QStringLiteral("image/gif");
  if (startsWith(head, "\xff\xd8\xff")) return QStringLiteral("image/jpeg");
  if (startsWith(head, "\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
  // The explicit length of 4 keeps the zero byte in the comparison; a plain literal would stop
  // there and match on "II*" or "MM" alone.
  if (startsWith(head, std::string_view("II*\0", 4)) || startsWith(head, std::string_view("MM\0*", 4))) {
    return QStringLiteral("image/tiff");
  }
  // RIFF is a shared container: bytes 4 to 7 hold a size and the form type follows at 8. Other
  // form types fall through to the later tests.
  if (startsWith(head, "RIFF")) {
    if (startsWith(head, "WEBP", 8)) return QStringLiteral("image/webp");
    if (startsWith(head, "WAVE", 8)) return QStringLiteral("audio/x-wav");
    if (startsWith(head, "AVI ", 8)) return QStringLiteral("video/x-msvideo");
  }
  if (startsWith(head, "FORM") && (startsWith(head, "AIFF", 8) || startsWith(head, "AIFC", 8))) {
    return QStringLiteral("audio/x-aiff");
  }
  if (startsWith(head, "fLaC")) return QStringLiteral("audio/x-flac");
  if (startsWith(head, "OggS")) {
    // An Ogg page header has 27 bytes plus its segment table. With one segment the first packet
    // starts at 28, where a Theora stream names itself.
    return startsWith(head, "\x80theora", 28) ? QStringLiteral("video/ogg") : QStringLiteral("audio/ogg");
  }
  if (startsWith(head, "ID3")) return QStringLiteral("audio/mpeg");
  // Audio without a leading tag starts directly with a frame, so two bytes must decide. The casts
  // are needed because char may be signed, and 0xff would then compare as -1.
  if (head.size() >= 2 && quint8(head[0]) == 0xff) {
    const quint8 second = quint8(head[1]);
    if (second == 0xf1 || second == 0xf9) return QStringLiteral("audio/aac");  // ADTS
    if (second == 0xfb || second == 0xf3 || second == 0xf2) return QStringLiteral("audio/mpeg");
  }
  if (auto iso = isoMediaType(head)) return iso;
  return matroskaType(head);
}

// The default type stands for "unknown" in Qt's table. It is turned into none so that
// detectMimeType can still use its fallback.
std::optional<QString> mimeTypeFromName(const QString& name) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  return type.name();
}

// Content outranks the extension: PNG bytes named "photo.jpg" give image/png.
std::optional<QString> detectMimeType(const QString& name, QByteArrayView head, const std::optional<QString>& fallback) {
  if (auto sniffed = sniffMimeType(head)) return sniffed;
  if (auto named = mimeTypeFromName(name)) return named;
  return fallback;
}

// Only the part before the first slash counts, so "image/png" and a bare "image" both give image,
// while "Image/png" and an empty string give file.
MessageAttachmentKind attachmentKindOfMimeType(const QString& mimeType) {
  const QString major = mimeType.section(QLatin1Char('/'), 0, 0);
  if (major == QLatin1String("image")) return MessageAttachmentKind::image;
  if (major == QLatin1String("video")) return MessageAttachmentKind::video;
  if (major == QLatin1String("audio")) return MessageAttachmentKind::audio;
  return MessageAttachmentKind::file;
}

}  // namespace velmo::chats
