#include "pi_handler.h"

#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QVariant>
#include <QVector>
#include <array>
#include <cstring>
#include <string>
#include <variant>

#include "common/picture_check.h"
#include "common/shift_jis_comment.h"

namespace {

constexpr int kColours = 16;
// Headers are small; the comment may make one longer. Past this, a file is not one we read.
constexpr qint64 kFirstPeek = 4096;
constexpr qint64 kPeekLimit = 1 << 20;

// The text keys a picture's header goes under; a picture read and written again keeps them.
const QString kCommentKey = QStringLiteral("Comment");
const QString kPositionKey = QStringLiteral("Position");
const QString kAspectKey = QStringLiteral("Aspect");
const QString kRowsWholeKey = QStringLiteral("RowsWhole");

pi_status PeekHeader(QIODevice* device, QByteArray& bytes, pi_info& info) {
  pi_status status = PI_NOT_PI;
  for (qint64 size = kFirstPeek; size <= kPeekLimit; size *= 4) {
    bytes = device->peek(size);
    status = pi_read_info(nullptr, bytes.constData(), static_cast<size_t>(bytes.size()), &info);
    if (status != PI_BAD_HEADER || bytes.size() < size) break;
  }
  return status;
}

QString CommentOf(const pi_info& info) {
  const size_t needed = pi_comment_utf8(&info, nullptr, 0);
  QByteArray text(static_cast<int>(needed) + 1, '\0');
  pi_comment_utf8(&info, text.data(), static_cast<size_t>(text.size()));
  text.resize(static_cast<int>(needed));
  return QString::fromUtf8(text);
}

// The header's facts as the picture's text keys.
QList<std::pair<QString, QString>> TextsOf(const pi_info& info) {
  QList<std::pair<QString, QString>> texts;
  if (info.comment_size > 0) texts.append({kCommentKey, CommentOf(info)});
  if (info.has_position) texts.append({kPositionKey, QStringLiteral("%1,%2").arg(info.x).arg(info.y)});
  texts.append({kAspectKey, QStringLiteral("%1:%2").arg(info.aspect[0]).arg(info.aspect[1])});
  return texts;
}

QVector<QRgb> ColourTable(const pi_info& info) {
  QVector<QRgb> table;
  for (const auto& c : info.palette) table.append(qRgb(c[0], c[1], c[2]));
  return table;
}

// A 16-colour picture in the form pi_encode takes: colour numbers and the palette.
struct IndexedPicture {
  QImage indices;  // Format_Indexed8, every pixel under kColours
  std::array<std::array<uint8_t, 3>, kColours> palette{};
};

// An indexed image of at most 16 opaque colours keeps its colour numbers and its table.
std::optional<IndexedPicture> KeepIndices(const QImage& image) {
  if (image.format() != QImage::Format_Indexed8 || image.colorCount() > kColours) return std::nullopt;
  IndexedPicture picture;
  const QVector<QRgb> table = image.colorTable();
  for (int i = 0; i < table.size(); ++i) {
    if (qAlpha(table[i]) != 0xFF) return std::nullopt;
    picture.palette[i] = {static_cast<uint8_t>(qRed(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                          static_cast<uint8_t>(qBlue(table[i]))};
  }
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x)
      if (line[x] >= table.size()) return std::nullopt;
  }
  picture.indices = image;
  return picture;
}

// Any other image: its colours numbered in the order they first appear, or nothing when there
// are more than sixteen or a pixel is not opaque (a Pi picture has no transparency).
std::optional<IndexedPicture> NumberColours(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  IndexedPicture picture;
  picture.indices = QImage(image.size(), QImage::Format_Indexed8);
  if (argb.isNull() || picture.indices.isNull()) return std::nullopt;
  QHash<QRgb, int> numbers;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = picture.indices.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(in[x]) != 0xFF) return std::nullopt;
      auto found = numbers.constFind(in[x]);
      if (found == numbers.constEnd()) {
        if (numbers.size() == kColours) return std::nullopt;
        const int number = numbers.size();
        found = numbers.insert(in[x], number);
        picture.palette[number] = {static_cast<uint8_t>(qRed(in[x])), static_cast<uint8_t>(qGreen(in[x])),
                                   static_cast<uint8_t>(qBlue(in[x]))};
      }
      out[x] = static_cast<uchar>(*found);
    }
  }
  return picture;
}

std::optional<IndexedPicture> ToIndexed(const QImage& image) {
  if (auto kept = KeepIndices(image)) return kept;
  return NumberColours(image);
}

// The Shift-JIS bytes a Pi comment is stored in, through the library's own conversion; nothing
// when the text cannot be one (a character Shift-JIS lacks, 1Ah): Qt's write has no way to say
// why, so such a comment is left out rather than the picture refused.
std::optional<QByteArray> ToShiftJis(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const auto converted = orv::plugins::ShiftJisComment({utf8.constData(), static_cast<std::size_t>(utf8.size())});
  const auto* bytes = std::get_if<orv::plugins::CommentBytes>(&converted);
  if (!bytes) return std::nullopt;
  return QByteArray(bytes->sjis.data(), static_cast<int>(bytes->sjis.size()));
}

// "A,B" (or "A:B") as two numbers no larger than `most`.
std::optional<std::pair<unsigned, unsigned>> NumberPair(const QString& text, QChar separator, unsigned most) {
  const QStringList parts = text.split(separator);
  if (parts.size() != 2) return std::nullopt;
  bool ok_a = false, ok_b = false;
  const unsigned a = parts[0].toUInt(&ok_a), b = parts[1].toUInt(&ok_b);
  if (!ok_a || !ok_b || a > most || b > most) return std::nullopt;
  return std::pair{a, b};
}

// The header of a picture to write: its size and palette, and what its text keys say.
pi_info HeaderFor(const QImage& image, const IndexedPicture& picture, QByteArray& comment) {
  pi_info info{};
  info.width = static_cast<uint32_t>(image.width());
  info.height = static_cast<uint32_t>(image.height());
  info.has_palette = 1;
  std::memcpy(info.palette, picture.palette.data(), sizeof info.palette);
  if (const auto c = ToShiftJis(image.text(kCommentKey)); c && !c->isEmpty()) {
    comment = *c;
    info.comment = reinterpret_cast<const uint8_t*>(comment.constData());
    info.comment_size = static_cast<size_t>(comment.size());
  }
  if (const auto p = NumberPair(image.text(kPositionKey), u',', 0xFFFF)) {
    info.has_position = 1;
    info.x = static_cast<uint16_t>(p->first);
    info.y = static_cast<uint16_t>(p->second);
  }
  if (const auto a = NumberPair(image.text(kAspectKey), u':', 0xFF)) {
    info.aspect[0] = static_cast<uint8_t>(a->first);
    info.aspect[1] = static_cast<uint8_t>(a->second);
  }
  return info;
}

int Append(void* user, const void* bytes, size_t n) {
  static_cast<QByteArray*>(user)->append(static_cast<const char*>(bytes), static_cast<int>(n));
  return 0;
}

}  // namespace

PiHandler::PiHandler() : decoder_(pi_decoder_new()) {}

PiHandler::~PiHandler() { pi_decoder_free(decoder_); }

bool PiHandler::CanRead(QIODevice* device) {
  QByteArray bytes;
  pi_info info;
  // A 256-colour Pi file is a Pi file, even if it is not one we read.
  const pi_status status = PeekHeader(device, bytes, info);
  return status >= 0 || status == PI_NOT_16_COLOURS;
}

bool PiHandler::canRead() const {
  if (!device() || !CanRead(device())) return false;
  setFormat("pi");
  return true;
}

const pi_info* PiHandler::Header() const {
  if (!header_ && device()) {
    pi_info info;
    if (PeekHeader(device(), header_bytes_, info) >= 0) header_ = info;
  }
  return header_ ? &*header_ : nullptr;
}

bool PiHandler::read(QImage* image) {
  if (!device() || !decoder_) return false;
  const QByteArray data = device()->readAll();
  pi_info info;
  if (pi_read_info(decoder_, data.constData(), static_cast<size_t>(data.size()), &info) < 0 ||
      orv::plugins::CheckLarge(decoder_, data.constData(), static_cast<size_t>(data.size()), info) != PI_OK)
    return false;
  QImage picture(static_cast<int>(info.width), static_cast<int>(info.height), QImage::Format_Indexed8);
  if (picture.isNull()) return false;
  const pi_status status = pi_decode(decoder_, data.constData(), static_cast<size_t>(data.size()), &info,
                                     picture.bits(), static_cast<size_t>(picture.bytesPerLine()));
  if (!orv::plugins::Shows(status, info)) return false;
  picture.setColorTable(ColourTable(info));
  for (const auto& [key, value] : TextsOf(info)) picture.setText(key, value);
  if (status == PI_TRUNCATED) picture.setText(kRowsWholeKey, QString::number(info.rows_complete));
  // A smaller picture is for a thumbnail or a preview: smooth, so no longer of 16 colours.
  if (scaled_size_.isValid() && scaled_size_ != picture.size())
    picture = picture.convertToFormat(QImage::Format_RGB32)
                  .scaled(scaled_size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  *image = picture;
  return true;
}

bool PiHandler::write(const QImage& image) {
  if (!device() || image.isNull()) return false;
  const uint32_t width = static_cast<uint32_t>(image.width()), height = static_cast<uint32_t>(image.height());
  if (width < PI_MIN_WIDTH || width > PI_MAX_WIDTH || height < PI_MIN_HEIGHT || height > PI_MAX_HEIGHT)
    return false;
  const std::optional<IndexedPicture> picture = ToIndexed(image);
  if (!picture) return false;
  QByteArray comment;
  const pi_info info = HeaderFor(image, *picture, comment);
  // Whole in memory first: a picture that cannot be written leaves the device as it was.
  QByteArray bytes;
  if (pi_encode(picture->indices.constBits(), static_cast<size_t>(picture->indices.bytesPerLine()), &info,
                Append, &bytes) != PI_OK)
    return false;
  return device()->write(bytes) == bytes.size();
}

QVariant PiHandler::option(ImageOption option) const {
  const pi_info* info = Header();
  if (!info) return {};
  switch (option) {
    case Size: return QSize(static_cast<int>(info->width), static_cast<int>(info->height));
    case ImageFormat:
      return scaled_size_.isValid() && scaled_size_ != QSize(static_cast<int>(info->width), static_cast<int>(info->height))
                 ? QImage::Format_RGB32
                 : QImage::Format_Indexed8;
    case Description: {
      // QImageReader::text() takes the keys from "Key: value" pairs between blank lines.
      QStringList pairs;
      for (const auto& [key, value] : TextsOf(*info)) pairs.append(key + QStringLiteral(": ") + value);
      return pairs.join(QStringLiteral("\n\n"));
    }
    case ScaledSize: return scaled_size_;
    default: return {};
  }
}

void PiHandler::setOption(ImageOption option, const QVariant& value) {
  if (option == ScaledSize) scaled_size_ = value.toSize();
}

bool PiHandler::supportsOption(ImageOption option) const {
  return option == Size || option == ImageFormat || option == Description || option == ScaledSize;
}
