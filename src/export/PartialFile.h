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
  // folder does not take it.
  static std::optional<PartialFile> create(const std::filesystem::path& target, std::string& error);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  ~PartialFile();

  const std::filesystem::path& path() const { return temporary_; }
  // Renames the temporary onto the target; false, removing it, when that fails.
  bool commit(std::string& error);

 private:
  PartialFile(std::filesystem::path temporary, std::filesystem::path target)
      : temporary_(std::move(temporary)), target_(std::move(target)) {}

  std::filesystem::path temporary_;
  std::filesystem::path target_;
};

}  // namespace ostrel::video
