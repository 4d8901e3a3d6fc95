#pragma once
// Tells a program waiting in poll() that names came or went in one directory
// (inotify): the attach client's list of doors learns of a door that starts
// without looking at the directory again and again.

#include <string>

namespace zentar::platform {

class DirectoryWatch {
  public:
    // Watches `directory` for names made, moved in, removed or moved out. Not
    // watching (descriptor() -1) when that cannot be done; the owner then looks
    // again on its own.
    explicit DirectoryWatch(const std::string& directory);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Readable when something changed; -1 when not watching.
    int descriptor() const { return fd_; }
    // Reads the events that came, without waiting; true when there were any.
    bool takeChanges();

  private:
    int fd_ = -1;
};

}  // namespace zentar::platform
