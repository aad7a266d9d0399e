#include "dgxconv/inputs.h"

#include <sys/stat.h>

#include <cerrno>

#include "dgxconv/tree.h"
#include "host_files/links.h"

namespace dgxconv {

void InputList::add(std::string name, std::string output, bool in_tree) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    Input& input = inputs_.emplace_back(Input{std::move(name), std::move(output), 0, std::nullopt, in_tree});
    if (!input.output.empty()) {
      auto [first, added] = first_with_output_.try_emplace(input.output, inputs_.size() - 1);
      if (!added) input.output_of = inputs_[first->second].name;
    }
    wake = waiting_ > 0;
  }
  if (wake) added_.notify_all();
}

void InputList::add_unreadable_folder(std::string name, int error) {
  append(Input{std::move(name), "", error, std::nullopt, true});
}

void InputList::append(Input input) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    inputs_.push_back(std::move(input));
    wake = waiting_ > 0;
  }
  if (wake) added_.notify_all();
}

void InputList::finish() {
  {
    std::lock_guard guard(lock_);
    finished_ = true;
  }
  added_.notify_all();
}

const Input* InputList::wait_for(size_t index) {
  std::unique_lock guard(lock_);
  if (index >= inputs_.size() && !finished_) {
    ++waiting_;
    added_.wait(guard, [&] { return index < inputs_.size() || finished_; });
    --waiting_;
  }
  return index < inputs_.size() ? &inputs_[index] : nullptr;
}

std::pair<size_t, bool> InputList::found() const {
  std::lock_guard guard(lock_);
  return {inputs_.size(), finished_};
}

size_t InputList::wait_for_all() const {
  std::unique_lock guard(lock_);
  ++waiting_;
  added_.wait(guard, [&] { return finished_; });
  --waiting_;
  return inputs_.size();
}

const std::string& InputList::name(size_t index) const {
  std::lock_guard guard(lock_);
  return inputs_[index].name;
}

bool is_tree(const std::string& name, bool recursive) {
  struct stat status;
  return recursive && ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int make_folders(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT) return errno;
  const std::string above = host_files::folder_of(folder);
  if (above == folder || above.empty() || above == ".") return ENOENT;
  if (int error = make_folders(above)) return error;
  return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

namespace {

// A tree's files into inputs, each output in the mirrored folder, made before the first of
// its inputs is handed on.
void find_in_tree(const std::string& root, const BatchSettings* settings, InputList& inputs) {
  std::string made_folder;
  walk_tree(
      root,
      [&](std::string_view name) {
        return settings == nullptr || has_extension(name, settings->direction.input->extension);
      },
      [&](const TreeEntry& entry) {
        const std::string name = below(root, entry.relative);
        if (entry.error != 0) {
          inputs.add_unreadable_folder(name, entry.error);
          return;
        }
        if (settings == nullptr) {
          inputs.add(name, "", true);
          return;
        }
        const std::string relative_folder = host_files::folder_of(entry.relative);
        const std::string within = relative_folder == "." ? "" : relative_folder;
        const std::string folder =
            settings->output_folder.empty() ? below(root, within) : below(settings->output_folder, within);
        // Its failure is told with each output that cannot be made there.
        if (!settings->output_folder.empty() && folder != made_folder) {
          make_folders(folder);
          made_folder = folder;
        }
        inputs.add(name, below(folder, output_name_for(entry.relative, settings->direction)), true);
      });
}

}  // namespace

void find_inputs(const InputRequest& request, const BatchSettings* settings, InputList& inputs) {
  for (const std::string& name : request.names) {
    if (is_tree(name, request.recursive)) {
      find_in_tree(name, settings, inputs);
    } else {
      inputs.add(name, settings == nullptr ? "" : output_path_for(name, *settings));
    }
  }
  inputs.finish();
}

}  // namespace dgxconv
