#include "common/profile_reader.h"

#include <iconv.h>

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringView>
#include <cerrno>
#include <optional>

#include "files/file_services.h"

namespace gamebox {
namespace {

// Settings files are a few hundred bytes; anything this large is not one, and reading it whole
// would only cost memory.
constexpr qint64 kMaxProfileBytes = 4 * 1024 * 1024;
// The profile reader's buffer holds 2048 characters, the terminating null included.
constexpr qsizetype kMaxValueLength = 2047;

// The file's bytes, or nothing when it is missing, not a regular file (a named pipe in its
// place cannot hang the program) or too large.
std::optional<QByteArray> ReadSmallFile(const QString& file) {
  try {
    const std::string bytes =
        files::ReadSmallFile(QFile::encodeName(file).toStdString(), kMaxProfileBytes);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  } catch (const files::FileError&) {
    return std::nullopt;
  }
}

// GB18030 (a superset of GB2312 and GBK) through glibc's iconv; undecodable bytes become U+FFFD.
QString DecodeGb18030(const QByteArray& bytes) {
  iconv_t cd = ::iconv_open("UTF-16LE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return QString::fromUtf8(bytes);  // no gconv module
  // Every GB18030 sequence gives at most as many UTF-16 units as it has bytes.
  QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
  char* in_ptr = const_cast<char*>(bytes.constData());
  size_t in_left = static_cast<size_t>(bytes.size());
  char* out_ptr = out.data();
  size_t out_left = static_cast<size_t>(out.size());
  auto put_replacement = [&] {
    if (out_left < 2) return;
    *out_ptr++ = static_cast<char>(0xFD);
    *out_ptr++ = static_cast<char>(0xFF);
    out_left -= 2;
  };
  while (in_left > 0) {
    if (::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ) {  // a byte that starts no valid sequence
      put_replacement();
      ++in_ptr;
      --in_left;
    } else if (errno == EINVAL) {  // a sequence cut off by the end of the file
      put_replacement();
      break;
    } else {  // E2BIG cannot happen with the room given above
      break;
    }
  }
  ::iconv_close(cd);
  const auto units = static_cast<qsizetype>((out_ptr - out.constData()) / 2);
  QString text(units, Qt::Uninitialized);
  for (qsizetype i = 0; i < units; ++i) {
    const auto lo = static_cast<uint8_t>(out[2 * i]);
    const auto hi = static_cast<uint8_t>(out[2 * i + 1]);
    text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
  }
  return text;
}

// As the profile reader detects a file's encoding: a byte-order mark names it; without one the
// text is UTF-8 when it is valid UTF-8, else the collections' code page.
QString DecodeProfileText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE);
    return utf16.decode(QByteArrayView(bytes).sliced(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return text;
  return DecodeGb18030(bytes);
}

bool IsBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

QStringView Trimmed(QStringView s) {
  while (!s.isEmpty() && IsBlank(s.front())) s = s.sliced(1);
  while (!s.isEmpty() && IsBlank(s.back())) s.chop(1);
  return s;
}

QString ProfileValue(QStringView raw) {
  QStringView value = Trimmed(raw);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.sliced(1, value.size() - 2);
  }
  if (value.size() > kMaxValueLength) {
    qsizetype length = kMaxValueLength;
    // Never half a character: a pair cut in two would be no character at all.
    if (value.at(length - 1).isHighSurrogate()) --length;
    value = value.first(length);
  }
  return value.toString();
}

}  // namespace

QString ReadProfileString(const QString& file, const QString& section, const QString& key) {
  const std::optional<QByteArray> bytes = ReadSmallFile(file);
  if (!bytes) return {};
  const QString text = DecodeProfileText(*bytes);

  // Only the first section of the name counts, and in it the first line of the key.
  bool in_section = false;
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = Trimmed(line);
    if (line.isEmpty()) continue;
    if (line.front() == u'[') {
      const qsizetype close = line.lastIndexOf(u']');
      if (close > 0) {
        if (in_section) return {};  // the section ended without the key
        in_section = line.sliced(1, close - 1).compare(section, Qt::CaseInsensitive) == 0;
        continue;
      }
      // A header without "]" is read as an ordinary line, as the system's reader does.
    }
    if (!in_section) continue;
    const qsizetype equals = line.indexOf(u'=');
    // A line without "=" names a key that has no value.
    const QStringView name = Trimmed(equals < 0 ? line : line.first(equals));
    if (name.compare(key, Qt::CaseInsensitive) != 0) continue;
    return equals < 0 ? QString() : ProfileValue(line.sliced(equals + 1));
  }
  return {};
}

}  // namespace gamebox
