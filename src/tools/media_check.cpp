/*
 * Checks a movie file by streaming its bytes through SwfCheck, and draws a grey JPEG thumbnail
 * with libjpeg for a game whose movie gave no picture.
 */
#include "tools/media_check.h"

#include <unistd.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/catalog_rules.h"
#include "files/file_services.h"

namespace gamebox {

void CheckMovieFile(const std::filesystem::path& path) {
  const files::UniqueFd fd = files::OpenRegularFile(path);
  SwfCheck check;
  // Only the header matters to the player: a few kilobytes of the file say all.
  std::vector<uint8_t> buffer(64 * 1024);
  // The whole file is fed to SwfCheck in 64 KiB pieces, in order; Finish reports a problem, if
  // any, after the end.
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) break;
    check.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
  }
  if (auto problem = check.Finish()) {
    // A problem starting "empty," gets one fixed message; any other is passed on as SwfCheck gave
    // it.
    if (problem->starts_with("empty,")) problem = "empty file, not a Flash movie";
    throw std::runtime_error(path.string() + ": " + *problem);
  }
}

std::vector<uint8_t> PlaceholderThumbnail(int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);  // errors end the program: nothing here can fail but memory
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and sets size while compressing; the bytes are copied out and the
  // buffer freed once compression is finished.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Grey, a little lighter towards the top.
    const auto y = static_cast<int>(cinfo.next_scanline);
    // For height 100, row 0 gives 112, row 50 gives 96 and row 99 gives 81; std::max(1, height)
    // keeps a zero height from dividing by zero.
    const auto shade = static_cast<JSAMPLE>(112 - 32 * y / std::max(1, height));
    std::fill(row.begin(), row.end(), shade);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> jpeg(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return jpeg;
}

}  // namespace gamebox
