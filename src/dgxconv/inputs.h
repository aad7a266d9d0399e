// The inputs of a run: the files named and those found in the folders named with -r, each with
// its output, handed to the jobs as they are found so that the first is converted while a tree
// is still being walked.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dgxconv/batch.h"
#include "dgxconv/host_files.h"

namespace dgxconv {

// One input as a job takes it.
struct Input {
  std::string name;
  std::string output;               // empty for a folder that could not be read
  int folder_error = 0;             // the errno of a folder of a tree that could not be read
  std::optional<size_t> output_of;  // the last earlier input with the same output
  bool in_tree = false;             // found below a folder given, not named
  bool empty_tree = false;          // no input: a folder given in which the walk found none
};

// Appended by the one thread that finds the inputs, read by the jobs. Inputs keep their place:
// a job holds its own while more are added.
class InputList final : public InputNames {
 public:
  // Adds an input with its output (none: empty); one whose output an earlier input has too
  // is marked with the last such.
  void add(std::string name, std::string output, bool in_tree = false);
  void add_unreadable_folder(std::string name, int error);
  void add_empty_tree(std::string folder);
  void finish();  // every input is in

  // The input at index, waiting until it is found; nothing once every input is in and there is
  // none at index.
  const Input* wait_for(size_t index);
  // How many inputs were found so far (empty trees are none), and whether that is all of them.
  std::pair<size_t, bool> found() const;

  // Which input's output the name of index's output holds once index is done: index's own
  // when it wrote it, the one it was refused for, or none when nothing of the run is there.
  void settle(size_t index, std::optional<size_t> holder);
  // Waits until index is settled: what a later input of the same output is converted or
  // refused by, the same whatever the order the jobs end in.
  std::optional<size_t> holder_after(size_t index);

  size_t wait_for_all() const override;
  const std::string& name(size_t index) const override;

 private:
  void append(Input input);

  static constexpr size_t kUnsettled = SIZE_MAX;
  static constexpr size_t kNoHolder = SIZE_MAX - 1;

  mutable std::mutex lock_;
  mutable std::condition_variable added_;
  std::condition_variable settled_;
  std::deque<Input> inputs_;
  std::deque<size_t> holders_;  // by input, kUnsettled until settled
  std::map<std::string, size_t> last_with_output_;
  size_t empty_trees_ = 0;
  bool finished_ = false;
  mutable unsigned waiting_ = 0;  // jobs asleep until more are found: woken only then
  unsigned waiting_for_holders_ = 0;
};

// What a run is given: names, and whether a folder among them stands for its tree.
struct InputRequest {
  std::vector<std::string> names;
  bool recursive = false;
};

// Every input of the request into inputs, then finish(): a folder's tree (with recursive) as
// the files of the direction's input kind below it, each output in the same relative folder
// under the -d folder (made as needed; below a folder of the tree's own name there when the
// request has several names) or beside its input, the -d folder itself left out of the walk;
// any other name as it is given. Without settings (info), every file of a tree and no outputs.
void find_inputs(const InputRequest& request, const BatchSettings* settings, InputList& inputs);

// Whether name is a folder to walk: recursive, and a folder (or a link to one).
bool is_tree(const std::string& name, bool recursive);

// Makes folder and those above it that are missing; 0 or the errno of the failure.
int make_folders(const std::string& folder);

}  // namespace dgxconv
