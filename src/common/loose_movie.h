// A movie played from a file of its own, outside any catalogue (given on the command line or
// dropped on the window): checked as the catalogue's movies are, copied into the program's temp
// folder as they are, and known by its bytes, so that a renamed or moved file is the same game.
#pragma once

#include <QString>
#include <stdexcept>

namespace gamebox {

// A file that cannot be played; the message is the user's and names the file.
class LooseMovieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LooseMovie {
  QString source;    // the file as given, absolute
  QString title;     // its file name without ".swf"
  QString identity;  // the SHA-256 of its bytes, in hex: what its saves are kept by
  QString file;      // the copy that plays, IDENTITY.swf in the temp folder
};

// The title a movie's file gives it: the file name without its ".swf" (any case).
QString LooseMovieTitle(const QString& path);

// Whether the file at path is meant as a movie: a name ending in ".swf" (any case; the file
// itself is judged by ReadLooseMovie), or a regular file (or a link to one) that starts as a
// Flash movie does. Opens nothing that could block.
bool NamesLooseMovie(const QString& path);

// Reads the movie at path (a regular file, or a link to one; at most kLargestMovieBytes) and
// writes it to folder (the program's private temp folder, ending in "/") once it is a movie the
// player starts. A file that is no such movie is known by its first bytes and read no further.
// Throws LooseMovieError; nothing is left in folder then.
LooseMovie ReadLooseMovie(const QString& path, const QString& folder);

}  // namespace gamebox
