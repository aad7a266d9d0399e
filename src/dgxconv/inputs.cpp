/*
 * Collects the inputs of a run into a growing list that jobs read while it is still being filled.
 * find_inputs walks each folder or takes each plain name, appends entries in order and then calls
 * finish(), which lets a job waiting past the end give up. One mutex guards the list; one
 * condition variable wakes those waiting for entries, another those waiting for an earlier input's
 * result. Entries are appended and never removed, so an index means the same input for the whole
 * run.
 */
#include "dgxconv/inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "dgxconv/tree.h"
#include "host_files/links.h"

namespace dgxconv {

// Inputs with the same output form a chain: if 0, 3 and 5 share one, 3 gets output_of 0 and 5 gets
// output_of 3, because the map keeps the latest index. An empty output stays out of the map, so
// inputs without one are never chained.
void InputList::add(std::string name, std::string output, bool in_tree) {
  Input input{std::move(name), std::move(output), 0, std::nullopt, in_tree, false};
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    if (!input.output.empty()) {
      auto [last, added] = last_with_output_.try_emplace(input.output, inputs_.size());
      if (!added) input.output_of = std::exchange(last->second, inputs_.size());
    }
    inputs_.push_back(std::move(input));
    // Grows together with inputs_ under one lock, so an index valid in one is valid in the other.
    holders_.push_back(kUnsettled);
    wake = waiting_ > 0;
  }
  // The lock is dropped first, so that a woken job does not run straight into it. wake was read
  // under the lock, where waiters count themselves.
  if (wake) added_.notify_all();
}

void InputList::add_unreadable_folder(std::string name, int error) {
  append(Input{std::move(name), "", error, std::nullopt, true, false});
}

void InputList::add_empty_tree(std::string folder) {
  append(Input{std::move(folder), "", 0, std::nullopt, false, true});
}

void InputList::append(Input input) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    // found() subtracts this count, as an empty tree takes a place in the list but is no input.
    empty_trees_ += input.empty_tree ? 1 : 0;
    inputs_.push_back(std::move(input));
    holders_.push_back(kUnsettled);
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

void InputList::settle(size_t index, std::optional<size_t> holder) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    // No holder gets a value of its own, since kUnsettled would leave holder_after waiting.
    holders_[index] = holder.value_or(kNoHolder);
    wake = waiting_for_holders_ > 0;
  }
  if (wake) settled_.notify_all();
}

// The index must already be in the list, because the predicate reads its holder at once. An input
// that is never settled keeps its waiter asleep for good, so each one that others wait on needs
// its settle().
std::optional<size_t> InputList::holder_after(size_t index) {
  std::unique_lock guard(lock_);
  ++waiting_for_holders_;
  settled_.wait(guard, [&] { return holders_[index] != kUnsettled; });
  --waiting_for_holders_;
  return holders_[index] == kNoHolder ? std::nullopt : std::optional<size_t>(holders_[index]);
}

const Input* InputList::wait_for(size_t index) {
  std::unique_lock guard(lock_);
  if (index >= inputs_.size() && !finished_) {
    ++waiting_;
    added_.wait(guard, [&] { return index < inputs_.size() || finished_; });
    --waiting_;
  }
  // The pointer outlives the lock: push_back on a deque leaves references to its elements valid,
  // where a vector might move them.
  return index < inputs_.size() ? &inputs_[index] : nullptr;
}

std::pair<size_t, bool> InputList::found() const {
  std::lock_guard guard(lock_);
  return {inputs_.size() - empty_trees_, finished_};
}

// Sleeps through each wake-up by add until finish(). The size returned counts empty trees too,
// unlike found().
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
  // stat follows links, so a link to a folder counts as one.
  struct stat status;
  return recursive && ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Tries the folder itself first and goes up only on ENOENT: for a/b/c with only a present, it
// makes a/b and then tries a/b/c again. EEXIST counts as success, so a folder made meanwhile by
// another process is no failure.
int make_folders(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT) return errno;
  const std::string above = host_files::folder_of(folder);
  // There is nothing further up to make, so the recursion ends here.
  if (above == folder || above.empty() || above == ".") return ENOENT;
  if (int error = make_folders(above)) return error;
  return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

namespace {

// The name a folder given is known by: its last one, or its real path's where it names none
// ("." or "archive/.."); none for the root.
std::string own_name(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = host_files::name_of(path);
  if (name != "." && name != ".." && !name.empty()) return name;
  // "." and ".." name no folder, so the resolved path supplies the name. If it cannot be resolved,
  // the dots are returned as they are.
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return name;
  name = host_files::name_of(real);
  std::free(real);
  return name;
}

// A tree's files into inputs, each output in the mirrored folder below output_root (made
// before the first of its inputs is handed on), or beside it without one; how many were found.
size_t find_in_tree(const std::string& root, const std::string& output_root, const BatchSettings* settings,
                    const std::optional<host_files::FileIdentity>& skipped, InputList& inputs) {
  std::string made_folder;
  size_t found = 0;
  walk_tree(
      root,
      [&](std::string_view name) {
        return settings == nullptr || has_extension(name, settings->direction.input->extension);
      },
      [&](const TreeEntry& entry) {
        // Unreadable folders count as found too, so a tree holding only such a folder is not also
        // reported as empty.
        ++found;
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
        // A file directly in the root has the relative folder ".", which is dropped to keep it out
        // of the output path. With output root out, a/b goes to folder out/a.
        const std::string within = relative_folder == "." ? "" : relative_folder;
        const std::string folder = output_root.empty() ? below(root, within) : below(output_root, within);
        // Its failure is told with each output that cannot be made there.
        if (!output_root.empty() && folder != made_folder) {
          make_folders(folder);
          // Remembered even after a failure, so consecutive files of one folder cost one attempt.
          made_folder = folder;
        }
        inputs.add(name, below(folder, output_name_for(entry.relative, settings->direction)), true);
      },
      skipped ? &*skipped : nullptr);
  return found;
}

}  // namespace

void find_inputs(const InputRequest& request, const BatchSettings* settings, InputList& inputs) {
  const std::string output_folder = settings == nullptr ? "" : settings->output_folder;
  // Outputs made in it are no inputs, however the runs alternate.
  const std::optional<host_files::FileIdentity> skipped =
      output_folder.empty() ? std::nullopt : host_files::identity_of(output_folder);
  for (const std::string& name : request.names) {
    if (is_tree(name, request.recursive)) {
      // Several trees under one -d folder each keep their own, as cp -r does with several sources.
      const std::string output_root =
          output_folder.empty() || request.names.size() == 1 ? output_folder : below(output_folder, own_name(name));
      if (find_in_tree(name, output_root, settings, skipped, inputs) == 0) inputs.add_empty_tree(name);
    } else {
      // A folder named without recursive lands here as well and is passed on like a file.
      inputs.add(name, settings == nullptr ? "" : output_path_for(name, *settings));
    }
  }
  // Without this, a job asking for an index past the last input would wait forever.
  inputs.finish();
}

}  // namespace dgxconv
