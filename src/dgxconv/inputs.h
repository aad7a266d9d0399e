// The inputs of a run: the files named and those found in the folders named with -r, each with
// its output, handed to the jobs as they are found so that the first is converted while a tree
// is still being walked.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dgxconv/batch.h"
#include "dgxconv/host_files.h"

namespace dgxconv {

// One input as a job takes it.
struct Input {
  std::string name;
  std::string output;                    // empty for a folder that could not be read
  int folder_error = 0;                  // the errno of a folder of a tree that could not be read
  std::optional<std::string> output_of;  // the earlier input whose output this one would replace
  bool in_tree = false;                  // found below a folder given, not named
};

// Appended by the one thread that finds the inputs, read by the jobs. Inputs keep their place:
// a job holds its own while more are added.
class InputList final : public InputNames {
 public:
  // Adds an input with its output (none: empty); one whose output an earlier input has is
  // marked so.
  void add(std::string name, std::string output, bool in_tree = false);
  void add_unreadable_folder(std::string name, int error);
  void finish();  // every input is in

  // The input at index, waiting until it is found; nothing once every input is in and there is
  // none at index.
  const Input* wait_for(size_t index);
  // How many inputs were found so far, and whether that is all of them.
  std::pair<size_t, bool> found() const;

  size_t wait_for_all() const override;
  const std::string& name(size_t index) const override;

 private:
  void append(Input input);

  mutable std::mutex lock_;
  mutable std::condition_variable added_;
  std::deque<Input> inputs_;
  // Each output once, viewed where its input keeps it (a deque's elements stay in place).
  std::unordered_map<std::string_view, size_t> first_with_output_;
  bool finished_ = false;
  mutable unsigned waiting_ = 0;  // jobs asleep until more are found: woken only then
};

// What a run is given: names (the caller's, kept until the inputs are found), and whether a
// folder among them stands for its tree.
struct InputRequest {
  std::span<const std::string> names;
  bool recursive = false;
};

// Every input of the request into inputs, then finish(): a folder's tree (with recursive) as
// the files of the direction's input kind below it, each output in the same relative folder
// under the -d folder (made as needed) or beside its input; any other name as it is given.
// Without settings (info), every file of a tree and no outputs.
void find_inputs(const InputRequest& request, const BatchSettings* settings, InputList& inputs);

// Whether name is a folder to walk: recursive, and a folder (or a link to one).
bool is_tree(const std::string& name, bool recursive);

// Makes folder and those above it that are missing; 0 or the errno of the failure.
int make_folders(const std::string& folder);

}  // namespace dgxconv
