/*
 * Builds the fixtures the player's tests use. JPEG bytes come from a QImage that is repacked into
 * rows and passed through libjpeg. A one-frame SWF is assembled by hand, and games and catalogues
 * are written with the project's CatalogWriter. ProgramFolder points the XDG folders, the password
 * variable and optionally TMPDIR into a temporary directory, keeps each variable's first value in
 * saved_, restores them in reverse order on destruction, and points the app folder override at the
 * directory. MessageBoxWatcher polls top-level widgets on a timer, records each visible
 * QMessageBox once and closes it through a queued button click, with pending_ keeping a box from
 * being recorded twice.
 */
#include "app_test_support.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "common/folders.h"

namespace gamebox_test {
namespace {

// pub must stay the first member so that cinfo->err, which points at it, can be cast back to the
// whole struct; jump is where errors land, and message keeps libjpeg's text for the exception
// EncodeJpeg throws.
struct EncoderError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process: it formats the message, then
// longjmps back to the setjmp in Compress and never returns to libjpeg.
void EncoderErrorExit(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<EncoderError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Drops warnings and trace output so that libjpeg prints nothing.
void IgnoreMessage(j_common_ptr /*cinfo*/, int /*level*/) {}

// Rows already laid out as libjpeg wants them (3 or 1 or 4 bytes a pixel). Kept free of C++
// objects so that a longjmp out of libjpeg skips no destructor.
bool Compress(const uint8_t* pixels, int width, int height, int components, J_COLOR_SPACE space,
              const JpegOptions& options, unsigned char** out, unsigned long* out_size,
              EncoderError* error) {
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&error->pub);
  error->pub.error_exit = EncoderErrorExit;
  error->pub.emit_message = IgnoreMessage;
  // setjmp returns nonzero only when EncoderErrorExit jumps back; the struct is then destroyed and
  // false returned, and *out may still hold a partial buffer that the caller frees.
  if (setjmp(error->jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and grows this buffer with malloc and sets *out and *out_size; the caller
  // owns it and must free it.
  jpeg_mem_dest(&cinfo, out, out_size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // Must come after in_color_space is set, because the defaults, including the JPEG colour space
  // and for CMYK the Adobe marker, are chosen from it; quality and colour-space changes must
  // follow it.
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantization tables to baseline values.
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  // Storing RGB turns off the YCbCr conversion and its subsampling; otherwise component 0 (Y) gets
  // the sampling factors while chroma keeps 1x1, so 2x2 gives 4:2:0.
  if (space == JCS_RGB && options.store_rgb) {
    jpeg_set_colorspace(&cinfo, JCS_RGB);
  } else if (space == JCS_RGB) {
    cinfo.comp_info[0].h_samp_factor = options.h_samp;
    cinfo.comp_info[0].v_samp_factor = options.v_samp;
  }
  // The progression script has to be set before jpeg_start_compress.
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Bytes per packed row, for example width 130 with 3 components gives 390.
  const auto stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  // jpeg_write_scanlines advances next_scanline, so this loop writes one row per call until the
  // whole height is done.
  while (cinfo.next_scanline < cinfo.image_height) {
    // JSAMPROW is non-const, but libjpeg only reads the input rows.
    JSAMPROW row = const_cast<uint8_t*>(pixels + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

// Converting to RGB32 makes every scanline an array of QRgb. The pixels are then repacked into the
// 3, 1 or 4 bytes the chosen colour needs, and on failure libjpeg's message is thrown as a
// runtime_error.
jet::Bytes EncodeJpeg(const QImage& image, const JpegOptions& options) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const int width = rgb.width();
  const int height = rgb.height();
  int components = 3;
  J_COLOR_SPACE space = JCS_RGB;
  if (options.colour == JpegOptions::Colour::kGrayscale) {
    components = 1;
    space = JCS_GRAYSCALE;
  } else if (options.colour == JpegOptions::Colour::kCmyk) {
    components = 4;
    space = JCS_CMYK;
  }
  // Reserved to the exact size: width times height times components.
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                 static_cast<std::size_t>(components));
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const int r = qRed(line[x]);
      const int g = qGreen(line[x]);
      const int b = qBlue(line[x]);
      switch (options.colour) {
        case JpegOptions::Colour::kRgb:
          pixels.insert(pixels.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                       static_cast<uint8_t>(b)});
          break;
        case JpegOptions::Colour::kGrayscale:
          pixels.push_back(static_cast<uint8_t>(qGray(r, g, b)));
          break;
        case JpegOptions::Colour::kCmyk: {
          // Adobe's inverted form: a decoder computes red as C * K / 255.
          const int k = std::max({r, g, b});
          // Each channel is scaled by the brightest one, and black (k 0) gives zero ink. For
          // example (200, 40, 40) gives k 200 and ink (255, 51, 51); the decoder's 51 * 200 / 255
          // gives back 40.
          auto ink = [k](int v) { return static_cast<uint8_t>(k == 0 ? 0 : v * 255 / k); };
          pixels.insert(pixels.end(), {ink(r), ink(g), ink(b), static_cast<uint8_t>(k)});
          break;
        }
      }
    }
  }
  EncoderError error{};
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  const bool ok =
      Compress(pixels.data(), width, height, components, space, options, &out, &out_size, &error);
  jet::Bytes bytes;
  // The output is copied before the free, and the free also runs on failure because libjpeg may
  // already have allocated a buffer.
  if (ok) bytes.assign(out, out + out_size);
  std::free(out);
  if (!ok) throw std::runtime_error(std::string("cannot encode the test JPEG: ") + error.message);
  return bytes;
}

jet::Bytes MakeJpeg(QSize size, QColor colour, const JpegOptions& options) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return EncodeJpeg(image, options);
}

// w and h are the last column and row, at least 1, so that the ramps reach 255 at the far edge and
// a one-pixel side does not divide by zero. With width 130, w is 129 and x 129 gives 255.
QImage PatternImage(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  const int w = std::max(1, size.width() - 1);
  const int h = std::max(1, size.height() - 1);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      // Smooth red and green ramps, blue and a hue change in narrow stripes: strong chroma
      // detail that shows any fault in upsampling at a cut.
      const int stripe = ((x / 3) + (y / 5)) % 2;
      image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, stripe ? 230 : 20));
    }
  }
  return image;
}

// Builds an uncompressed SWF: "FWS", version 6, a 32-bit little-endian total length, then the body
// of RECT, frame rate, frame count and tags.
jet::Bytes MinimalSwf(QColor background) {
  jet::Bytes body;
  // RECT 0..11000 x 0..8000 twips with 15-bit fields: 5 + 4 * 15 = 65 bits.
  uint64_t bits = 0;
  int count = 0;
  jet::Bytes rect;
  // Appends the low width bits of value, most significant first, and flushes a byte every 8 bits;
  // bits and count carry over between calls.
  auto put = [&](uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      bits = (bits << 1) | ((value >> i) & 1U);
      if (++count == 8) {
        rect.push_back(static_cast<uint8_t>(bits));
        bits = 0;
        count = 0;
      }
    }
  };
  // 11000 needs 14 bits, and the fields are signed, so 15 bits each.
  put(15, 5);
  put(0, 15);
  put(11000, 15);
  put(0, 15);
  put(8000, 15);
  // 65 bits fill 8 bytes and one bit more; that bit is shifted to the top of a ninth byte and
  // zero-padded.
  if (count > 0) rect.push_back(static_cast<uint8_t>(bits << (8 - count)));
  body.insert(body.end(), rect.begin(), rect.end());
  // Little-endian: fraction byte 0x00, then integer 0x18, which is 24.
  body.insert(body.end(), {0x00, 0x18});  // 24 frames a second, 8.8 fixed point
  body.insert(body.end(), {0x01, 0x00});  // one frame
  // SetBackgroundColor (tag 9, 3 bytes), ShowFrame (tag 1), End (tag 0).
  body.insert(body.end(),
              {0x43, 0x02, static_cast<uint8_t>(background.red()),
               static_cast<uint8_t>(background.green()), static_cast<uint8_t>(background.blue())});
  // Tag headers are 16-bit little-endian code << 6 | length: ShowFrame is 1 << 6 = 0x0040, and End
  // is all zeros.
  body.insert(body.end(), {0x40, 0x00, 0x00, 0x00});
  // The length counts the whole file, including the 8 bytes of signature, version and length.
  const auto length = static_cast<uint32_t>(8 + body.size());
  jet::Bytes swf = {'F', 'W', 'S', 6};
  for (int i = 0; i < 4; ++i) swf.push_back(static_cast<uint8_t>(length >> (8 * i)));
  swf.insert(swf.end(), body.begin(), body.end());
  return swf;
}

gamebox::GameRecord MakeGame(int32_t id, const std::string& title, QSize pic_size, QColor colour) {
  gamebox::GameRecord game;
  game.id = id;
  game.title = title;
  game.pic = MakeJpeg(pic_size, colour);
  game.swf = MinimalSwf(colour);
  game.swfname = "game" + std::to_string(id) + ".swf";
  game.memo = title + " 的玩法说明";
  return game;
}

// In UTF-8 the title "游戏 " takes 7 bytes, plus two digits, so 32 bytes is enough.
std::vector<gamebox::GameRecord> MakeGames(int count, QSize pic_size) {
  std::vector<gamebox::GameRecord> games;
  for (int i = 1; i <= count; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "游戏 %02d", i);
    games.push_back(MakeGame(i, title, pic_size, GameColour(i)));
  }
  return games;
}

// Hue steps of 47 degrees modulo 360, for example i 8 gives 16. Because 47 and 360 share no
// factor, hues only repeat after 360 games.
QColor GameColour(int i) { return QColor::fromHsv((i * 47) % 360, 200, 220); }

bool Near(const QColor& seen, const QColor& expected, int tolerance) {
  return std::abs(seen.red() - expected.red()) <= tolerance &&
         std::abs(seen.green() - expected.green()) <= tolerance &&
         std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// Titles are added before games, and Finish completes the file.
void WriteCatalog(const std::filesystem::path& path, const CatalogDescription& catalog) {
  gamebox::CatalogWriter writer(path.string(), catalog.password);
  for (const auto& title : catalog.titles) writer.AddTitle(title);
  for (const auto& game : catalog.games) writer.AddGame(game);
  writer.Finish();
}

std::string ConfigText(const std::string& title, QSize image, QSize spacing) {
  return "[App]\nTitle=" + title + "\nImgWidth=" + std::to_string(image.width()) +
         "\nImgHeight=" + std::to_string(image.height()) +
         "\nLstViewW=" + std::to_string(spacing.width()) +
         "\nLstViewH=" + std::to_string(spacing.height()) + "\n";
}

// Every variable is saved before it is changed, so that the destructor can restore it. The
// password variable is unset so that the default or the configured file applies, and both files
// are written before the app folder override points at them.
ProgramFolder::ProgramFolder(const CatalogDescription& catalog) {
  SaveVariable(gamebox::kCatalogPasswordVariable);
  SaveVariable("XDG_CONFIG_HOME");
  ::unsetenv(gamebox::kCatalogPasswordVariable);
  const auto config_home = dir_ / "xdg-config";
  std::filesystem::create_directories(config_home);
  ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  // The user's lists of games (favourites, recently played) stay in the folder too. A test that
  // has pointed XDG_DATA_HOME at a folder of its own keeps it: the web engine's data is there, and
  // the lists of each program folder are apart anyway.
  SaveVariable("XDG_STATE_HOME");
  const auto state_home = dir_ / "xdg-state";
  std::filesystem::create_directories(state_home);
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  // An XDG_DATA_HOME the test already set is neither saved nor changed.
  if (std::getenv("XDG_DATA_HOME") == nullptr) {
    SaveVariable("XDG_DATA_HOME");
    const auto data_home = dir_ / "xdg-data";
    std::filesystem::create_directories(data_home);
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  }
  WriteCatalog(catalog);
  WriteConfig(ConfigText());
  gamebox::OverrideAppDir(Dir());
}

// The override is cleared first. Variables are then restored in reverse order of saving, and those
// that were absent at first are unset again.
ProgramFolder::~ProgramFolder() {
  gamebox::OverrideAppDir(QString());
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->value) {
      ::setenv(it->name.c_str(), it->value->c_str(), 1);
    } else {
      ::unsetenv(it->name.c_str());
    }
  }
}

// Only the first save of a name counts, so calling UsePrivateTempDir twice still restores the
// original TMPDIR.
void ProgramFolder::SaveVariable(const char* name) {
  for (const auto& saved : saved_) {
    if (saved.name == name) return;  // the first value is the one to restore
  }
  const char* value = std::getenv(name);
  saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
}

QString ProgramFolder::Dir() const { return QString::fromStdString(path().string()) + "/"; }

void ProgramFolder::WriteCatalog(const CatalogDescription& catalog) {
  gamebox_test::WriteCatalog(dir_ / "data.xyx", catalog);
}

void ProgramFolder::WriteConfig(const std::string& bytes) { WriteFile("config.dat", bytes); }

void ProgramFolder::WriteSkin(const std::string& style_sheet) {
  WriteFile("skin.skn", style_sheet);
}

void ProgramFolder::WriteTile(const QImage& tile) {
  const auto file = dir_ / "blk.bmp";
  if (!tile.save(QString::fromStdString(file.string()), "BMP")) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

void ProgramFolder::WriteFile(const std::string& name, const std::string& bytes) {
  testing_support::WriteFile(dir_ / name, bytes);
}

void ProgramFolder::Remove(const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove(dir_ / name, ignored);
}

void ProgramFolder::SetConfiguredPassword(const std::optional<std::string>& password) {
  const auto folder = dir_ / "xdg-config" / "gamebox";
  const auto file = folder / "gamebox.ini";
  if (!password) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return;
  }
  std::filesystem::create_directories(folder);
  std::string quoted = "\"";
  for (char c : *password) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  testing_support::WriteFile(file, "[App]\nCatalogPassword=" + quoted + "\n");
}

void ProgramFolder::UsePrivateTempDir() {
  SaveVariable("TMPDIR");
  const auto tmp = dir_ / "tmp";
  std::filesystem::create_directories(tmp);
  ::chmod(tmp.c_str(), 0700);
  ::setenv("TMPDIR", tmp.c_str(), 1);
}

// The timer starts at once, but polls only run while an event loop processes events.
MessageBoxWatcher::MessageBoxWatcher(int interval_ms, QObject* parent) : QObject(parent) {
  timer_.setInterval(interval_ms);
  connect(&timer_, &QTimer::timeout, this, &MessageBoxWatcher::Poll);
  timer_.start();
}

MessageBoxWatcher::~MessageBoxWatcher() = default;

// Events are processed at most 10 ms at a time until enough boxes have been recorded or the
// deadline passes. The result reports whether the count was reached, and Clear resets the count.
bool MessageBoxWatcher::WaitForCount(int count, int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (Count() < count && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return Count() >= count;
}

QString MessageBoxWatcher::AllText() const {
  QString all;
  for (const auto& box : boxes_) {
    all += box.caption + '\n' + box.text + '\n' + box.informative_text + '\n';
  }
  return all;
}

// Boxes that were deleted or hidden leave pending_ first, so the same box shown again is recorded
// again.
void MessageBoxWatcher::Poll() {
  pending_.removeIf(
      [](const QPointer<QMessageBox>& box) { return box.isNull() || !box->isVisible(); });
  // Every top-level widget, not only the active modal one: a box opened with open() or show()
  // is not modal for the whole application, and one may sit under another modal window.
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box == nullptr || !box->isVisible() || pending_.contains(box)) continue;
    boxes_.append({box->windowTitle(), box->text(), box->informativeText(), box->icon(),
                   box->standardButtons(), box->parentWidget(), box->windowModality()});
    pending_.append(box);
    // Buttons are tried in this order: the Answer button, then OK, then the default and escape
    // buttons. A box with none of them is rejected.
    QAbstractButton* button = box->button(answer_);
    if (button == nullptr) button = box->button(QMessageBox::Ok);
    if (button == nullptr) button = box->defaultButton();
    if (button == nullptr) button = box->escapeButton();
    // Queued, so that this timer is free again before the box's caller runs on: code that shows
    // another box right after this one closes is then seen as well.
    if (button != nullptr) {
      QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    } else {
      QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
    }
  }
}

}  // namespace gamebox_test
