#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::video {

// A file written under a temporary name in its target's folder and renamed
// onto the target only once complete: until then an older file of that name
// stays as it was, and whatever ends the export early (an error, a cancel)
// removes the temporary with this object.
class PartialFile {
 public:
  // Creates the temporary file; nothing, with `error` saying why, when the
  // folder does not take it. Without `replace` the rename never writes over a
  // file of the target's name.
  static std::optional<PartialFile> create(const std::filesystem::path& target, bool replace,
                                           std::string& error);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  ~PartialFile();

  const std::filesystem::path& path() const { return temporary_; }
  // Renames the temporary onto the target; false, removing it, when that fails.
  bool commit(std::string& error);

 private:
  PartialFile(std::filesystem::path temporary, std::filesystem::path target, bool replace)
      : temporary_(std::move(temporary)), target_(std::move(target)), replace_(replace) {}

  std::filesystem::path temporary_;
  std::filesystem::path target_;
  bool replace_ = false;
};

}  // namespace ostrel::video
