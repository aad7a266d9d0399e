/*
 * Builds the default configuration of a test machine: current directory as start folder, fixed
 * PATH.
 */
#include "test_machine.h"

#include <filesystem>

namespace testing_support {

pc::MachineConfig TestMachine::default_config() {
  pc::MachineConfig config;
  config.host_start_dir = std::filesystem::current_path().string();
  config.environment = {"PATH=/usr/bin:/bin"};
  return config;
}

}  // namespace testing_support
